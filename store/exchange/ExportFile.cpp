// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/exchange/ExportFile.h"

#include "store/diary/FolderFile.h"

#include "store/diary/AtomicFile.h"
#include "store/exchange/Backup.h"
#include "store/diary/OtherVersions.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quilmo {
namespace {

constexpr qsizetype kHalfDigits = 13;
constexpr int kMaxLinks = 40;

QByteArray dirName(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    if (slash == 0)
        return "/";
    return path.left(slash);
}

QByteArray baseName(const QByteArray &path) { return path.mid(path.lastIndexOf('/') + 1); }

// The path a symbolic link at path points to, relative to the link's folder;
// false when path is no link.
bool linkTarget(QByteArray &path, int &err)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return false;
    QByteArray target(qsizetype(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(path.constData(), target.data(), size_t(target.size()));
    if (n < 0) {
        err = errno;
        return false;
    }
    target.truncate(n);
    path = target.startsWith('/') ? target : dirName(path) + '/' + target;
    return true;
}

// Follows the links at path to the file that is really written; a dangling
// link resolves to the path it names, where the file is then created.
bool followLinks(QByteArray &path, int &err)
{
    for (int hops = 0; hops < kMaxLinks; ++hops) {
        if (!linkTarget(path, err))
            return err == 0;
    }
    err = ELOOP;
    return false;
}

bool sameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

QByteArray randomDigits()
{
    return QByteArray::number(QRandomGenerator::global()->generate64(), 36).rightJustified(kHalfDigits, '0');
}

// The half of one export: created beside the output 0600, locked for as long
// as it is open, removed unless it was renamed to the output.
class Half {
public:
    explicit Half(const QByteArray &folder) : m_folder(folder) {}
    ~Half()
    {
        if (m_fd >= 0) {
            if (!m_renamed)
                ::unlink(m_path.constData());
            ::close(m_fd); // lets go of the lock only once the name is gone
        }
    }
    Half(const Half &) = delete;
    Half &operator=(const Half &) = delete;

    // 0, or the errno that kept the half from being made.
    int create()
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            m_path = m_folder + '/' + kExportHalfPrefix + randomDigits() + kExportHalfSuffix;
            const int fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0) {
                if (errno == EEXIST)
                    continue;
                return errno;
            }
            // Exactly 0600 before the first byte, whatever the umask.
            if (::fchmod(fd, 0600) != 0) {
                const int error = errno;
                ::unlink(m_path.constData());
                ::close(fd);
                return error;
            }
            // Locked before anything is written. A sweep that opened the
            // name first and holds its lock is about to remove it (EWOULDBLOCK),
            // and one that took the lock and let go has removed it already
            // (the name no longer names this file): another name then. Where
            // the file system has no locks, no sweep can take one either.
            const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            struct stat mine;
            struct stat named;
            if (taken || ::fstat(fd, &mine) != 0 || ::lstat(m_path.constData(), &named) != 0
                || !sameFile(mine, named)) {
                ::close(fd);
                continue;
            }
            m_fd = fd;
            return 0;
        }
        return EEXIST;
    }

    int fd() const { return m_fd; }
    const QByteArray &path() const { return m_path; }
    void renamed() { m_renamed = true; }

private:
    QByteArray m_folder;
    QByteArray m_path;
    int m_fd = -1;
    bool m_renamed = false;
};

Result writeFile(const ExportTarget &target, const std::function<int(int fd)> &write)
{
    const QString &shown = target.shown();
    QByteArray path = target.path();
    int err = 0;
    if (!followLinks(path, err))
        return systemFailure(shown, err);
    struct stat old;
    const bool exists = ::stat(path.constData(), &old) == 0;
    if (exists) {
        if (S_ISDIR(old.st_mode))
            return systemFailure(shown, EISDIR);
        if (!S_ISREG(old.st_mode))
            return systemFailure(shown, EINVAL);
        if (!userMayWrite(path, old.st_mode)) {
            Result r = systemFailure(shown, EACCES);
            r.status = Result::Status::ReadOnly;
            return r;
        }
    }
    const QByteArray folder = dirName(path);
    removeStaleExportHalves(folder);
    Half half(folder);
    if (const int error = half.create())
        return systemFailure(shown, error);
    if (const int written = write(half.fd()); written != 0)
        return systemFailure(shown, written);
    if (::fsync(half.fd()) != 0)
        return systemFailure(shown, errno);
    // An output that was there keeps its mode (and, for root, its owner): its
    // owner chose who may read it.
    if (exists) {
        if (::fchmod(half.fd(), old.st_mode & 0777) != 0)
            return systemFailure(shown, errno);
        if (::geteuid() == 0 && (old.st_uid != 0 || old.st_gid != 0))
            (void)::fchown(half.fd(), old.st_uid, old.st_gid); // best effort
    }
    if (::rename(half.path().constData(), path.constData()) != 0)
        return systemFailure(shown, errno);
    half.renamed();
    // The new name must survive a power loss as well as the data.
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    Result ok;
    ok.path = shown;
    return ok;
}

