// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/exchange/RestoreArchive.h"

#include "store/pictures/Pictures.h"

#include "store/diary/DayFiles.h"
#include "store/diary/FolderFile.h"
#include "store/diary/StoredFile.h"
#include "store/diary/TextFile.h"
#include "store/exchange/BackupArchive.h"
#include "store/exchange/BackupRotation.h"
#include "store/exchange/ZipDirectory.h"
#include "store/exchange/ZipSources.h"

#include <QFile>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace quilmo {
namespace {

// Finds, describes and reads backup archives. Listing takes each file's end record and central
// directory through zipDirectoryAt and zipCommentAt, classifies the names with archiveMember, and
// sums them up in an ArchiveInfo, from which archiveMonths counts by month. Reading contents goes
// through ArchiveReader, which needs open first, then tryPassword when members are locked, then
// read for one member at a time. The member index noted while listing is the index libzip is later
// asked for, so both views must be of the same archive.
constexpr qsizetype kPiece = qsizetype(1024) * 1024;
constexpr char kConverterFolder[] = "ver6-backup-";

QByteArray baseName(const QByteArray &path) { return path.mid(path.lastIndexOf('/') + 1); }

// Opens a file the user named, or one of a folder, for reading: a regular
// file only, and never waiting on a FIFO.
int openArchiveFile(int dirFd, const QByteArray &name, int flags)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO before its type is known. The type is then
    // checked on the descriptor itself, so the file checked is the file that gets read.
    const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | flags);
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        // Set after close, which may change errno itself; callers turn errno into their message.
        errno = EINVAL;
        return -1;
    }
    return fd;
}

ArchiveInfo readInfoAt(int fd, const QByteArray &path, const QString &folderKey)
{
    ArchiveInfo info;
    info.path = path;
    info.shown = QFile::decodeName(path);
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        info.result = systemFailure(info.shown, errno);
        return info;
    }
    info.size = st.st_size;
    const std::optional<QList<ZipDirectoryEntry>> entries = zipDirectoryAt(fd);
    if (!entries) {
        // The failed result is returned with path, name and size filled in, so that a list can
        // still show the file.
        info.result = failure(
            QStringLiteral("%1: ZIP のアーカイブとして読めません（壊れているか、ZIP ではありません）").arg(info.shown));
        return info;
    }
    // When it was made: as its comment says, else its name, else its file.
    const std::optional<BackupStamp> stamp = parseBackupComment(zipCommentAt(fd).value_or(QByteArray()));
    const std::optional<ArchiveTime> named = parseBackupArchiveName(QFile::decodeName(baseName(path)));
    if (stamp) {
        info.when = stamp->when;
        // Only the comment can tie an archive to a data folder. One dated by its name or file time
        // keeps ofThisFolder false.
        info.ofThisFolder = stamp->folderKey == folderKey;
    } else if (named) {
        info.when = QDateTime(named->date, named->time);
    } else {
        info.when = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
    }
    // Julian day numbers, so that several files of one day count once: a text and two pictures of
    // one date give files 3 and days 1.
    QSet<qint64> days;
    for (qsizetype i = 0; i < entries->size(); ++i) {
        const ZipDirectoryEntry &entry = entries->at(i);
        ArchiveMember member = archiveMember(entry.name);
        // The position in the central directory, which tryPassword and read expect as their index.
        member.index = i;
        member.size = entry.size;
        member.locked = (entry.flags & kZipEncryptedFlag) != 0;
        info.locked = info.locked || member.locked;
        if (member.day) {
            days.insert(member.day->toJulianDay());
            if (!info.first.isValid() || *member.day < info.first)
                info.first = *member.day;
            if (!info.last.isValid() || *member.day > info.last)
                info.last = *member.day;
        }
        info.members << member;
    }
    // Counts every member listed, also those whose names are not restorable.
    info.files = int(info.members.size());
    info.days = int(days.size());
    return info;
}

} // namespace

