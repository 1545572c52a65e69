// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/diary/RecordFile.h"

#include "store/diary/AtomicFile.h"
#include "store/diary/Cp932.h"
#include "store/diary/LineBreaks.h"
#include "store/diary/TextFile.h"

#include <QHash>

#include <algorithm>

namespace quilmo {

QStringList recordValues(const QByteArray &bytes, int valueCount)
{
    QStringList values;
    TextReader reader(bytes, TextReader::FromMemory{});
    QString line;
    for (int i = 0; i + 1 < valueCount; ++i) {
        if (!reader.ReadLine(line))
            line.clear();
        values << line;
    }
    QString rest;
    if (reader.ReadLine(rest)) {
        while (reader.ReadLine(line)) {
            rest += QStringLiteral("\r\n");
            rest += line;
        }
    }
    values << rest;
    return values;
}

namespace {

// What a line break in a written file separates.
enum class Break {
    InsideLine, // an LF inside a one-line value: must stay an LF
    InsideRest, // a break inside the last value: CR LF, CR or LF read alike
    AfterValue, // the end of a value: CR LF or CR
};

struct NewLine {
    QStringView text;
    QByteArray end; // the break written when no old one is kept
    Break kind;
    int value;
    int line; // within the value, from 1
};

struct OldLine {
    QByteArrayView bytes;
    QByteArrayView end; // "\r\n", "\r", "\n", or empty at the end of the file
};

// The file split at every line break, CR LF, lone CR or lone LF: the lines the
// editors show. CR and LF are never part of a CP932 double-byte character, so
// the split needs no decoding.
QList<OldLine> splitLines(const QByteArray &bytes)
{
    QList<OldLine> lines;
    const char *d = bytes.constData();
    const char *const end = d + bytes.size();
    const char *start = d;
    const char *p = d;
    while (p < end) {
        p = std::find_if(p, end, [](char c) { return c == '\r' || c == '\n'; });
        if (p == end)
            break;
        const qsizetype breakLength = (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
        lines.append({QByteArrayView(start, p - start), QByteArrayView(p, breakLength)});
        p += breakLength;
        start = p;
    }
    if (start < end)
        lines.append({QByteArrayView(start, end - start), QByteArrayView()});
    return lines;
}

QList<NewLine> splitValues(const QStringList &values)
{
    QList<NewLine> lines;
    for (int v = 0; v < values.size(); ++v) {
        const QString &text = values.at(v);
        const bool rest = v == values.size() - 1;
        qsizetype start = 0;
        int line = 1;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c != u'\n' && !(rest && c == u'\r'))
                continue;
            QByteArray end = c == u'\n' ? QByteArray("\n") : QByteArray("\r");
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
                end = "\r\n";
                ++i;
            }
            lines.append({QStringView(text).sliced(start, i + 1 - end.size() - start), end,
                          rest ? Break::InsideRest : Break::InsideLine, v, line++});
            start = i + 1;
        }
        lines.append({QStringView(text).sliced(start), QByteArray("\r\n"), Break::AfterValue, v, line});
    }
    return lines;
}

bool sameValues(const QStringList &values, const QStringList &read)
{
    if (values.size() != read.size())
        return false;
    for (qsizetype i = 0; i + 1 < values.size(); ++i) {
        if (values.at(i) != read.at(i))
            return false;
    }
    // The last value as the editors show it: a lone LF and CR LF alike.
    return values.isEmpty() || crLfToEditor(values.last()) == crLfToEditor(read.last());
}

} // namespace

namespace {

// Writes the new lines of a record file over the old ones, keeping the bytes
// of every line whose text did not change: each step below is one of the
// ways a line is matched or written.
class RecordComposer {
public:
    RecordComposer(const QStringList &values, const QByteArray *original)
        : m_lines(splitValues(values)), m_old(original ? splitLines(*original) : QList<OldLine>()), m_n(m_lines.size()),
          m_m(m_old.size()), m_at(m_n, -1), m_bytesOf(m_n, -1), m_oldText(m_m), m_decoded(m_m, false)
    {
        encodeNewLines();
        matchUnchangedEnds();
        matchLinesBetween();
        m_out.reserve(original ? original->size() + 64 : 256);
    }

