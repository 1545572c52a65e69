// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/exchange/BackupRotation.h"

#include "store/exchange/BackupArchive.h"
#include "store/diary/FolderFile.h"
#include "store/exchange/ZipDirectory.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quilmo {
namespace {

// "quilmo-backup-20240605-101500.zip", "…-101500-2.zip" … "…-101500-9999.zip".
const QString kArchivePattern = QStringLiteral("quilmo-backup-(\\d{8})-(\\d{6})(?:-([2-9]|[1-9]\\d{1,3}))?\\.zip");

// Opens a name of the folder for reading: a regular file only, no link.
int openRegular(int dirFd, const char *name)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; the FIFO is then turned
    // away by the check below.
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    // The type is asked of the open descriptor, not of the name, so what is checked is what the
    // caller goes on to read even if the name changes hands.
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether a backup holds the file's lock. When no one does, it is taken
// here, until the file is closed.
enum class Lock { Taken, Held, Unknown };
Lock takeLock(int fd)
{
    // LOCK_NB makes flock answer at once instead of waiting. The lock belongs to this opening of
    // the file, so closing fd gives it up.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return Lock::Taken;
    return errno == EWOULDBLOCK ? Lock::Held : Lock::Unknown; // a file system without locks
}

// Whether the open file is an archive of this data folder.
bool ofThisFolder(int fd, const QString &folderKey)
{
    // An archive without a comment that can be read counts as foreign, and so does one whose
    // comment does not parse.
    const std::optional<QByteArray> comment = zipCommentAt(fd);
    if (!comment)
        return false;
    const std::optional<BackupStamp> stamp = parseBackupComment(*comment);
    return stamp && stamp->folderKey == folderKey;
}

} // namespace