ArchiveMember archiveMember(const QByteArray &name)
{
    // restorable starts as false, so a name that fits none of the forms below is refused.
    ArchiveMember member;
    member.name = name;
    const qsizetype slash = name.indexOf('/');
    if (name.startsWith(QByteArray(kPicturesFolderName) + '/')) {
        // A picture of a day: "写真/20246d5/a.jpg", two levels down, no more.
        const QList<QByteArray> parts = name.split('/');
        // Exactly three parts are needed: "写真/a.jpg" gives two and "写真/x/y/a.jpg" gives four, and
        // both are refused. The test for a leading dot also keeps out "." and ".." as folder or
        // file.
        member.restorable = parts.size() == 3 && !parts[1].isEmpty() && !parts[1].startsWith('.') && !parts[2].isEmpty()
            && !parts[2].startsWith('.') && parts[1] != "..";
        // A folder name that is no day leaves the picture restorable, just without a day, so it is
        // missing from the counts by day and month.
        if (const std::optional<Day> day = dayOfStem(QString::fromLatin1(parts.value(1))); member.restorable && day)
            member.day = QDate(day->year, day->month, day->day);
        return member;
    }
    if (slash >= 0) {
        // A file of a converter's backup folder, one level down, no more.
        const QByteArray folder = name.left(slash);
        const QByteArray leaf = name.mid(slash + 1);
        // The first slash splits the name, so "/etc/x" has an empty folder and fails the prefix,
        // and "ver6-backup-1/../x" has the leaf "../x", which begins with a dot and holds a slash.
        member.restorable =
            folder.startsWith(kConverterFolder) && !leaf.isEmpty() && !leaf.startsWith('.') && !leaf.contains('/');
        return member;
    }
    if (name.startsWith('.'))
        return member;
    DayFile file;
    const bool dayFile = dayFileNamed(name, {}, file);
    // No slash is left at this point, so the name can only mean a file directly in the data
    // folder.
    member.restorable = dayFile || isDataFileName(name) || !conflictCopyOriginal(QFile::decodeName(name)).isEmpty();
    if (dayFile)
        member.day = QDate(file.year, file.month, file.day);
    return member;
}

ArchiveInfo readArchiveInfo(const QByteArray &path, const QString &folderKey)
{
    // No O_NOFOLLOW here: a path the user picked may be a link, unlike the entries
    // listBackupArchives goes through.
    const int fd = openArchiveFile(AT_FDCWD, path, 0);
    if (fd < 0) {
        ArchiveInfo info;
        info.path = path;
        info.shown = QFile::decodeName(path);
        info.result = systemFailure(info.shown, errno);
        return info;
    }
    const FdCloser closer(fd);
    return readInfoAt(fd, path, folderKey);
}

QList<ArchiveInfo> listBackupArchives(const QByteArray &folder, const QString &folderKey, const std::atomic<bool> &stop)
{
    QList<ArchiveInfo> archives;
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened gives the same empty list as one without archives.
    if (dirFd < 0)
        return archives;
    const FdCloser closeDir(dirFd);
    const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
    forEachEntry(dirFd, [&](const FolderEntry &entry) {
        // After a stop the remaining entries are passed over, and the archives read so far are
        // still sorted and returned, so the caller has to look at stop to know whether the list is
        // whole.
        if (stop.load(std::memory_order_relaxed) || !isBackupArchiveName(QString::fromLatin1(entry.name)))
            return;
        const int fd = openArchiveFile(dirFd, entry.name, O_NOFOLLOW);
        if (fd < 0)
            return; // a link, a folder, or gone since it was listed
        archives << readInfoAt(fd, prefix + entry.name, folderKey);
        ::close(fd);
    });
    std::sort(archives.begin(), archives.end(), [](const ArchiveInfo &a, const ArchiveInfo &b) {
        // The path decides between archives of the same time, which keeps their order the same
        // from one listing to the next.
        return a.when != b.when ? a.when > b.when : a.path > b.path;
    });
    return archives;
}

QList<ArchiveMonth> archiveMonths(const ArchiveInfo &info)
{
    QMap<int, ArchiveMonth> months; // by year * 12 + month
    QSet<qint64> days;
    for (const ArchiveMember &member : info.members) {
        if (!member.day)
            continue;
        // Counting months from zero makes the keys run on across a year's end: December 2024 is
        // 2024 * 12 + 11 = 24299 and January 2025 is 24300. QMap keeps its keys sorted, so
        // values() comes out in order of time.
        ArchiveMonth &month = months[member.day->year() * 12 + member.day->month() - 1];
        month.year = member.day->year();
        month.month = member.day->month();
        ++month.files;
        // One set serves all months, since a Julian day belongs to just one of them.
        if (!days.contains(member.day->toJulianDay())) {
            days.insert(member.day->toJulianDay());
            ++month.days;
        }
    }
    return months.values();
}

// What belongs to one open archive, given up together. buffer is allocated once and used again for
// each piece of each member.
struct ArchiveReader::Open {
    int fd = -1;
    std::unique_ptr<ZipFileSource> source;
    zip_t *archive = nullptr;
    QString shown;
    QByteArray buffer = QByteArray(kPiece, Qt::Uninitialized);

    ~Open()
    {
        // The order matters: the archive still uses the source, and the source still uses fd.
        // zip_discard lets go of the archive without writing to it.
        if (archive)
            zip_discard(archive);
        source.reset();
        if (fd >= 0)
            ::close(fd);
    }
};

