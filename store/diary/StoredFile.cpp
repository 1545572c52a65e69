#include "store/diary/StoredFile.h"

#include "store/diary/Cp932.h"
#include "store/diary/FolderFile.h"
#include "store/diary/LineBreaks.h"
#include "store/diary/TextFile.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <functional>
#include <new>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quilmo {

namespace {

// Reads fd to its end into bytes, from their start, growing them as needed
// but never past limit + 1 bytes; 0, or the errno of a read that failed
// (ENOMEM when the room cannot be had). over is set when the file holds more
// than limit bytes. With shortReadEnds, a read that fills less than it was
// given is taken for the end (true of regular files).
int readToEnd(int fd, QByteArray &bytes, bool shortReadEnds, qint64 limit, bool &over)
{
    over = false;
    qsizetype got = 0;
    int error = 0;
    const qint64 most = limit + 1; // one byte past the bound tells a larger file
    try {
        for (;;) {
            if (bytes.size() - got < 16384 && bytes.size() < most)
                bytes.resize(qsizetype(qMin<qint64>(most, qMax<qsizetype>(bytes.size() + 65536, bytes.size() * 2))));
            const qsizetype room = qsizetype(qMin<qint64>(bytes.size(), most)) - got;
            if (room <= 0) {
                over = true;
                break;
            }
            const long n = readSome(fd, bytes.data() + got, size_t(room));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error = errno;
                break;
            }
            if (n == 0)
                break;
            got += n;
            if (got > limit) {
                over = true;
                break;
            }
            if (shortReadEnds && n < room)
                break;
        }
    } catch (const std::bad_alloc &) {
        error = ENOMEM;
    }
    bytes.truncate(got);
    return error;
}

} // namespace

FileIdentity identityFrom(const struct stat &st)
{
    FileIdentity id;
    id.device = quint64(st.st_dev);
    id.inode = quint64(st.st_ino);
    id.size = qint64(st.st_size);
    id.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

Result tooLargeFile(const StoredFile &file) { return tooLargeFile(file.path, file.size, file.bound); }

Result notSavable(const StoredFile &file)
{
    if (file.tooLarge)
        return tooLargeFile(file);
    if (file.outsideLink)
        return outsideLink(file.path);
    return {};
}

FileIdentity identityOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return identityFrom(st);
}

FileIdentity identityOf(const DataFolder &folder, const QString &name)
{
    // A link is looked at only where it stays in the folder.
    const int fd = folder.open(QFile::encodeName(name), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return {};
    const FdCloser closer(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return identityFrom(st);
}

namespace {

// Whether the file as it is now (now) is another version than stored, and
// how to read it again to tell.
bool changedSince(const FileIdentity &now, const StoredFile &stored, const std::function<StoredFile(FileBound)> &again)
{
    if (now.size < 0)
        return false; // removed since (or no regular file): nothing to lose
    if (!stored.exists)
        return true; // created since
    if (now == stored.identity)
        return false;
    // Something else touched it: the same bytes are the same version.
    if (now.size != qint64(stored.bytes.size()) || stored.tooLarge)
        return true;
    const StoredFile read = again(FileBound{stored.bound > 0 ? stored.bound : now.size, 0});
    return !read.complete() || read.bytes != stored.bytes;
}

// Reads the open file into a StoredFile (see readStoredFile); fd < 0 is the
// failed open, with errno.
StoredFile readOpened(int fd, const QString &path, const FileBound &bound)
{
    StoredFile file;
    file.path = path;
    file.bound = bound.maxBytes;
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            file.readError = errno;
        return file;
    }
    const FdCloser closer(fd);
    struct stat st;
    if (fstat(fd, &st) != 0) {
        file.readError = errno;
        return file;
    }
    if (!S_ISREG(st.st_mode))
        return file; // replacing it fails in its own way
    file.exists = true;
    file.size = qint64(st.st_size);
    file.identity = identityFrom(st);
    bool over = st.st_size > bound.maxBytes;
    if (!over) {
        // Room for the whole file and some, so that one read and one more
        // that finds the end are enough; a file that grew is read on, up to
        // the bound.
        try {
            file.bytes.resize(qsizetype(st.st_size) + 16384);
        } catch (const std::bad_alloc &) {
            file.readError = ENOMEM;
            return file;
        }
        file.readError = readToEnd(fd, file.bytes, false, bound.maxBytes, over);
        if (!over)
            return file;
    }
    // Too large to hold: only the beginning, to show it.
    file.tooLarge = true;
    file.size = qMax<qint64>(file.size, bound.maxBytes + 1);
    file.bytes.clear();
    file.bytes.squeeze();
    bool more = false;
    if (::lseek(fd, 0, SEEK_SET) == 0)
        file.readError = readToEnd(fd, file.bytes, false, bound.previewBytes, more);
    else
        file.readError = errno;
    file.bytes.truncate(qsizetype(bound.previewBytes));
    return file;
}

} // namespace

bool changedOnDisk(const QString &path, const StoredFile &stored)
{
    return changedSince(identityOf(path), stored, [&path](FileBound bound) { return readStoredFile(path, bound); });
}

bool changedOnDisk(const DataFolder &folder, const QString &name, const StoredFile &stored)
{
    return changedSince(identityOf(folder, name), stored,
                        [&](FileBound bound) { return readStoredFile(folder, name, bound); });
}

StoredFile readStoredFile(const QString &path, const FileBound &bound)
{
    return readOpened(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK), path, bound);
}

StoredFile readStoredFile(const DataFolder &folder, const QString &name, const FileBound &bound)
{
    const int fd = folder.open(QFile::encodeName(name), O_RDONLY | O_NONBLOCK);
    const int error = errno;
    StoredFile file = readOpened(fd, folder.file(name), bound);
    // A link out of the folder is not the diary's: never read, never saved over.
    if (fd < 0 && error == kLinkOutOfFolder) {
        file.readError = kLinkOutOfFolder;
        file.outsideLink = true;
    }
    return file;
}

bool readFileAt(int dirFd, const QByteArray &name, QByteArray &bytes, qint64 maxBytes)
{
    const int fd = openInFolder(dirFd, name, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool read = readOpenFile(fd, bytes, maxBytes);
    const int error = errno;
    ::close(fd);
    errno = error;
    return read;
}

bool readOpenFile(int fd, QByteArray &bytes, qint64 maxBytes)
{
    bool over = false;
    const int error = readToEnd(fd, bytes, true, maxBytes, over);
    if (over) {
        errno = EFBIG;
        return false;
    }
    if (error != 0) {
        errno = error;
        return false;
    }
    return true;
}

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

} // namespace quilmo
