// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/diary/StoredFile.h"

#include "store/diary/FolderFile.h"

#include <QFile>

#include <algorithm>
#include <functional>
#include <new>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quilmo {

namespace {
long systemRead(int fd, void *buffer, unsigned long size) { return long(::read(fd, buffer, size_t(size))); }

ReadFunction g_read = &systemRead;
} // namespace

void setReadFunctionForTesting(ReadFunction read) { g_read = read ? read : &systemRead; }

long readSome(int fd, void *buffer, unsigned long size) { return g_read(fd, buffer, size); }

FdCloser::~FdCloser()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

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

} // namespace quilmo