    QByteArray compose(QList<BadCharacter> &bad)
    {
        for (qsizetype i = 0; i < m_n; ++i) {
            const qsizetype source = m_at.at(i) >= 0 ? m_at.at(i) : m_bytesOf.at(i);
            if (source >= 0) {
                append(m_old.at(source).bytes);
            } else {
                for (const Unmappable &u : m_unmappable.at(i))
                    bad.append({u.character, m_lines.at(i).value, m_lines.at(i).line});
                append(m_encoded.at(i));
            }
            append(breakAfter(i));
        }
        return m_out;
    }

private:
    void encodeNewLines()
    {
        m_encoded.resize(m_n);
        m_unmappable.resize(m_n);
        for (qsizetype i = 0; i < m_n; ++i) {
            EncodeResult r = encodeCp932(m_lines.at(i).text.toString());
            m_encoded[i] = std::move(r.bytes);
            m_unmappable[i] = std::move(r.unmappable);
        }
    }

    // An old line's text, decoded when it is first asked for.
    const QString &textOf(qsizetype j)
    {
        if (!m_decoded[j]) {
            m_oldText[j] = decodeCp932(m_old.at(j).bytes.data(), m_old.at(j).bytes.size());
            m_decoded[j] = true;
        }
        return m_oldText[j];
    }

    bool same(qsizetype i, qsizetype j)
    {
        if (m_unmappable.at(i).isEmpty() && m_old.at(j).bytes == QByteArrayView(m_encoded.at(i)))
            return true;
        return textOf(j) == m_lines.at(i).text;
    }

    // The unchanged lines before and after the edited ones stand for the old
    // lines in the same place.
    void matchUnchangedEnds()
    {
        while (m_head < m_n && m_head < m_m && same(m_head, m_head)) {
            m_at[m_head] = m_head;
            ++m_head;
        }
        while (m_head + m_tail < m_n && m_head + m_tail < m_m && same(m_n - 1 - m_tail, m_m - 1 - m_tail)) {
            m_at[m_n - 1 - m_tail] = m_m - 1 - m_tail;
            ++m_tail;
        }
    }

    // In between, lines found again in order keep their place; a line whose
    // text stands elsewhere (out of order) keeps at least its bytes.
    void matchLinesBetween()
    {
        if (m_head + m_tail >= m_n || m_head + m_tail >= m_m)
            return;
        QHash<QString, QList<qsizetype>> places;
        for (qsizetype j = m_head; j < m_m - m_tail; ++j)
            places[textOf(j)].append(j);
        qsizetype next = m_head;
        for (qsizetype i = m_head; i < m_n - m_tail; ++i) {
            const auto found = places.constFind(m_lines.at(i).text.toString());
            if (found == places.cend())
                continue;
            const auto later = std::lower_bound(found->cbegin(), found->cend(), next);
            if (later != found->cend()) {
                m_at[i] = *later;
                next = *later + 1;
            } else {
                m_bytesOf[i] = found->first();
            }
        }
    }

    // The break after a new line: the old one between two lines kept in
    // order, where it reads as the same kind of break; else the new line's.
    QByteArrayView breakAfter(qsizetype i) const
    {
        const NewLine &line = m_lines.at(i);
        const qsizetype j = m_at.at(i);
        const bool keptBreak = j >= 0 && (i + 1 < m_n ? m_at.at(i + 1) == j + 1 : j == m_m - 1);
        if (!keptBreak)
            return line.end;
        const QByteArrayView end = m_old.at(j).end;
        switch (line.kind) {
        case Break::InsideLine:
            return end == "\n" ? end : QByteArrayView(line.end);
        case Break::InsideRest:
            return !end.isEmpty() ? end : QByteArrayView(line.end);
        case Break::AfterValue:
            return end == "\r\n" || end == "\r" || (end.isEmpty() && i == m_n - 1) ? end : QByteArrayView(line.end);
        }
        return line.end;
    }

