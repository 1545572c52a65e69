// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/diary/DataFolder.h"

#include "store/diary/FolderFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quilmo {

// Holds the folder open for as long as a shared_ptr to it lives. Device and inode identify the
// folder itself, whatever its path leads to later; fd stays -1 when it could not be opened.
struct DataFolder::Opened {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    explicit Opened(const QByteArray &path)
    {
        fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st;
        if (fd >= 0 && ::fstat(fd, &st) == 0) {
            device = st.st_dev;
            inode = st.st_ino;
        }
    }
    ~Opened()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // A copy would close the same descriptor twice.
    Opened(const Opened &) = delete;
    Opened &operator=(const Opened &) = delete;
};

DataFolder::DataFolder(const QString &path) : DataFolder(QFile::encodeName(QDir::cleanPath(QDir(path).absolutePath())))
{}

DataFolder::DataFolder(const QByteArray &nativePath) : m_native(nativePath)
{
    if (!m_native.startsWith('/')) {
        // Relative to the working directory, as the system has it.
        const QByteArray here = QFile::encodeName(QDir::currentPath());
        m_native = m_native.isEmpty() ? here : here + '/' + m_native;
    }
    // "/data//" becomes "/data"; the size check keeps the root "/" whole.
    while (m_native.size() > 1 && m_native.endsWith('/'))
        m_native.chop(1);
    m_path = QFile::decodeName(m_native);
    // Opened by the native bytes, since decoding to m_path can lose bytes that are not valid text.
    m_open = std::make_shared<const Opened>(m_native);
}

int DataFolder::fd() const { return m_open->fd; }

QString DataFolder::file(const QString &name) const
{
    // Under the root this gives "/name", not "//name".
    return m_path.endsWith(u'/') ? m_path + name : m_path + u'/' + name;
}

QString DataFolder::journalFile(const Day &day) const { return file(journalFileName(day)); }

QString DataFolder::healthFile(const Day &day) const { return file(healthFileName(day)); }

QString DataFolder::userFile() const { return file(QStringLiteral("User.usr")); }

QString DataFolder::watchPath() const
{
    // When decoding and encoding do not give the same bytes back, m_path cannot name the folder,
    // so the path goes through the open descriptor instead.
    if (m_open->fd >= 0 && QFile::decodeName(m_native).toUtf8() != m_native)
        return QStringLiteral("/proc/self/fd/%1").arg(m_open->fd);
    return m_path;
}

int DataFolder::open(const QByteArray &name, int flags, int mode) const
{
    if (m_open->fd < 0) {
        // Set by hand because no system call ran, so callers find an errno as after a failed open.
        errno = ENOENT;
        return -1;
    }
    return openInFolder(m_open->fd, name, flags, mode);
}

Result DataFolder::checkStillThere() const
{
    struct stat st;
    // stat looks the path up afresh: a folder renamed away and another created in its place
    // differs in inode or device, and so gives FolderMoved.
    if (m_open->fd >= 0 && ::stat(m_native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == m_open->device
        && st.st_ino == m_open->inode)
        return {};
    Result moved;
    moved.status = Result::Status::FolderMoved;
    moved.path = m_path;
    return moved;
}

Result DataFolder::named(Result result) const
{
    // An empty name gives the folder with its slash, so "/data/User.usr" becomes "User.usr". A
    // path outside the folder, or the folder's own, is left as it is.
    const QString prefix = file(QString());
    if (result.path.startsWith(prefix) && result.path.size() > prefix.size())
        result.path.remove(0, prefix.size());
    return result;
}

QString journalFileName(const Day &day) { return fileStem(day.year, day.month, day.day) + QStringLiteral(".dia"); }

QString healthFileName(const Day &day) { return fileStem(day.year, day.month, day.day) + QStringLiteral(".hlt"); }

} // namespace quilmo