QString backupArchiveName(const QDateTime &when, int counter)
{
    QString name = QStringLiteral("quilmo-backup-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // A counter of 1 is left out of the name: 1 gives "…-101500.zip" and 2 gives "…-101500-2.zip".
    // parseBackupArchiveName() reads a missing counter as 1 again.
    if (counter > 1)
        name += u'-' + QString::number(counter);
    return name + QStringLiteral(".zip");
}

std::optional<ArchiveTime> parseBackupArchiveName(const QString &name)
{
    // The anchors are added here and not in kArchivePattern, because removeLeftHalves() puts the
    // same pattern inside a longer one.
    static const QRegularExpression pattern(u'^' + kArchivePattern + u'$');
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    ArchiveTime time;
    // The pattern only proves that there are eight and six digits. A name with 20240231 matches
    // it, but gives an invalid date and is refused below.
    time.date = QDate::fromString(match.captured(1), QStringLiteral("yyyyMMdd"));
    time.time = QTime::fromString(match.captured(2), QStringLiteral("HHmmss"));
    // Group 3 is empty for a name without a counter. The pattern lets neither "-1" nor "-02"
    // through, so one time and counter have one spelling.
    time.counter = match.capturedLength(3) > 0 ? match.captured(3).toInt() : 1;
    if (!time.date.isValid() || !time.time.isValid())
        return std::nullopt;
    return time;
}

bool isBackupArchiveName(const QString &name) { return parseBackupArchiveName(name).has_value(); }

QString backupHalfName(const QString &archiveName, const QString &folderKey)
{
    return u'.' + archiveName + u'.' + folderKey + QStringLiteral(".part");
}

ClaimedArchive::~ClaimedArchive() { release(); }

// Whether name still leads to the file open as fd: same device, same inode, and a link count above
// zero. It guards the unlinks and the rename, so that a file someone else put under the name is
// not touched.
bool ClaimedArchive::stillNames(const QByteArray &name, int fd) const
{
    struct stat named, open;
    return ::fstatat(m_dir, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0
        && open.st_nlink > 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// Can be called repeatedly: the descriptors end up as -1, so a second call, as from the destructor
// after a failed claim, does nothing. After complete() it only closes them, which also ends the
// lock.
void ClaimedArchive::release()
{
    if (!m_completed && m_half >= 0) {
        // A stop or a failure: neither the half nor the placeholder stays.
        const QByteArray half = QFile::encodeName(m_halfName);
        if (stillNames(half, m_half))
            ::unlinkat(m_dir, half.constData(), 0);
        const QByteArray placeholder = QFile::encodeName(m_name);
        if (m_placeholder >= 0 && stillNames(placeholder, m_placeholder))
            ::unlinkat(m_dir, placeholder.constData(), 0);
    }
    // Closed only after the unlinks, since stillNames() needs both descriptors and the half should
    // stay locked until its name is gone.
    for (int *fd : {&m_half, &m_placeholder}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

Result ClaimedArchive::claim(int dirFd, const QString &shown, const QDateTime &when, const QString &folderKey)
{
    // Drops an earlier claim first, while m_dir, m_name and m_completed still describe it.
    release();
    m_dir = dirFd;
    m_shown = shown;
    m_completed = false;
    constexpr int kCreate = O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    // When "…-101500.zip" exists the loop goes on to "…-101500-2.zip", and so on. Only a name
    // already taken moves it on; another error from openat ends the claim.
    for (int counter = 1; counter <= kMaxArchiveCounter; ++counter) {
        const QString name = backupArchiveName(when, counter);
        const QByteArray placeholder = QFile::encodeName(name);
        // The placeholder stays open, so that the file system keeps telling
        // it by the same inode (a FAT file system numbers files anew).
        const int held = ::openat(dirFd, placeholder.constData(), O_RDONLY | kCreate, 0600);
        if (held < 0 && errno == EEXIST)
            continue;
        if (held < 0)
            return systemFailure(shown + u'/' + name, errno);
        const QString halfName = backupHalfName(name, folderKey);
        const QByteArray half = QFile::encodeName(halfName);
        const int fd = ::openat(dirFd, half.constData(), O_RDWR | kCreate, 0600);
        if (fd < 0) {
            // Kept before unlinkat and close, which may set errno themselves. The members are not
            // set yet, so release() could not clean up here and the placeholder is removed by
            // hand.
            const int error = errno;
            ::unlinkat(dirFd, placeholder.constData(), 0);
            ::close(held);
            // A half of this name can remain from a backup that was cut short, even when its
            // placeholder is gone. The next counter is tried.
            if (error == EEXIST)
                continue;
            return systemFailure(shown + u'/' + halfName, error);
        }
        // From here on release() answers for both files and their descriptors.
        m_placeholder = held;
        m_half = fd;
        m_name = name;
        m_halfName = halfName;
        m_counter = counter;
        // Locked before anything is written; a backup that was removing
        // left halves in that moment took it first and removes it.
        const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        // flock may succeed and the half still be lost, if the other backup unlinked it and closed
        // it just before; hence the look at the name. Where the file system has no locks, taken is
        // false and the claim goes on unlocked.
        if (!taken && stillNames(half, fd))
            return {};
        release();
    }
    return failure(QStringLiteral("%1: 同じ時刻のバックアップが多すぎます").arg(shown));
}

Result ClaimedArchive::complete()
{
    const QByteArray placeholder = QFile::encodeName(m_name);
    // renameat replaces whatever has the name, so the name must still be the placeholder made by
    // claim().
    if (!stillNames(placeholder, m_placeholder))
        return failure(QStringLiteral("%1/%2: 作っている間に別のファイルに置き換えられました").arg(m_shown, m_name));
    // The lock goes with the open file and not with its name, so m_half now holds the finished
    // archive locked.
    if (::renameat(m_dir, QFile::encodeName(m_halfName).constData(), m_dir, placeholder.constData()) != 0)
        return systemFailure(m_shown + u'/' + m_name, errno);
    m_completed = true;
    ::fsync(m_dir);
    return {};
}

int removeLeftHalves(int dirFd, const QString &folderKey, const std::atomic<bool> &stop)
{
    // Group 1 is the archive's name, groups 2 to 4 are the date, time and counter inside it, and
    // group 5 is the folder key. Adding a group to kArchivePattern would shift the 5 used below.
    static const QRegularExpression pattern(QStringLiteral("^\\.(%1)\\.([0-9a-f]{40})\\.part$").arg(kArchivePattern));
    int removed = 0;
    forEachEntry(dirFd, [&](const FolderEntry &entry) {
        // A stop does not end the listing; the remaining entries are passed over without being
        // opened.
        if (stop.load(std::memory_order_relaxed) || entry.name[0] != '.')
            return;
        const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(entry.name));
        if (!match.hasMatch() || match.captured(5) != folderKey)
            return;
        const int fd = openRegular(dirFd, entry.name);
        if (fd < 0)
            return;
        // Held, or where it cannot be told: a backup may be writing it now.
        if (takeLock(fd) == Lock::Taken && ::unlinkat(dirFd, entry.name, 0) == 0) {
            // Counted by the half alone, whether or not a placeholder is found. The half's lock is
            // kept until the placeholder has been dealt with.
            ++removed;
            // Its placeholder, when it is still the empty file it was made as.
            const QByteArray placeholder = QFile::encodeName(match.captured(1));
            struct stat st;
            // A size above zero means something was written under the archive's name, so the file
            // stays.
            if (::fstatat(dirFd, placeholder.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
                && st.st_size == 0)
                ::unlinkat(dirFd, placeholder.constData(), 0);
        }
        ::close(fd);
    });
    return removed;
}

Rotation rotateBackups(int dirFd, const QString &folderKey, int keep, const QString &justMade,
                       const std::atomic<bool> &stop)
{
    Rotation rotation;
    struct Archive {
        QByteArray name;
        ArchiveTime time;
    };
    QList<Archive> ours;
    // The listing only collects; nothing is unlinked until the whole folder has been read and
    // sorted.
    const bool listed = forEachEntry(dirFd, [&](const FolderEntry &entry) {
        if (rotation.stopped || stop.load(std::memory_order_relaxed)) {
            rotation.stopped = true;
            return;
        }
        const QString name = QString::fromLatin1(entry.name);
        const std::optional<ArchiveTime> time = parseBackupArchiveName(name);
        // The archive just made stays out of the list, and the loop below allows for it in its
        // bound.
        if (!time || name == justMade)
            return;
        const int fd = openRegular(dirFd, entry.name);
        if (fd < 0)
            return;
        if (ofThisFolder(fd, folderKey))
            ours.append({entry.name, *time});
        ::close(fd);
    });
    if (!listed) {
        rotation.notRemoved << QStringLiteral("保存先の一覧（%1）").arg(QString::fromLocal8Bit(strerror(errno)));
        return rotation;
    }
    // A stop during the listing leaves the list incomplete, so nothing is removed.
    if (rotation.stopped)
        return rotation;
    // Newest first; the one just made is the newest of all.
    std::sort(ours.begin(), ours.end(), [](const Archive &a, const Archive &b) { return b.time < a.time; });
    // The oldest go first.
    for (qsizetype i = ours.size() - 1; i >= std::max(keep, 1) - 1; --i) {
        // With keep 3 and five archives in the list, i runs 4, 3, 2: indexes 0 and 1 stay, and
        // with the one just made that is three. A keep of 0 or less counts as 1, which clears the
        // list but not the new archive.
        if (stop.load(std::memory_order_relaxed)) {
            rotation.stopped = true;
            break;
        }
        const QByteArray &name = ours.at(i).name;
        // Opened again because time has passed since the listing. An archive that is gone, or is
        // no regular file now, is passed over without a report.
        const int fd = openRegular(dirFd, name.constData());
        if (fd < 0)
            continue;
        // Still this folder's archive, and not the one another backup has
        // just made and still holds.
        if (takeLock(fd) != Lock::Held && ofThisFolder(fd, folderKey)) {
            // Unlike in removeLeftHalves(), a lock that cannot be told does not prevent the
            // removal, or a file system without locks would never be rotated.
            if (::unlinkat(dirFd, name.constData(), 0) == 0)
                rotation.removed << QString::fromLatin1(name);
            else
                rotation.notRemoved << QStringLiteral("%1（%2）")
                                           .arg(QString::fromLatin1(name), QString::fromLocal8Bit(strerror(errno)));
        }
        ::close(fd);
    }
    // The folder is flushed once for all the removals, and not at all when nothing changed.
    if (!rotation.removed.isEmpty())
        ::fsync(dirFd);
    return rotation;
}

} // namespace quilmo