Result writeStream(const ExportTarget &target, const std::function<int(int fd)> &write)
{
    if (const int written = write(target.fd()); written != 0)
        return systemFailure(target.shown(), written);
    // A file the stream was sent to is flushed as a file written by name is;
    // a pipe or a terminal has nothing to flush.
    struct stat st;
    if (::fstat(target.fd(), &st) == 0 && S_ISREG(st.st_mode) && ::fsync(target.fd()) != 0)
        return systemFailure(target.shown(), errno);
    Result ok;
    ok.path = target.shown();
    return ok;
}

} // namespace

ExportTarget::ExportTarget(const QString &path) : m_path(QFile::encodeName(path)), m_shown(path) {}

ExportTarget ExportTarget::file(const QByteArray &path)
{
    ExportTarget target;
    target.m_path = path;
    target.m_shown = QFile::decodeName(path);
    return target;
}

ExportTarget ExportTarget::stream(int fd, const QString &shown)
{
    ExportTarget target;
    target.m_fd = fd;
    target.m_shown = shown;
    return target;
}

bool isExportHalfName(QByteArrayView name)
{
    constexpr qsizetype kPrefix = sizeof(kExportHalfPrefix) - 1;
    constexpr qsizetype kSuffix = sizeof(kExportHalfSuffix) - 1;
    if (name.size() != kPrefix + kHalfDigits + kSuffix || !name.startsWith(kExportHalfPrefix)
        || !name.endsWith(kExportHalfSuffix))
        return false;
    for (const char c : name.sliced(kPrefix, kHalfDigits)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

Result::DiaryFileKind diaryFileKind(QByteArrayView name)
{
    using Kind = Result::DiaryFileKind;
    if (isDataFileName(name)) {
        const QByteArrayView extension = name.last(4);
        if (extension.compare(".dia", Qt::CaseInsensitive) == 0)
            return Kind::Journal;
        if (extension.compare(".hlt", Qt::CaseInsensitive) == 0)
            return Kind::Health;
        return Kind::UserFile;
    }
    if (isExportHalfName(name) || isTemporaryName(name.toByteArray()))
        return Kind::HalfWritten;
    const QString lower = QFile::decodeName(name.toByteArray()).toLower();
    if (!conflictCopyOriginal(lower).isEmpty())
        return Kind::ConflictCopy;
    // An archive, or a backup's own half of one (".quilmo-backup-….zip.part").
    const bool backupHalf = lower.startsWith(u'.') && lower.endsWith(QLatin1String(".part"))
        && isBackupArchiveName(lower.sliced(1).chopped(5));
    if (isBackupArchiveName(lower) || backupHalf)
        return Kind::BackupArchive;
    return Kind::None;
}

Result exportOutputAllowed(const DataFolder &folder, const QByteArray &output)
{
    const QString shown = QFile::decodeName(output);
    // The name given, then the name of every link on the way to the file.
    QByteArray path = output;
    int err = 0;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        if (const Result::DiaryFileKind kind = diaryFileKind(baseName(path)); kind != Result::DiaryFileKind::None)
            return diaryFileRefused(shown, kind, QFile::decodeName(path));
        if (!linkTarget(path, err))
            break;
    }
    struct stat target;
    struct stat data;
    if (::stat(path.constData(), &target) == 0 && S_ISDIR(target.st_mode) && ::fstat(folder.fd(), &data) == 0
        && sameFile(target, data))
        return diaryFileRefused(shown, Result::DiaryFileKind::Folder, folder.path());
    Result ok;
    ok.path = shown;
    return ok;
}

Result exportStreamAllowed(const DataFolder &folder, int fd, const QString &shown)
{
    Result ok;
    ok.path = shown;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return ok; // a pipe, a terminal: no file of the diary
    // The name the file was opened under, as the system keeps it.
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    QByteArray name(4096, '\0');
    const ssize_t n = ::readlink(link, name.data(), size_t(name.size()));
    if (n > 0) {
        Result refused = exportOutputAllowed(folder, name.left(n));
        if (!refused.ok()) {
            refused.path = shown;
            return refused;
        }
    }
    if (st.st_nlink < 2)
        return ok;
    // Another name of one of the data folder's files.
    Result result = ok;
    forEachEntry(folder.fd(), [&](const FolderEntry &entry) {
        const Result::DiaryFileKind kind = diaryFileKind(entry.name);
        struct stat other;
        if (result.ok() && kind != Result::DiaryFileKind::None && ::fstatat(entry.folderFd, entry.name, &other, 0) == 0
            && sameFile(st, other))
            result = diaryFileRefused(shown, kind, folder.file(QFile::decodeName(entry.name)));
    });
    return result;
}

int removeStaleExportHalves(const QByteArray &folder)
{
    int removed = 0;
    forEachEntry(folder, [&removed](const FolderEntry &entry) {
        if (!isExportHalfName(entry.name))
            return;
        const int fd = ::openat(entry.folderFd, entry.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat st;
        struct stat named;
        // Removed only while this call holds its lock, and only if the name
        // still names the file locked (not a half made since under it).
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(entry.folderFd, entry.name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(st, named)
            && ::unlinkat(entry.folderFd, entry.name, 0) == 0)
            ++removed;
        ::close(fd);
    });
    return removed;
}

Result writeExportTarget(const ExportTarget &target, const std::function<int(int fd)> &write)
{
    return target.isStream() ? writeStream(target, write) : writeFile(target, write);
}

} // namespace quilmo
