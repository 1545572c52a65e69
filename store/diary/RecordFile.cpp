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

QByteArray composeRecordFile(const QStringList &values, const QByteArray *original, QList<BadCharacter> &bad)
{
    if (original && sameValues(values, recordValues(*original, int(values.size()))))
        return *original;

    const QList<NewLine> lines = splitValues(values);
    const QList<OldLine> old = original ? splitLines(*original) : QList<OldLine>();
    const qsizetype n = lines.size();
    const qsizetype m = old.size();

    QList<QByteArray> encoded(n);
    QList<QList<Unmappable>> unmappable(n);
    for (qsizetype i = 0; i < n; ++i) {
        EncodeResult r = encodeCp932(lines.at(i).text.toString());
        encoded[i] = std::move(r.bytes);
        unmappable[i] = std::move(r.unmappable);
    }
    QList<QString> oldText(m);
    QList<bool> decoded(m, false);
    auto textOf = [&](qsizetype j) -> const QString & {
        if (!decoded[j]) {
            oldText[j] = decodeCp932(old.at(j).bytes.data(), old.at(j).bytes.size());
            decoded[j] = true;
        }
        return oldText[j];
    };
    auto same = [&](qsizetype i, qsizetype j) {
        if (unmappable.at(i).isEmpty() && old.at(j).bytes == QByteArrayView(encoded.at(i)))
            return true;
        return textOf(j) == lines.at(i).text;
    };

    // Which old line each new line stands for: the unchanged lines before and
    // after the edited ones, then, in between, lines found again in order.
    QList<qsizetype> at(n, -1); // the old line in the same place
    QList<qsizetype> bytesOf(n, -1); // an old line of the same text elsewhere
    qsizetype head = 0;
    while (head < n && head < m && same(head, head)) {
        at[head] = head;
        ++head;
    }
    qsizetype tail = 0;
    while (head + tail < n && head + tail < m && same(n - 1 - tail, m - 1 - tail)) {
        at[n - 1 - tail] = m - 1 - tail;
        ++tail;
    }
    if (head + tail < n && head + tail < m) {
        QHash<QString, QList<qsizetype>> places;
        for (qsizetype j = head; j < m - tail; ++j)
            places[textOf(j)].append(j);
        qsizetype next = head;
        for (qsizetype i = head; i < n - tail; ++i) {
            const auto found = places.constFind(lines.at(i).text.toString());
            if (found == places.cend())
                continue;
            const auto later = std::lower_bound(found->cbegin(), found->cend(), next);
            if (later != found->cend()) {
                at[i] = *later;
                next = *later + 1;
            } else {
                bytesOf[i] = found->first();
            }
        }
    }

    auto breakAfter = [&](qsizetype i) -> QByteArrayView {
        const NewLine &line = lines.at(i);
        const qsizetype j = at.at(i);
        const bool keptBreak = j >= 0 && (i + 1 < n ? at.at(i + 1) == j + 1 : j == m - 1);
        if (keptBreak) {
            const QByteArrayView end = old.at(j).end;
            switch (line.kind) {
            case Break::InsideLine:
                if (end == "\n")
                    return end;
                break;
            case Break::InsideRest:
                if (!end.isEmpty())
                    return end;
                break;
            case Break::AfterValue:
                if (end == "\r\n" || end == "\r" || (end.isEmpty() && i == n - 1))
                    return end;
                break;
            }
        }
        return line.end;
    };

    QByteArray out;
    out.reserve(original ? original->size() + 64 : 256);
    bool loneCr = false;
    auto append = [&](QByteArrayView bytes) {
        // A lone CR followed by an LF would read as one CR LF break.
        if (loneCr && !bytes.isEmpty() && bytes.front() == '\n')
            out.append('\n');
        if (!bytes.isEmpty())
            loneCr = bytes == "\r";
        out.append(bytes);
    };
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype source = at.at(i) >= 0 ? at.at(i) : bytesOf.at(i);
        if (source >= 0) {
            append(old.at(source).bytes);
        } else {
            for (const Unmappable &u : unmappable.at(i))
                bad.append({u.character, lines.at(i).value, lines.at(i).line});
            append(encoded.at(i));
        }
        append(breakAfter(i));
    }
    return out;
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
