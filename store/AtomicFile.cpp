#include "AtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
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

QByteArray baseName(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// Follows symbolic links to the file that is really written. A dangling link
// resolves to the path it names, where the file is then created.
bool resolveLinks(QByteArray &path, int &err)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        QByteArray target(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = readlink(path.constData(), target.data(), size_t(target.size()));
        if (n < 0) {
            err = errno;
            return false;
        }
        target.truncate(n);
        path = target.startsWith('/') ? target : dirName(path) + '/' + target;
    }
    err = ELOOP;
    return false;
}

bool writeAll(int fd, const QByteArray &data, int &err)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

SaveResult systemFailure(const QString &path, int errorNumber)
{
    SaveResult r;
    r.status = SaveResult::Status::SystemError;
    r.path = path;
    r.errorNumber = errorNumber;
    r.systemText = QString::fromLocal8Bit(strerror(errorNumber));
    return r;
}

SaveResult replaceFile(const QString &path, const QByteArray &data)
{
    QByteArray target = QFile::encodeName(path);
    int err = 0;
    if (!resolveLinks(target, err))
        return systemFailure(path, err);

    struct stat old;
    const bool exists = stat(target.constData(), &old) == 0;
    if (exists) {
        if (S_ISDIR(old.st_mode))
            return systemFailure(path, EISDIR);
        if (!S_ISREG(old.st_mode))
            return systemFailure(path, EINVAL);
        if ((old.st_mode & 0222) == 0) {
            SaveResult r = systemFailure(path, EACCES);
            r.status = SaveResult::Status::ReadOnly;
            return r;
        }
    }

    const QByteArray folder = dirName(target);
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder + '/' + kTemporaryPrefix + baseName(target) + '.'
            + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return systemFailure(path, errno);
    }
    if (fd < 0)
        return systemFailure(path, EEXIST);

    auto fail = [&](int e) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.constData());
        return systemFailure(path, e);
    };

    if (exists) {
        if (fchmod(fd, old.st_mode & 07777) != 0)
            return fail(errno);
        if (geteuid() == 0 && (old.st_uid != 0 || old.st_gid != 0))
            (void)fchown(fd, old.st_uid, old.st_gid); // best effort: keep the owner
    }
    if (!writeAll(fd, data, err))
        return fail(err);
    if (fsync(fd) != 0)
        return fail(errno);
    const int closing = ::close(fd);
    fd = -1;
    if (closing != 0)
        return fail(errno);
    if (::rename(temp.constData(), target.constData()) != 0)
        return fail(errno);

    // The new name must survive a power loss as well as the data.
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        ::close(dirFd);
    }
    SaveResult ok;
    ok.path = path;
    return ok;
}

int removeStaleTemporaries(const QString &folder)
{
    const QDateTime cutoff = QDateTime::currentDateTime().addSecs(-3600);
    const QFileInfoList leftovers = QDir(folder).entryInfoList(
        {QString::fromLatin1(kTemporaryPrefix) + u'*'}, QDir::Files | QDir::Hidden | QDir::System);
    int removed = 0;
    for (const QFileInfo &file : leftovers) {
        if (file.lastModified() < cutoff && QFile::remove(file.filePath()))
            ++removed;
    }
    return removed;
}

} // namespace quilmo
