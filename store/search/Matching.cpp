// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/search/Matching.h"

#include "store/diary/Cp932.h"
#include "store/diary/Health.h"

#include <QChar>

#include <algorithm>
#include <vector>

namespace quilmo {
namespace {

bool isCombining(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
        || category == QChar::Mark_Enclosing || c == 0xFF9E || c == 0xFF9F;
}

// What folding needs to know of each character of the Basic Multilingual
// Plane, looked up in a table made once, on first use (most Japanese text is
// made of characters folding copies as they are).
enum : quint8 {
    kNfkcStable = 1, // NFKC leaves it as it is and it combines with nothing before it (a kanji, ガ as written)
    kSimple = 2, // folding copies it (ASCII lowered): stable, and without case
    kCombining = 4, // a mark that joins the character before it (a surrogate is none)
};

const std::vector<quint8> &charClasses()
{
    static const std::vector<quint8> table = [] {
        std::vector<quint8> classes(0x10000, 0);
        for (char32_t u = 0; u < 0x10000; ++u) {
            const QChar c{char16_t(u)};
            if (c.isSurrogate())
                continue;
            if (isCombining(u)) {
                classes[u] = kCombining;
                continue;
            }
            bool stable = true;
            if (u >= 0x80 && c.decompositionTag() != QChar::NoDecomposition) {
                const QString one(c);
                stable = one.normalized(QString::NormalizationForm_KC) == one;
            }
            if (stable)
                classes[u] |= kNfkcStable;
            if (u < 0x80 || (stable && c.toCaseFolded() == c))
                classes[u] |= kSimple;
        }
        return classes;
    }();
    return table;
}

// Whether a folded word has letters with case: only then must a comparison
// ignore case (a word of kanji and kana is found as it is).
bool hasCase(const QString &folded)
{
    return std::any_of(folded.cbegin(), folded.cend(),
                       [](QChar c) { return c.toUpper() != c || c.toLower() != c || c.toCaseFolded() != c; });
}

// Whether every character of the text is of the class.
bool everyCharacterIs(QStringView text, quint8 charClass)
{
    const quint8 *classes = charClasses().data();
    return std::all_of(text.cbegin(), text.cend(),
                       [classes, charClass](QChar c) { return (classes[c.unicode()] & charClass) != 0; });
}

// Whether NFKC leaves the whole text as it is.
bool stableUnderNfkc(QStringView text) { return everyCharacterIs(text, kNfkcStable); }

// The folded text and, when map is given, for each of its characters the part
// of the original text it came from. Simple characters are copied (ASCII
// lowered); any other is folded together with the marks that follow it, so
// that ﾃﾞ composes to デ.
struct FoldMap {
    QList<qsizetype> from; // start in the original of the part that folded char i came from
    QList<qsizetype> to; // end of that part
};

QString fold(const QString &s, FoldMap *map)
{
    const quint8 *classes = charClasses().data();
    QString out;
    out.reserve(s.size());
    if (map) {
        // One place for each character: a map grown one at a time would ask
        // for memory over and over.
        map->from.reserve(s.size());
        map->to.reserve(s.size());
    }
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s.at(i);
        // A simple character not followed by a mark stands for itself.
        if ((classes[c.unicode()] & kSimple) && (i + 1 == s.size() || !(classes[s.at(i + 1).unicode()] & kCombining))) {
            const char16_t u = c.unicode();
            out += (u >= 'A' && u <= 'Z') ? QChar(u + 32) : c;
            if (map) {
                map->from.append(i);
                map->to.append(i + 1);
            }
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        if (c.isHighSurrogate() && j < s.size() && s.at(j).isLowSurrogate())
            ++j;
        while (j < s.size()) {
            const char32_t next = s.at(j).isHighSurrogate() && j + 1 < s.size()
                ? QChar::surrogateToUcs4(s.at(j), s.at(j + 1))
                : s.at(j).unicode();
            if (!isCombining(next))
                break;
            j += next > 0xFFFF ? 2 : 1;
        }
        const QString folded = s.mid(i, j - i).normalized(QString::NormalizationForm_KC).toCaseFolded();
        out += folded;
        if (map) {
            for (qsizetype k = 0; k < folded.size(); ++k) {
                map->from.append(i);
                map->to.append(j);
            }
        }
        i = j;
    }
    return out;
}

// How many characters of a hit's line stand before and after the match: a
// line of any length is shown as a readable piece around it.
constexpr qsizetype kContextBefore = 100;
constexpr qsizetype kContextAfter = 200;

// Every character simple (a mark never is): folding only lowers ASCII, so
// a match in the folded line is one of the same place and length here.
bool foldsAsItIs(QStringView line) { return everyCharacterIs(line, kSimple); }

bool matchPrepared(const QByteArray &bytes, const DayFile &file, const QStringList &words,
                   const QList<PreparedWord> &prepared, bool loose, SearchHit &hit)
{
    if (prepared.isEmpty())
        return false;
    thread_local QString text;
    decodeCp932Into(bytes.constData(), bytes.size(), text);
    PieceSearch search(file, words, prepared, loose);
    search.feed(text, true);
    if (!search.allFound())
        return false;
    hit = search.hit();
    return true;
}

} // namespace

QList<PreparedWord> prepareWords(const QStringList &words, bool loose)
{
    QList<PreparedWord> prepared;
    for (const QString &word : words) {
        PreparedWord p{loose ? foldForSearch(word) : word};
        if (loose && hasCase(p.text))
            p.plainCase = Qt::CaseInsensitive;
        prepared.append(p);
    }
    return prepared;
}

PieceSearch::PieceSearch(const DayFile &file, const QStringList &words, const QList<PreparedWord> &prepared, bool loose)
    : m_words(words), m_prepared(prepared), m_loose(loose), m_found(prepared.size(), false)
{
    qsizetype longest = 0;
    for (const QString &word : words)
        longest = qMax(longest, word.size());
    // Room for a word and the marks that compose with its characters.
    m_overlap = 4 * longest + 16;
    m_carryChars = qMax(m_overlap, kContextBefore);
    m_hit.year = file.year;
    m_hit.month = file.month;
    m_hit.day = file.day;
    m_hit.kind = file.kind;
    m_hit.otherVersion = file.otherVersion;
    m_hit.fileName = file.name;
}

void PieceSearch::feed(const QString &text, bool last)
{
    // The piece itself, and the seam: the end of the piece before and the
    // beginning of this one, for a word that stands across them.
    bool any = findWords(text);
    if (!m_tail.isEmpty()) {
        QString seam = m_tail;
        seam += QStringView(text).left(m_overlap);
        any = findWords(seam) || any;
    }
    m_tail = text.size() >= m_overlap ? text.right(m_overlap) : (m_tail + text).right(m_overlap);
    // The lines matter only while the first hit is sought, and in the
    // last piece only when the file holds every word.
    walkLines(text, any && !m_hitFound && (!last || allFound()));
}

bool PieceSearch::findWords(const QString &text)
{
    const bool plain = !m_loose || stableUnderNfkc(text);
    const QString whole = plain ? text : foldForSearch(text);
    bool any = false;
    for (qsizetype w = 0; w < m_prepared.size(); ++w) {
        if (m_found[w])
            continue;
        const PreparedWord &word = m_prepared.at(w);
        if (whole.contains(word.text, plain ? word.plainCase : Qt::CaseSensitive))
            m_found[w] = any = true;
    }
    return any;
}

void PieceSearch::walkLines(const QString &text, bool scan)
{
    qsizetype pos = 0;
    if (m_afterCr && text.startsWith(u'\n'))
        pos = 1; // the LF of a CR LF split between two pieces
    m_afterCr = false;
    for (;;) {
        const qsizetype cr = text.indexOf(u'\r', pos);
        const QStringView part = QStringView(text).mid(pos, (cr < 0 ? text.size() : cr) - pos);
        if (m_lineIndex == 0 && m_hit.kind == SearchHit::Kind::Journal && m_hit.what.size() < kShownTitle)
            m_hit.what += part.left(kShownTitle - m_hit.what.size());
        if (scan && !m_hitFound)
            look(part);
        if (cr < 0) {
            // Only the end of the unfinished line is kept.
            m_carryCut = m_carryCut || m_carry.size() + part.size() > m_carryChars;
            if (part.size() >= m_carryChars) {
                m_carry = part.right(m_carryChars).toString();
            } else {
                m_carry += part;
                m_carry = m_carry.right(m_carryChars);
            }
            return;
        }
        m_carry.clear();
        m_carryCut = false;
        ++m_lineIndex;
        pos = cr + 1;
        if (pos < text.size() && text.at(pos) == u'\n')
            ++pos;
        else if (pos == text.size())
            m_afterCr = true;
    }
}

void PieceSearch::look(QStringView part)
{
    QString joined;
    QStringView line = part;
    if (!m_carry.isEmpty()) {
        joined = m_carry;
        joined += part;
        line = joined;
    }
    // A line that folds as it is (most lines of kanji and kana) is
    // searched for the prepared words in place, without a folded copy and
    // a map of where each of its characters came from.
    const Found found = m_loose && !foldsAsItIs(line) ? findFirst(line.toString(), m_words, true) : findPrepared(line);
    if (found.offset < 0)
        return;
    m_hitFound = true;
    const qsizetype from = qMax<qsizetype>(0, found.offset - kContextBefore);
    const qsizetype to = qMin(line.size(), found.offset + found.length + kContextAfter);
    const bool before = from > 0 || m_carryCut;
    m_hit.line = before ? QStringLiteral("…") : QString();
    m_hit.line += line.mid(from, to - from);
    m_hit.found = {found.offset - from + (before ? 1 : 0), found.length};
    if (to < line.size())
        m_hit.line += QStringLiteral("…");
    if (m_hit.kind == SearchHit::Kind::Health)
        m_hit.what = QString::fromUtf16(kHealthCaptions[qMin<qint64>(m_lineIndex, kHealthFields - 1)]);
}

Found PieceSearch::findPrepared(QStringView line) const
{
    Found found;
    for (const PreparedWord &word : m_prepared) {
        if (m_loose && word.text.isEmpty())
            continue;
        const qsizetype at = line.indexOf(word.text, 0, word.plainCase);
        if (at >= 0 && (found.offset < 0 || at < found.offset))
            found = {at, word.text.size()};
    }
    return found;
}

QStringList queryWords(const QString &query)
{
    QStringList words;
    QString word;
    for (QChar c : query) {
        if (c == u' ' || c == u'\u3000' || c == u'\t' || c == u'\r' || c == u'\n') {
            if (!word.isEmpty())
                words << word;
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        words << word;
    return words;
}

QString foldForSearch(const QString &text) { return fold(text, nullptr); }

Found findFirst(const QString &line, const QStringList &words, bool loose)
{
    Found found;
    if (!loose) {
        for (const QString &word : words) {
            const qsizetype at = line.indexOf(word);
            if (at >= 0 && (found.offset < 0 || at < found.offset))
                found = {at, word.size()};
        }
        return found;
    }
    FoldMap map;
    const QString folded = fold(line, &map);
    for (const QString &word : words) {
        const QString w = foldForSearch(word);
        const qsizetype at = w.isEmpty() ? -1 : folded.indexOf(w);
        if (at < 0)
            continue;
        const qsizetype start = map.from.at(at);
        const qsizetype end = map.to.at(at + w.size() - 1);
        if (found.offset < 0 || start < found.offset)
            found = {start, end - start};
    }
    return found;
}

bool matchFile(const QByteArray &bytes, const DayFile &file, const QStringList &words, bool loose, SearchHit &hit)
{
    return matchPrepared(bytes, file, words, prepareWords(words, loose), loose, hit);
}

} // namespace quilmo
