// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/diary/AtomicFile.h"

#include "store/diary/FolderFile.h"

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

// For "/a/b.dia" the last slash is at index 2, which gives "/a". A name without a slash gives ".",
// which openat takes relative to its descriptor.
QByteArray dirName(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    // The root needs its own case: left(0) would be empty, and an empty path cannot be opened.
    if (slash == 0)
        return "/";
    return path.left(slash);
}

// Without a slash lastIndexOf gives -1, so mid(0) returns the whole path.
QByteArray baseName(const QByteArray &path) { return path.mid(path.lastIndexOf('/') + 1); }

// A folder descriptor that is closed at the end unless it is borrowed.
class Folder {
public:
    explicit Folder(int fd, bool owned) : m_fd(fd), m_owned(owned) {}
    ~Folder() { reset(-1, false); }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    int fd() const { return m_fd; }
    // An owned descriptor is closed before the new one takes its place, so resolveLinks can step
    // from folder to folder without leaking, while a borrowed one stays open for its owner.
    void reset(int fd, bool owned)
    {
        if (m_owned && m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
        m_owned = owned;
    }

private:
    int m_fd;
    bool m_owned;
};

// Follows symbolic links from name in folder to the file that is really
// written: folder and name become that file's folder and name. A dangling
// link resolves to the name it gives, where the file is then created. 0 or
// an errno.
int resolveLinks(Folder &folder, QByteArray &name)
{
    // The bound ends a circle of links (a to b to a) with ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        // A failing fstatat, as for a name that does not exist yet, also ends the search with 0.
        if (fstatat(folder.fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode))
            return 0;
        // A link's st_size is the length of its target, but some file systems report 0, hence the
        // 255. readlinkat writes no terminator, so the truncate below sets the length.
        QByteArray target(qsizetype(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = readlinkat(folder.fd(), name.constData(), target.data(), size_t(target.size()));
        if (n < 0)
            return errno;
        target.truncate(n);
        if (!target.contains('/')) {
            name = target;
            continue;
        }
        // Opened relative to the link's own folder, so "../x/b" counts from where the link lies;
        // for an absolute target openat ignores the descriptor. The old folder must stay open
        // until this is done.
        const int next = ::openat(folder.fd(), dirName(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (next < 0)
            return errno;
        folder.reset(next, true);
        name = baseName(target);
    }
    return ELOOP;
}

// Whether the folder open at inner is the folder open at outer or lies below it.
bool folderWithin(int inner, int outer)
{
    const QByteArray in = resolvedPath(inner);
    QByteArray out = resolvedPath(outer);
    // A path that cannot be found out counts as outside, so FollowInside refuses it.
    if (in.isEmpty() || out.isEmpty())
        return false;
    if (in == out)
        return true;
    // The added slash keeps "/data/diary2" from passing as inside "/data/diary".
    if (!out.endsWith('/'))
        out += '/';
    return in.startsWith(out);
}

} // namespace

bool userMayWrite(int dirFd, const QByteArray &name, mode_t mode)
{
    if ((mode & 0222) == 0)
        return false;
    // errno is looked at only after faccessat failed. Errors other than a denied permission count
    // as writable here, and the replace then meets and reports them itself. AT_EACCESS asks for
    // the effective user, as an open would.
    return geteuid() == 0 || faccessat(dirFd, name.constData(), W_OK, AT_EACCESS) == 0
        || (errno != EACCES && errno != EPERM);
}

int writeFully(int fd, const char *data, qsizetype size)
{
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; a call
    // interrupted by a signal is simply repeated.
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

Result replaceFileWith(const QString &path, const std::function<int(int fd)> &write, bool followLinks)
{
    const QByteArray native = QFile::encodeName(path);
    const int dir = ::open(dirName(native).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return systemFailure(path, errno);
    // Closes dir on return; replaceFileAt only borrows it.
    const Folder closer(dir, true);
    return replaceFileAt(dir, baseName(native), path, write, followLinks ? Links::Follow : Links::Refuse);
}

Result replaceFileIn(const DataFolder &folder, const QString &name, const QByteArray &data)
{
    if (Result moved = folder.checkStillThere(); !moved.ok())
        return moved;
    return folder.named(replaceFileAt(
        folder.fd(), QFile::encodeName(name), folder.file(name),
        [&data](int fd) { return writeFully(fd, data.constData(), data.size()); }, Links::FollowInside));
}

bool isTemporaryName(const QByteArray &name)
{
    constexpr qsizetype kPrefix = sizeof(kTemporaryPrefix) - 1;
    // The largest 64-bit number has 13 digits in base 36. This must match the padding in
    // replaceFileAt, or stale files would no longer be recognised.
    constexpr qsizetype kDigits = 13;
    // The shortest length let through is 13 + 1 + 1 + 13 = 28: prefix, one character of a name,
    // dot and digits.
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

Result replaceFileAt(int dirFd, const QByteArray &name, const QString &shown, const std::function<int(int fd)> &write,
                     Links links)
{
    Folder folder(dirFd, false);
    QByteArray target = name;
    if (links == Links::Refuse) {
        struct stat link;
        if (fstatat(dirFd, name.constData(), &link, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(link.st_mode))
            return systemFailure(shown, ELOOP);
    } else if (const int err = resolveLinks(folder, target)) {
        return systemFailure(shown, err);
    }
    // An unchanged descriptor means that no link led through another folder, so the paths need
    // comparing only when it differs.
    if (links == Links::FollowInside && folder.fd() != dirFd && !folderWithin(folder.fd(), dirFd))
        return outsideLink(shown);

    struct stat old;
    const bool exists = fstatat(folder.fd(), target.constData(), &old, 0) == 0;
    if (exists) {
        if (S_ISDIR(old.st_mode))
            return systemFailure(shown, EISDIR);
        // Renaming over a pipe or a device would put a regular file in its place.
        if (!S_ISREG(old.st_mode))
            return systemFailure(shown, EINVAL);
        if (!userMayWrite(folder.fd(), target, old.st_mode)) {
            Result r = systemFailure(shown, EACCES);
            r.status = Result::Status::ReadOnly;
            return r;
        }
    }

    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = kTemporaryPrefix + target + '.'
            + QByteArray::number(QRandomGenerator::global()->generate64(), 36).rightJustified(13, '0');
        // O_EXCL makes a name already taken fail with EEXIST, and the loop draws another. The file
        // lies in the target's folder because a rename cannot cross file systems.
        fd = ::openat(folder.fd(), temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return systemFailure(shown, errno);
    }
    if (fd < 0)
        return systemFailure(shown, EEXIST);

    // Callers pass errno by value, so the close and unlink here cannot change the error reported.
    auto fail = [&](int e) {
        if (fd >= 0)
            ::close(fd);
        ::unlinkat(folder.fd(), temp.constData(), 0);
        return systemFailure(shown, e);
    };

    if (exists) {
        // The mode given to openat is cut by the umask; fchmod sets the old bits exactly.
        if (fchmod(fd, old.st_mode & 07777) != 0)
            return fail(errno);
        if (geteuid() == 0 && (old.st_uid != 0 || old.st_gid != 0))
            (void)fchown(fd, old.st_uid, old.st_gid); // best effort: keep the owner
    }
    if (const int written = write(fd); written != 0)
        return fail(written);
    // The data must be on disk before the rename, or a power loss could leave the new name on
    // incomplete content.
    if (fsync(fd) != 0)
        return fail(errno);
    const int closing = ::close(fd);
    // Cleared before the result is checked, so that fail does not close the descriptor a second
    // time.
    fd = -1;
    if (closing != 0)
        return fail(errno);
    // The rename swaps the name in one step: whoever opens it gets the old file or the new one.
    if (::renameat(folder.fd(), temp.constData(), folder.fd(), target.constData()) != 0)
        return fail(errno);

    // The new name must survive a power loss as well as the data.
    fsync(folder.fd());
    Result ok;
    ok.path = shown;
    return ok;
}

int removeStaleTemporaries(const DataFolder &folder)
{
    // At 12:00:00 a file last changed at 10:59:59 is removed, one of 11:00:00 stays.
    const time_t cutoff = time(nullptr) - 3600;
    int removed = 0;
    forEachEntry(folder.fd(), [&](const FolderEntry &entry) {
        if (!isTemporaryName(QByteArray(entry.name)))
            return;
        struct stat st;
        if (fstatat(entry.folderFd, entry.name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_mtime >= cutoff)
            return;
        if (unlinkat(entry.folderFd, entry.name, 0) == 0)
            ++removed;
    });
    return removed;
}

} // namespace quilmo
