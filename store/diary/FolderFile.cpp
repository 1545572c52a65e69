// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/diary/FolderFile.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quilmo {
namespace {

// Whether the open file lies in the folder open at dirFd or below it, by
// the paths the system gives both now. Where they cannot be told (no /proc),
// it does not: a link is then never followed.
bool liesInFolder(int fd, int dirFd)
{
    const QByteArray file = resolvedPath(fd);
    QByteArray folder = dirFd == AT_FDCWD ? resolvedPath(AT_FDCWD) : resolvedPath(dirFd);
    if (file.isEmpty() || folder.isEmpty())
        return false;
    if (!folder.endsWith('/'))
        folder += '/';
    return file.startsWith(folder);
}

} // namespace

QByteArray resolvedPath(int fd)
{
    const QByteArray link = fd == AT_FDCWD ? QByteArray("/proc/self/cwd") : "/proc/self/fd/" + QByteArray::number(fd);
    QByteArray path(4096, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlink(link.constData(), path.data(), size_t(path.size()));
        if (n < 0)
            return {};
        if (n < path.size()) {
            path.truncate(n);
            return path.startsWith('/') ? path : QByteArray();
        }
        path.resize(path.size() * 2);
    }
}

int openInFolder(int dirFd, const char *name, int flags, int mode)
{
    const bool nested = std::strchr(name, '/') != nullptr;
    int fd = ::openat(dirFd, name, flags | O_NOFOLLOW | O_CLOEXEC, mode);
    // A name of the folder itself that is no link is in the folder.
    if (fd >= 0 && !nested)
        return fd;
    if (fd < 0) {
        if (errno != ELOOP)
            return -1;
        fd = ::openat(dirFd, name, flags | O_CLOEXEC, mode);
        if (fd < 0)
            return -1;
    }
    // A link, or a name under a folder that may be one: what was opened is
    // looked at, so that a link changed in between cannot lead out either.
    if (liesInFolder(fd, dirFd))
        return fd;
    ::close(fd);
    errno = kLinkOutOfFolder;
    return -1;
}

namespace {

bool listEntries(int fd, const std::function<void(const FolderEntry &)> &each)
{
    if (fd < 0)
        return false;
    DIR *dir = fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    while (const struct dirent *entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        each({entry->d_name, entry->d_type, dirfd(dir)});
    }
    closedir(dir);
    return true;
}

} // namespace

bool forEachEntry(int dirFd, const std::function<void(const FolderEntry &)> &each)
{
    struct stat st;
    if (dirFd < 0 || ::fstat(dirFd, &st) != 0 || st.st_nlink == 0) {
        errno = ENOENT;
        return false;
    }
    // A descriptor of its own: the listing moves it, the folder's stays.
    return listEntries(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), each);
}

bool forEachEntry(const QByteArray &path, const std::function<void(const FolderEntry &)> &each)
{
    return listEntries(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), each);
}

bool leadsOutOfFolder(int dirFd, const char *name)
{
    struct stat st;
    if (std::strchr(name, '/') == nullptr
        && (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)))
        return false; // no link: an entry of the folder itself
    const int fd = ::openat(dirFd, name, O_PATH | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool out = !liesInFolder(fd, dirFd);
    ::close(fd);
    return out;
}

} // namespace quilmo
