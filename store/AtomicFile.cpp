/*
 * Replaces a file by writing a temporary one beside it and renaming that over the old name, so a
 * reader finds either the old content or the new, and a failed write leaves the old file as it
 * was. replaceFileWith does the work and takes the content from a callback; replaceFile is the
 * case of ready bytes. The temporary names it builds are the ones isTemporaryName recognises, so
 * both must change together, and removeStaleTemporaries relies on that to clear what interrupted
 * saves left.
 */
#include "store/AtomicFile.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quilmo {
namespace {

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

// Follows symbolic links to the file that is really written. A dangling link
// resolves to the path it names, where the file is then created.
bool resolveLinks(QByteArray &path, int &err)
{
    // The limit ends a circle of links, which is then reported as ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        // A failed lstat also ends the search: a missing file is a valid target, to be created
        // later.
        if (lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        // Some file systems report a link size of 0, hence the fallback of 255.
        QByteArray target(qsizetype(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = readlink(path.constData(), target.data(), size_t(target.size()));
        if (n < 0) {
            err = errno;
            return false;
        }
        target.truncate(n);
        // A relative target counts from the link's own folder: "/a/link" pointing to "b/c" becomes
        // "/a/b/c".
        path = target.startsWith('/') ? target : dirName(path) + '/' + target;
    }
    err = ELOOP;
    return false;
}

} // namespace

bool userMayWrite(const QByteArray &path, mode_t mode)
{
    // Replacing needs write permission on the folder only, so a file marked read-only has to be
    // refused here, even for root.
    if ((mode & 0222) == 0)
        return false;
    // Only a refusal of permission counts as no; after another error the save goes on and reports
    // what it meets itself.
    return geteuid() == 0 || faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) == 0
        || (errno != EACCES && errno != EPERM);
}

int writeFully(int fd, const char *data, qsizetype size)
{
    // write() may take only part of the data, so the loop goes on from where it stopped. Returns 0
    // or the errno value.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= n;
    }
    return 0;
}

Result replaceFile(const QString &path, const QByteArray &data)
{
    return replaceFileWith(path, [&data](int fd) { return writeFully(fd, data.constData(), data.size()); });
}

bool isDataFileName(QByteArrayView name)
{
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (name.compare("User.usr", Qt::CaseInsensitive) == 0)
        return true;
    // "YMdD.dia" or "YMdD.hlt", in any letter case (a Windows copy's
    // "19986D5.DIA" is rewritten under its own name).
    if (name.size() < 8)
        return false;
    const QByteArrayView extension = name.last(4);
    if (extension.compare(".dia", Qt::CaseInsensitive) != 0 && extension.compare(".hlt", Qt::CaseInsensitive) != 0)
        return false;
    const QByteArrayView stem = name.first(name.size() - 4);
    qsizetype i = 0;
    while (i < stem.size() && isDigit(stem.at(i)))
        ++i;
    // For "19986d5.dia" the digits stop at i = 5, leaving one digit for the day. Ranges are not
    // checked: "19986d99.dia" passes too.
    if (i < 2 || i >= stem.size() || (stem.at(i) != 'd' && stem.at(i) != 'D'))
        return false;
    const qsizetype dayDigits = stem.size() - i - 1;
    if (dayDigits < 1 || dayDigits > 2)
        return false;
    for (++i; i < stem.size(); ++i) {
        if (!isDigit(stem.at(i)))
            return false;
    }
    return true;
}

bool isTemporaryName(const QByteArray &name)
{
    constexpr qsizetype kPrefix = sizeof(kTemporaryPrefix) - 1;
    // Thirteen base-36 digits hold any 64-bit number; twelve would not.
    constexpr qsizetype kDigits = 13;
    if (!name.startsWith(kTemporaryPrefix) || name.size() < kPrefix + 2 + kDigits)
        return false;
    if (name.at(name.size() - kDigits - 1) != '.')
        return false;
    for (qsizetype i = name.size() - kDigits; i < name.size(); ++i) {
        const char c = name.at(i);
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    }
    // The name of the file being saved stands between: only a data file's.
    return isDataFileName(QByteArrayView(name).sliced(kPrefix, name.size() - kPrefix - kDigits - 1));
}

Result replaceFileWith(const QString &path, const std::function<int(int fd)> &write, bool followLinks)
{
    QByteArray target = QFile::encodeName(path);
    int err = 0;
    if (followLinks) {
        if (!resolveLinks(target, err))
            return systemFailure(path, err);
    } else {
        struct stat link;
        if (lstat(target.constData(), &link) == 0 && S_ISLNK(link.st_mode))
            return systemFailure(path, ELOOP);
    }

    struct stat old;
    const bool exists = stat(target.constData(), &old) == 0;
    if (exists) {
        if (S_ISDIR(old.st_mode))
            return systemFailure(path, EISDIR);
        // The rename would put a regular file in place of a device or a pipe.
        if (!S_ISREG(old.st_mode))
            return systemFailure(path, EINVAL);
        if (!userMayWrite(target, old.st_mode)) {
            Result r = systemFailure(path, EACCES);
            r.status = Result::Status::ReadOnly;
            return r;
        }
    }

    const QByteArray folder = dirName(target);
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder + '/' + kTemporaryPrefix + baseName(target) + '.'
            + QByteArray::number(QRandomGenerator::global()->generate64(), 36).rightJustified(13, '0');
        // O_EXCL refuses a name that exists, so no other file is overwritten; a taken name leads
        // to another random one.
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return systemFailure(path, errno);
    }
    if (fd < 0)
        return systemFailure(path, EEXIST);

    // The error comes in as an argument, read before close and unlink can change errno.
    auto fail = [&](int e) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.constData());
        return systemFailure(path, e);
    };

    if (exists) {
        // Set before any content is written, so the new file never holds the text under wider
        // permissions than the old one had.
        if (fchmod(fd, old.st_mode & 07777) != 0)
            return fail(errno);
        if (geteuid() == 0 && (old.st_uid != 0 || old.st_gid != 0))
            (void)fchown(fd, old.st_uid, old.st_gid); // best effort: keep the owner
    }
    if (const int written = write(fd); written != 0)
        return fail(written);
    // The data must reach the disk before the rename, or a power loss could leave the final name
    // on an incomplete file.
    if (fsync(fd) != 0)
        return fail(errno);
    const int closing = ::close(fd);
    // Cleared first so that fail() does not close the descriptor a second time.
    fd = -1;
    if (closing != 0)
        return fail(errno);
    if (::rename(temp.constData(), target.constData()) != 0)
        return fail(errno);

    // The new name must survive a power loss as well as the data.
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failures are ignored here, since the rename has already taken effect.
    if (dirFd >= 0) {
        fsync(dirFd);
        ::close(dirFd);
    }
    Result ok;
    ok.path = path;
    return ok;
}

int removeStaleTemporaries(const QString &folder)
{
    // A temporary changed within the last hour may belong to a save still running, so it stays.
    const time_t cutoff = time(nullptr) - 3600;
    DIR *dir = opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return 0;
    int removed = 0;
    while (struct dirent *entry = readdir(dir)) {
        if (!isTemporaryName(QByteArray(entry->d_name)))
            continue;
        struct stat st;
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_mtime >= cutoff)
            continue;
        if (unlinkat(dirfd(dir), entry->d_name, 0) == 0)
            ++removed;
    }
    closedir(dir);
    return removed;
}

} // namespace quilmo
