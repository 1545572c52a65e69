// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/diary/SharedLines.h"

#include <utility>

namespace quilmo {
namespace {

// Lines per piece: an edit copies one piece's handles, a copy of the text one
// handle per piece.
constexpr qsizetype kPieceLines = 512;

} // namespace

std::shared_ptr<SharedLines::Piece> SharedLines::makePiece(std::shared_ptr<const QString> source,
                                                           std::vector<QString> lines)
{
    auto piece = std::make_shared<Piece>();
    piece->source = std::move(source);
    piece->lines = std::move(lines);
    return piece;
}

// Even the empty text has a piece with one line in it, because find() takes m_pieces.back()
// without a check.
SharedLines::SharedLines() { m_pieces.push_back(makePiece(nullptr, {QString()})); }

// Cuts a piece after every kPieceLines lines, and all pieces hold the same source. What follows
// the last LF is a line too, even when empty: a text of "a", LF, "b", LF gives the three lines
// "a", "b" and "".
SharedLines::SharedLines(const QString &text)
{
    auto source = std::make_shared<const QString>(text);
    const QStringView all(*source);
    std::vector<QString> lines;
    lines.reserve(size_t(kPieceLines));
    qsizetype start = 0;
    // The member starts at one for the empty text; here the loop counts every line itself.
    m_lineCount = 0;
    while (true) {
        const qsizetype end = all.indexOf(u'\n', start);
        const qsizetype length = (end < 0 ? all.size() : end) - start;
        // The line refers to the source, which the piece keeps.
        lines.push_back(QString::fromRawData(source->constData() + start, length));
        ++m_lineCount;
        if (qsizetype(lines.size()) == kPieceLines) {
            m_pieces.push_back(makePiece(source, std::move(lines)));
            lines = {};
            lines.reserve(size_t(kPieceLines));
        }
        if (end < 0)
            break;
        start = end + 1;
    }
    // After exactly 512 lines the loop has already stored them. An empty piece must not follow,
    // since operator== reads a line of a piece without checking that it has one.
    if (!lines.empty())
        m_pieces.push_back(makePiece(source, std::move(lines)));
    m_size = text.size();
}

std::pair<size_t, qsizetype> SharedLines::find(qsizetype line) const
{
    qsizetype before = 0;
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        const auto count = qsizetype(m_pieces[i]->lines.size());
        if (line < before + count)
            return {i, line - before};
        before += count;
    }
    // Past the last line: the end of the last piece.
    return {m_pieces.size() - 1, qsizetype(m_pieces.back()->lines.size())};
}

QString SharedLines::line(qsizetype index) const
{
    if (index < 0 || index >= m_lineCount)
        return QString();
    const auto [piece, at] = find(index);
    // A deep copy: the line may refer to the source, which only the piece keeps.
    return QStringView(m_pieces[piece]->lines[size_t(at)]).toString();
}

void SharedLines::forEachLine(const std::function<void(QStringView)> &each) const
{
    for (const auto &piece : m_pieces) {
        for (const QString &line : piece->lines)
            each(line);
    }
}

QString SharedLines::text() const
{
    QString text;
    text.reserve(m_size);
    // A flag rather than a test for empty text, because the first line may itself be empty and
    // still needs its LF.
    bool first = true;
    forEachLine([&text, &first](QStringView line) {
        if (!first)
            text += u'\n';
        first = false;
        text += line;
    });
    return text;
}

// Stops as soon as count characters are gathered, so the cost follows count and not the whole
// text. For "ab", LF, "cd" and a count of 3, the second line adds its LF and no characters.
QString SharedLines::beginning(qsizetype count) const
{
    QString text;
    bool first = true;
    for (const auto &piece : m_pieces) {
        for (const QString &line : piece->lines) {
            if (!first)
                text += u'\n';
            first = false;
            text += QStringView(line).left(qMax<qsizetype>(0, count - text.size()));
            if (text.size() >= count)
                return text.left(count);
        }
    }
    return text;
}