    void append(QByteArrayView bytes)
    {
        // A lone CR followed by an LF would read as one CR LF break.
        if (m_loneCr && !bytes.isEmpty() && bytes.front() == '\n')
            m_out.append('\n');
        if (!bytes.isEmpty())
            m_loneCr = bytes == "\r";
        m_out.append(bytes);
    }

    const QList<NewLine> m_lines;
    const QList<OldLine> m_old;
    const qsizetype m_n;
    const qsizetype m_m;
    QList<QByteArray> m_encoded;
    QList<QList<Unmappable>> m_unmappable;
    QList<qsizetype> m_at; // the old line in the same place
    QList<qsizetype> m_bytesOf; // an old line of the same text elsewhere
    QList<QString> m_oldText;
    QList<bool> m_decoded;
    qsizetype m_head = 0;
    qsizetype m_tail = 0;
    QByteArray m_out;
    bool m_loneCr = false;
};

} // namespace

QByteArray composeRecordFile(const QStringList &values, const QByteArray *original, QList<BadCharacter> &bad)
{
    if (original && sameValues(values, recordValues(*original, int(values.size()))))
        return *original;
    return RecordComposer(values, original).compose(bad);
}

void TextWriter::WriteLine(const QString &value) { m_values.append(value); }

Result TextWriter::commit(const QString &path, StoredFile *original, bool overwrite) const
{
    return commitWith(
        path, original, overwrite, [&](const StoredFile &read) { return changedOnDisk(path, read); },
        [&](const QByteArray &bytes) { return replaceFile(path, bytes); }, [&] { return identityOf(path); });
}

Result TextWriter::commit(const DataFolder &folder, const QString &name, StoredFile *original, bool overwrite) const
{
    // Nothing is written into a folder that is no longer the one opened.
    if (Result moved = folder.checkStillThere(); !moved.ok())
        return moved;
    if (original && original->outsideLink)
        return folder.named(outsideLink(original->path));
    return folder.named(commitWith(
        folder.file(name), original, overwrite,
        [&](const StoredFile &read) { return changedOnDisk(folder, name, read); },
        [&](const QByteArray &bytes) { return replaceFileIn(folder, name, bytes); },
        [&] { return identityOf(folder, name); }));
}

Result TextWriter::commitWith(const QString &path, StoredFile *original, bool overwrite,
                              const std::function<bool(const StoredFile &)> &changed,
                              const std::function<Result(const QByteArray &)> &replace,
                              const std::function<FileIdentity()> &identity) const
{
    if (original && !original->complete()) {
        // What was read is not the whole file: writing it would cut the rest.
        if (original->tooLarge)
            return tooLargeFile(*original);
        Result r = systemFailure(path, original->readError);
        r.status = Result::Status::NotReadWhole;
        return r;
    }
    if (original && !overwrite && changed(*original)) {
        // Another version stands there now: replacing it would lose it.
        Result r;
        r.status = Result::Status::ChangedOnDisk;
        r.path = path;
        return r;
    }
    QList<BadCharacter> bad;
    const bool keepBytes = original && original->exists;
    QByteArray bytes = composeRecordFile(m_values, keepBytes ? &original->bytes : nullptr, bad);
    if (!bad.isEmpty()) {
        Result r;
        r.status = Result::Status::Unmappable;
        r.path = path;
        r.badCharacters = bad;
        return r;
    }
    Result saved = replace(bytes);
    if (saved.ok() && original) {
        original->bytes = std::move(bytes); // the file now holds these bytes
        original->exists = true;
        original->size = original->bytes.size();
        original->identity = identity();
    }
    return saved;
}

} // namespace quilmo
