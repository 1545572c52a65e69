// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/search/IndexWatch.h"

#include "store/search/IndexIdentity.h"

#include <cerrno>
#include <utility>
#include <vector>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quilmo {

void FolderWatch::start(const DataFolder &folder)
{
    stop();
    // The open folder itself is watched, whatever its path is now.
    const int dir = folder.fd();
    if (dir < 0)
        return;
    const QByteArray native = "/proc/self/fd/" + QByteArray::number(dir);
    struct stat st {};
    const bool local = ::fstat(dir, &st) == 0 && !remoteFolder(dir);
    if (!local)
        return;
    m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_watch < 0)
        return; // no more watches for this user: every file is compared each time
    constexpr uint32_t kTold = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM
        | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    struct stat watched {};
    if (inotify_add_watch(m_watch, native.constData(), kTold) < 0 || ::stat(native.constData(), &watched) != 0
        || watched.st_dev != st.st_dev || watched.st_ino != st.st_ino) {
        stop();
        return;
    }
    m_watchedFolder = folder.nativePath();
    m_folderDevice = st.st_dev;
    m_folderInode = st.st_ino;
}

void FolderWatch::stop()
{
    if (m_watch >= 0)
        ::close(m_watch);
    m_watch = -1;
    m_told.clear();
    m_linked.clear();
    m_compareAll = true;
}

bool FolderWatch::isFolder(const struct stat &st) const
{
    return st.st_dev == m_folderDevice && st.st_ino == m_folderInode;
}

bool FolderWatch::readEvents()
{
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(m_watch, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length < 0)
            return errno == EAGAIN;
        if (length == 0)
            return true;
        for (ssize_t at = 0; at + ssize_t(sizeof(struct inotify_event)) <= length;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
            // Events lost, or the folder itself gone, moved or unmounted.
            if (event->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))
                return false;
            if (event->len > 0)
                m_told.insert(QByteArray(event->name));
            at += ssize_t(sizeof(struct inotify_event)) + event->len;
        }
    }
}

// A file with more than one name may be written through a name in another
// folder, which no watch of this one is told of: each such file is looked up
// again, and one whose identity is not the one recorded (or that is gone) is
// read again as if the system had told of it.
void FolderWatch::lookAtLinkedFiles(int dir)
{
    if (m_linked.isEmpty())
        return;
    std::vector<std::pair<const QByteArray *, const FileIdentity *>> linked;
    linked.reserve(size_t(m_linked.size()));
    for (auto file = m_linked.cbegin(); file != m_linked.cend(); ++file)
        linked.emplace_back(&file.key(), &file.value());
    std::vector<quint8> changed(linked.size()); // not vector<bool>: written from several threads
    inParts(qsizetype(linked.size()), [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            const auto &[name, recorded] = linked[size_t(i)];
            const std::optional<FileIdentity> now = identityAt(dir, *name);
            changed[size_t(i)] = !now || *now != *recorded ? 1 : 0;
        }
    });
    for (size_t i = 0; i < linked.size(); ++i) {
        if (changed[i])
            m_told.insert(*linked[i].first);
    }
}

} // namespace quilmo
