// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/engine/Converter.h"

#include "store/diary/AtomicFile.h"
#include "store/diary/FolderFile.h"
#include "store/diary/OtherVersions.h"
#include "store/diary/TextFile.h"
#include "store/diary/UserFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quilmo {
namespace {

constexpr qsizetype kBuffer = qsizetype(256) * 1024;

bool fsyncPath(const QByteArray &path, int flags)
{
    const int fd = ::open(path.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// pread that goes on after a signal; -1 with errno on failure.
ssize_t readAt(int fd, char *buffer, qsizetype size, off_t at)
{
    ssize_t n;
    do {
        n = ::pread(fd, buffer, size_t(size), at);
    } while (n < 0 && errno == EINTR);
    return n;
}

// Copies the first size bytes of from into to, a buffer at a time, skipping
// the holes of a sparse file (the copy has the same holes). 0 or an errno.
int copySparse(int from, int to, off_t size)
{
    QByteArray buffer(kBuffer, Qt::Uninitialized);
    off_t pos = 0;
    while (pos < size) {
        off_t data = ::lseek(from, pos, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break; // only a hole is left
        if (data < 0)
            data = pos; // no hole support: copy everything
        off_t hole = ::lseek(from, data, SEEK_HOLE);
        if (hole < 0 || hole > size)
            hole = size;
        for (off_t at = data; at < hole;) {
            const ssize_t n = readAt(from, buffer.data(), qMin<off_t>(kBuffer, hole - at), at);
            if (n < 0)
                return errno;
            if (n == 0)
                return EIO; // the file shrank while it was copied
            if (::lseek(to, at, SEEK_SET) < 0)
                return errno;
            if (const int err = writeFully(to, buffer.constData(), n))
                return err;
            at += n;
        }
        pos = hole;
    }
    return ::ftruncate(to, size) == 0 ? 0 : errno;
}

// The longest line of fields after the comma (its line end not counted), and
// the longest text between two #: version 6 wrote a few dates and numbers
// there, tens of bytes. A longer line is not of the older form, so a large
// file that merely begins like one is not scanned further than this.
constexpr qsizetype kFieldsLine = 4096;
constexpr qsizetype kHashed = 32;

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// What version 6 wrote between two #: a date and time, or #TRUE#, #FALSE#.
bool isHashedValue(const QByteArray &text)
{
    if (text == "TRUE" || text == "FALSE")
        return true;
    bool digit = false;
    for (const char c : text) {
        if (!isDigit(c) && c != '-' && c != '/' && c != ':' && c != ' ')
            return false;
        digit = digit || isDigit(c);
    }
    return digit;
}

// Recognises, a piece at a time, the form version 6 wrote a journal in.
//
// Version 6 wrote a day as one record: the journal's text in double quotes
// (line breaks allowed, no double quote inside), then the day's other fields
// on the same line, as its field writer wrote them: numbers, #…# dates,
// #TRUE#/#FALSE# and double-quoted ASCII, separated by commas. The text is
// the journal; the fields after it are accepted so that such a file is
// recognised, and are dropped by the conversion. A file may also end right
// after the closing quote. After that one line, only line ends may follow.
//
// Anything else may be a journal of this version, whose body a conversion
// would cut (a title such as "引用"の話 begins with a quote too, but goes on
// with other text and a body): it is not of the older form. Nor is a text
// holding a NUL byte, which no text file has (a hole of a sparse file reads
// as NUL bytes: converting it would write gigabytes of them out).
class OlderFormScanner {
public:
    // Inside the quoted text, where a hole of a sparse file can be passed over.
    bool inText() const { return m_state == State::Text; }
    // Takes the next piece of the file; false once it cannot be of the form.
    bool feed(const char *p, const char *end);
    // Whether the file, ending after the pieces fed, is of the form.
    bool complete() const
    {
        return m_state == State::Closed || m_state == State::FieldStart || m_state == State::Number
            || m_state == State::FieldEnd || m_state == State::LineEnds;
    }

private:
    enum class State {
        Start, // before the opening quote
        Text, // inside the quoted text
        Closed, // right after the closing quote
        FieldStart, // after a comma: spaces, then a field
        Number, // digits, signs and spaces
        Quoted, // inside a double-quoted field
        Hashed, // between the two # of a date or truth value
        FieldEnd, // after a quoted or # field: spaces, then a comma or the line end
        LineEnds, // after the line: nothing but line ends
        Other, // not of the form
    };
    // One byte of the line of fields; the state it leads to.
    State field(char c);

    State m_state = State::Start;
    qsizetype m_lineLength = 0;
    QByteArray m_hashed;
};

bool OlderFormScanner::feed(const char *p, const char *end)
{
    while (p < end && m_state != State::Other) {
        switch (m_state) {
        case State::Start:
            m_state = *p++ == '"' ? State::Text : State::Other;
            break;
        case State::Text: {
            const auto *quote = static_cast<const char *>(memchr(p, '"', size_t(end - p)));
            const char *textEnd = quote ? quote : end;
            if (memchr(p, '\0', size_t(textEnd - p))) {
                m_state = State::Other;
                break;
            }
            p = quote ? quote + 1 : end;
            if (quote)
                m_state = State::Closed;
            break;
        }
        case State::Closed:
            m_state = *p == ',' ? State::FieldStart : isLineEnd(*p) ? State::LineEnds : State::Other;
            ++p;
            break;
        case State::LineEnds:
            for (; p < end && m_state == State::LineEnds; ++p) {
                if (!isLineEnd(*p))
                    m_state = State::Other;
            }
            break;
        default:
            m_state = !isLineEnd(*p) && ++m_lineLength > kFieldsLine ? State::Other : field(*p);
            ++p;
            break;
        }
    }
    return m_state != State::Other;
}

OlderFormScanner::State OlderFormScanner::field(char c)
{
    switch (m_state) {
    case State::Quoted:
        // ASCII without line breaks, up to the closing quote.
        if (c == '"')
            return State::FieldEnd;
        return c == '\t' || (c >= ' ' && c <= '~') ? State::Quoted : State::Other;
    case State::Hashed:
        if (c == '#')
            return isHashedValue(m_hashed) ? State::FieldEnd : State::Other;
        if (c < ' ' || c > '~' || m_hashed.size() >= kHashed)
            return State::Other;
        m_hashed += c;
        return State::Hashed;
    case State::FieldStart:
        if (c == '"')
            return State::Quoted;
        if (c == '#') {
            m_hashed.clear();
            return State::Hashed;
        }
        [[fallthrough]];
    case State::Number:
        if (isDigit(c) || c == '+' || c == '-')
            return State::Number;
        [[fallthrough]];
    case State::FieldEnd:
        if (c == ' ')
            return m_state;
        if (c == ',')
            return State::FieldStart;
        return isLineEnd(c) ? State::LineEnds : State::Other;
    default:
        return State::Other;
    }
}

} // namespace

JournalForm olderJournalForm(int fd)
{
    QByteArray buffer(kBuffer, Qt::Uninitialized);
    OlderFormScanner scanner;
    for (off_t at = 0;;) {
        if (scanner.inText()) {
            // A hole of a sparse file is NUL bytes: no text. Found without
            // reading it.
            const off_t data = ::lseek(fd, at, SEEK_DATA);
            if ((data < 0 && errno == ENXIO) || data > at)
                return JournalForm::Other;
        }
        const ssize_t n = readAt(fd, buffer.data(), buffer.size(), at);
        if (n < 0)
            return JournalForm::Unreadable;
        if (n == 0)
            return scanner.complete() ? JournalForm::Older : JournalForm::Other;
        if (!scanner.feed(buffer.constData(), buffer.constData() + n))
            return JournalForm::Other;
        at += n;
    }
}

std::pair<qsizetype, qsizetype> FirstFieldScanner::feed(const char *data, qsizetype size)
{
    qsizetype start = 0;
    if (m_state == State::Done || size == 0)
        return {0, 0};
    if (m_state == State::Start) {
        m_state = data[0] == '"' ? State::Quoted : State::Plain;
        start = m_state == State::Quoted ? 1 : 0;
    }
    for (qsizetype i = start; i < size; ++i) {
        const char c = data[i];
        const bool ends = m_state == State::Quoted ? (c == '"' || (m_stopAtCr && c == '\r')) : (c == ',' || c == '\r');
        if (ends) {
            m_state = State::Done;
            return {start, i - start};
        }
    }
    return {start, size - start};
}

QString folderWithSlash(const QString &folder) { return folder.endsWith(u'/') ? folder : folder + u'/'; }

QString findUserFile(const QString &folder)
{
    const QStringList names = ListDir(folderWithSlash(folder) + QLatin1String(kUserFileName));
    if (names.contains(QLatin1String(kUserFileName)))
        return QString::fromLatin1(kUserFileName);
    return names.value(0);
}

bool needsConversion(const QString &folder)
{
    const QString name = findUserFile(folder);
    if (name.isEmpty())
        return false;
    // Only as much of the first line as tells the header from anything else:
    // a file of any size is checked at once.
    TextReader file(folderWithSlash(folder) + name);
    QByteArray first;
    bool longer = false;
    file.readLineBytes(first, qsizetype(sizeof(kUserHeader)), &longer);
    return !first.isEmpty() && (longer || first != QByteArray(kUserHeader));
}

ConversionRun::ConversionRun(const QString &folder)
    : m_folder(folderWithSlash(folder)), m_journals(ListDir(m_folder + QStringLiteral("*.dia"))),
      m_userFile(findUserFile(m_folder))
{
    // What the backup folders of earlier runs keep: those originals must not
    // be cut a second time.
    const QByteArray encoded = QFile::encodeName(m_folder);
    forEachEntry(encoded, [&](const FolderEntry &entry) {
        struct stat st;
        if (strncmp(entry.name, "ver6-backup-", 12) != 0
            || fstatat(entry.folderFd, entry.name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
            return;
        forEachEntry(encoded + entry.name, [&](const FolderEntry &kept) {
            struct stat file;
            if (fstatat(kept.folderFd, kept.name, &file, 0) == 0 && S_ISREG(file.st_mode))
                m_keptBefore.insert(QFile::decodeName(kept.name).toCaseFolded());
        });
    });
}

bool ConversionRun::leave(const QString &name, Unconverted::Why why, int errorNumber)
{
    m_unconverted.append({name, why, errorNumber ? QString::fromLocal8Bit(strerror(errorNumber)) : QString()});
    return false;
}

bool ConversionRun::backUp(const QString &name, int fd, qint64 size)
{
    if (m_backup.isEmpty()) {
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString candidate = m_folder + QStringLiteral("ver6-backup-") + stamp;
        for (int n = 2; QFileInfo::exists(candidate) || !QDir().mkdir(candidate); ++n) {
            if (n > 100)
                return false;
            candidate = m_folder + QStringLiteral("ver6-backup-%1-%2").arg(stamp).arg(n);
        }
        m_backup = candidate;
    }
    // The copy is on disk, and listed in its folder, before the original is
    // replaced: a crash in between never leaves a file without its copy.
    const QByteArray copy = QFile::encodeName(m_backup + u'/' + name);
    const int out = ::open(copy.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (out < 0)
        return false;
    const bool copied = copySparse(fd, out, off_t(size)) == 0 && fsync(out) == 0;
    if (::close(out) != 0 || !copied) {
        ::unlink(copy.constData());
        return false;
    }
    return fsyncPath(QFile::encodeName(m_backup), O_RDONLY | O_DIRECTORY);
}

bool ConversionRun::rewrite(const QString &name, const QString &canonicalName, bool journal)
{
    using Why = Unconverted::Why;
    if (!conflictCopyOriginal(name).isEmpty())
        return leave(name, Why::ConflictCopy);
    if (journal && m_keptBefore.contains(name.toCaseFolded()))
        return leave(name, Why::ConvertedBefore);
    const QString path = m_folder + name;
    // Only the folder's own regular files: a link is not followed, a FIFO
    // cannot block the open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return leave(name, errno == ELOOP ? Why::Link : Why::Unreadable, errno == ELOOP ? 0 : errno);
    const FdCloser closer(fd);
    struct stat st;
    if (fstat(fd, &st) != 0)
        return leave(name, Why::Unreadable, errno);
    if (!S_ISREG(st.st_mode))
        return leave(name, Why::NotRegular);
    if (!userMayWrite(QFile::encodeName(path), st.st_mode))
        return leave(name, Why::ReadOnly);
    // Only a journal of the older form is converted; an empty one becomes
    // one empty line, as any empty journal does.
    if (journal && st.st_size > 0) {
        switch (olderJournalForm(fd)) {
        case JournalForm::Unreadable:
            return leave(name, Why::Unreadable, errno);
        case JournalForm::Other:
            return leave(name, Why::NotOlderFormat);
        case JournalForm::Older:
            break;
        }
    }
    if (!backUp(name, fd, st.st_size))
        return leave(name, Why::NoBackup);

    // The new content streams from the old: the field, read a buffer at a
    // time up to its end, and CR LF; the header first for the user file.
    int readError = 0;
    const Result saved = replaceFileWith(
        path,
        [&](int out) {
            if (!journal) {
                const QByteArray header = QByteArray(kUserHeader) + "\r\n";
                if (const int err = writeFully(out, header.constData(), header.size()))
                    return err;
            }
            FirstFieldScanner scanner(!journal);
            QByteArray buffer(kBuffer, Qt::Uninitialized);
            for (off_t at = 0; !scanner.done();) {
                const ssize_t n = readAt(fd, buffer.data(), buffer.size(), at);
                if (n < 0)
                    return readError = errno;
                if (n == 0)
                    break;
                const auto [offset, length] = scanner.feed(buffer.constData(), n);
                if (const int err = writeFully(out, buffer.constData() + offset, length))
                    return err;
                at += n;
            }
            return writeFully(out, "\r\n", 2);
        },
        false);
    if (!saved.ok())
        return leave(name, readError ? Why::Unreadable : Why::WriteFailed, saved.errorNumber);
    // The converted file takes the name the rest of the program opens, unless
    // a file of exactly that name is already there.
    if (name != canonicalName && !QFileInfo::exists(m_folder + canonicalName)
        && !QFileInfo(m_folder + canonicalName).isSymLink())
        ::rename(QFile::encodeName(path).constData(), QFile::encodeName(m_folder + canonicalName).constData());
    return true;
}

bool ConversionRun::convertJournal(const QString &name) { return rewrite(name, name.toLower(), true); }

bool ConversionRun::convertUserFile()
{
    if (m_userFile.isEmpty())
        return false;
    return rewrite(m_userFile, QString::fromLatin1(kUserFileName), false);
}

} // namespace quilmo