ArchiveReader::ArchiveReader() = default;

// Defined here, where Open is complete, because unique_ptr must know the type to delete it.
ArchiveReader::~ArchiveReader() = default;

Result ArchiveReader::open(const QByteArray &path, const QString &shown)
{
    // The earlier archive is closed first, so after a failed open the reader holds none, and read
    // reports that.
    m_open.reset();
    auto opened = std::make_unique<Open>();
    opened->shown = shown;
    opened->fd = openArchiveFile(AT_FDCWD, path, 0);
    if (opened->fd < 0)
        return systemFailure(shown, errno);
    // The source borrows the descriptor; Open's destructor closes it, also on the failing returns
    // below.
    opened->source = std::make_unique<ZipFileSource>(opened->fd);
    Result failed;
    // Not ZIP_CHECKCONS: a damaged member is skipped, the rest restored.
    opened->archive = openZipArchive(*opened->source, shown, ZIP_RDONLY, failed);
    if (!opened->archive)
        return failed;
    m_open = std::move(opened);
    return {};
}

PasswordFit ArchiveReader::tryPassword(const QList<qsizetype> &indexes, const QByteArray &password)
{
    // NotNeeded is also the answer when no archive is open, or when the locked members could not
    // be opened for a reason other than the password.
    if (!m_open)
        return PasswordFit::NotNeeded;
    for (const qsizetype index : indexes) {
        zip_stat_t st;
        if (zip_stat_index(m_open->archive, zip_uint64_t(index), 0, &st) != 0
            || (st.valid & ZIP_STAT_ENCRYPTION_METHOD) == 0 || st.encryption_method == ZIP_EM_NONE)
            continue;
        if (password.isEmpty())
            return PasswordFit::Needed;
        // Opening a locked member is enough for libzip to test the password; no contents are read
        // here.
        zip_file_t *file = zip_fopen_index_encrypted(m_open->archive, zip_uint64_t(index), 0, password.constData());
        if (file) {
            zip_fclose(file);
            // Kept for the later calls of read. Needed and Wrong leave the password held before as
            // it was.
            m_password = password;
            return PasswordFit::Fits;
        }
        const int code = zip_error_code_zip(zip_get_error(m_open->archive));
        if (code == ZIP_ER_WRONGPASSWD)
            return PasswordFit::Wrong;
        // Damaged otherwise: the next locked member tells.
    }
    m_password = password;
    return PasswordFit::NotNeeded;
}

Result ArchiveReader::read(qsizetype index, qint64 size,
                           const std::function<int(const char *data, qsizetype size)> &each,
                           const std::atomic<bool> &stop, bool *damaged)
{
    // Cleared first, so that after a stop, a password error or an error from each the caller finds
    // false and can tell these from a bad member.
    if (damaged)
        *damaged = false;
    if (!m_open)
        return failure(QStringLiteral("アーカイブが開かれていません"));
    const auto broken = [&](const QString &why) {
        if (damaged)
            *damaged = true;
        return failure(why);
    };
    zip_file_t *file = zip_fopen_index_encrypted(m_open->archive, zip_uint64_t(index), 0,
                                                 m_password.isEmpty() ? nullptr : m_password.constData());
    if (!file) {
        const int code = zip_error_code_zip(zip_get_error(m_open->archive));
        // A password problem says nothing about the member's state, so it does not go through
        // broken.
        if (code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD)
            return failure(QString::fromUtf8(zip_strerror(m_open->archive)));
        return broken(QString::fromUtf8(zip_strerror(m_open->archive)));
    }
    struct Closer {
        zip_file_t *file;
        ~Closer() { zip_fclose(file); }
    } closer{file};
    qint64 total = 0;
    for (;;) {
        if (stop.load(std::memory_order_relaxed))
            return systemFailure(m_open->shown, ECANCELED);
        const zip_int64_t got = zip_fread(file, m_open->buffer.data(), zip_uint64_t(kPiece));
        if (got < 0)
            return broken(QString::fromUtf8(zip_file_strerror(file)));
        if (got == 0)
            break;
        total += got;
        // Checked before the piece is handed on, so each never gets more than size bytes, even
        // when the member unpacks to far more than the directory says.
        if (total > size)
            return broken(QStringLiteral("目録の大きさより長い"));
        if (const int error = each(m_open->buffer.constData(), qsizetype(got)); error != 0)
            return systemFailure(m_open->shown, error);
    }
    // A size of 1500000 may come as pieces of 1048576 and 451424 bytes; the loop then goes on
    // until zip_fread gives 0, since a checksum can only be judged after the last byte.
    if (total != size)
        return broken(QStringLiteral("目録の大きさより短い"));
    return {};
}

} // namespace quilmo