// Finds the range of lines as a start and an end position, then either edits the one piece
// concerned in place or builds new pieces for those touched. Copies holding the old pieces keep
// their text. A range outside the text is clamped, and first equal to the line count appends.
void SharedLines::replace(qsizetype first, qsizetype count, const QList<QString> &lines)
{
    first = qBound<qsizetype>(0, first, m_lineCount);
    count = qBound<qsizetype>(0, count, m_lineCount - first);
    const auto [firstPiece, firstAt] = find(first);
    size_t lastPiece = firstPiece;
    qsizetype lastAt = firstAt; // one past the last line replaced, within lastPiece
    for (qsizetype left = count; left > 0;) {
        const qsizetype room = qsizetype(m_pieces[lastPiece]->lines.size()) - lastAt;
        if (left <= room) {
            lastAt += left;
            break;
        }
        left -= room;
        ++lastPiece;
        lastAt = 0;
    }
    // Typing changes a line of one piece, often one no copy shares: in place.
    if (firstPiece == lastPiece && m_pieces[firstPiece].use_count() == 1
        && qsizetype(m_pieces[firstPiece]->lines.size()) - count + lines.size() <= 2 * kPieceLines
        && qsizetype(m_pieces[firstPiece]->lines.size()) - count + lines.size() > 0) {
        // The piece keeps between 1 and 1024 lines here; one that would become empty or outgrow
        // this takes the path below, which drops or splits it.
        std::vector<QString> &own = m_pieces[firstPiece]->lines;
        // Counting an LF with each line removed and each added keeps m_size right, though the last
        // line has none. Turning "cd" into "xyz" in a text of size 5 gives 5 - 3 + 4 = 6.
        for (qsizetype i = firstAt; i < firstAt + count; ++i)
            m_size -= own[size_t(i)].size() + 1;
        for (const QString &line : lines)
            m_size += line.size() + 1;
        // Lines are overwritten pairwise, then the surplus is erased or inserted. Replacing three
        // lines with one assigns one and erases two.
        const qsizetype common = qMin<qsizetype>(count, lines.size());
        for (qsizetype i = 0; i < common; ++i)
            own[size_t(firstAt + i)] = lines[i];
        if (count > common)
            own.erase(own.begin() + firstAt + common, own.begin() + firstAt + count);
        else if (lines.size() > common)
            own.insert(own.begin() + firstAt + common, lines.begin() + common, lines.end());
        m_lineCount += lines.size() - count;
        return;
    }
    // The lines of the pieces touched, with the replaced ones swapped in.
    const Piece &head = *m_pieces[firstPiece];
    const Piece &tail = *m_pieces[lastPiece];
    std::vector<QString> joined;
    joined.reserve(size_t(firstAt) + size_t(lines.size()) + tail.lines.size() - size_t(lastAt));
    joined.insert(joined.end(), head.lines.begin(), head.lines.begin() + firstAt);
    for (size_t p = firstPiece; p <= lastPiece; ++p) {
        const auto &old = m_pieces[p]->lines;
        const size_t from = p == firstPiece ? size_t(firstAt) : 0;
        const size_t to = p == lastPiece ? size_t(lastAt) : old.size();
        for (size_t i = from; i < to; ++i)
            m_size -= old[i].size() + 1;
    }
    for (const QString &line : lines) {
        joined.push_back(line);
        m_size += line.size() + 1;
    }
    joined.insert(joined.end(), tail.lines.begin() + lastAt, tail.lines.end());
    // The lines of one text all refer to the same source, if to any.
    std::shared_ptr<const QString> source = head.source ? head.source : tail.source;

    std::vector<std::shared_ptr<Piece>> made;
    // Up to 1024 lines stay one piece; 1025 become pieces of 512, 512 and 1. If no lines are left,
    // the loop makes no piece at all.
    const bool split = qsizetype(joined.size()) > 2 * kPieceLines;
    for (size_t at = 0; at < joined.size();) {
        const size_t take = split ? std::min(joined.size() - at, size_t(kPieceLines)) : joined.size();
        made.push_back(makePiece(
            source, std::vector<QString>(joined.begin() + qsizetype(at), joined.begin() + qsizetype(at + take))));
        at += take;
    }
    // The lines in made may point into the source, which the new pieces already hold, so dropping
    // the old ones leaves them valid.
    m_pieces.erase(m_pieces.begin() + qsizetype(firstPiece), m_pieces.begin() + qsizetype(lastPiece) + 1);
    m_pieces.insert(m_pieces.begin() + qsizetype(firstPiece), made.begin(), made.end());
    m_lineCount += lines.size() - count;
    // With every line removed, m_size has come to -1, one LF too few, so the state of the empty
    // text is set afresh.
    if (m_pieces.empty() || m_lineCount <= 0) {
        m_pieces.clear();
        m_pieces.push_back(makePiece(nullptr, {QString()}));
        m_lineCount = 1;
        m_size = 0;
        return;
    }
    // Each line but the last is followed by an LF.
    m_size = qMax<qsizetype>(0, m_size);
}

// Compares line by line, because equal texts may be cut into pieces at different lines after
// edits. The equal line counts checked first make both sides run out together, so reaching the end
// means no line differed.
bool SharedLines::operator==(const SharedLines &other) const
{
    if (m_lineCount != other.m_lineCount || m_size != other.m_size)
        return false;
    size_t a = 0;
    size_t b = 0;
    qsizetype atA = 0;
    qsizetype atB = 0;
    while (a < m_pieces.size() && b < other.m_pieces.size()) {
        // A piece both share, from its start in both, is the same text.
        if (atA == 0 && atB == 0 && m_pieces[a] == other.m_pieces[b]) {
            ++a;
            ++b;
            continue;
        }
        const auto &left = m_pieces[a]->lines;
        const auto &right = other.m_pieces[b]->lines;
        if (left[size_t(atA)] != right[size_t(atB)])
            return false;
        if (++atA == qsizetype(left.size())) {
            ++a;
            atA = 0;
        }
        if (++atB == qsizetype(right.size())) {
            ++b;
            atB = 0;
        }
    }
    return true;
}

} // namespace quilmo
