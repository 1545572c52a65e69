// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/exchange/BackupMembers.h"

#include "store/diary/AtomicFile.h"
#include "store/diary/FolderFile.h"
#include "store/diary/OtherVersions.h"
#include "store/pictures/Pictures.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quilmo {
namespace {

// The longest name a zip archive's headers can hold.
constexpr qsizetype kMaxZipName = 0xFFFF;
// How many names are looked at between two looks at the stop flag.
constexpr int kNamesBetweenStops = 256;

// Walks the data folder once, sorting each recognised name into a member or a left-out entry, and
// later opens members by the same rules. listBackup hands the top-level names to a Lister, which
// recurses into the converter's and the pictures' folders and appends to the one BackupListing it
// shares with its caller. Files are judged by their metadata alone; their contents are not read
// here. Because time passes between listing and reading, openBackupMember relies on the
// throughLink flag recorded by take to decide whether a link may be followed. The remaining
// functions check names and turn left-out entries into lines for the user.
class Lister {
public:
    // Keeps references to out and stop, so both must outlive the Lister.
    Lister(const DataFolder &folder, BackupListing &out, const std::atomic<bool> &stop)
        : m_folderFd(folder.fd()), m_out(out), m_stop(stop)
    {}

    // Once true it stays true, since the answer is kept in the listing. The flag is loaded on
    // every 256th call only, so up to 255 more names may be handled after it is set. The folder
    // walk itself is not broken off: the remaining entries are passed over one by one.
    bool stopped()
    {
        if (++m_seen % kNamesBetweenStops == 0 && m_stop.load(std::memory_order_relaxed))
            m_out.stopped = true;
        return m_out.stopped;
    }

    // A name of the folder open at dirFd (leaf) whose name in the data folder
    // is name: a member, or left out with its reason.
    void take(int dirFd, const char *leaf, const QByteArray &name, qint64 maxBytes = kMaxBackupMemberBytes)
    {
        // The first look must not follow a link, or a link could not be told from the file it
        // names.
        struct stat st;
        if (::fstatat(dirFd, leaf, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return; // gone since it was listed
        bool link = false;
        if (S_ISLNK(st.st_mode)) {
            link = true;
            // Overwrites st with the target's data, so the kind, size, time and mode used below
            // are those of the file the link names. A failure here means the target cannot be
            // reached, which is settled before asking where it lies.
            if (::fstatat(dirFd, leaf, &st, 0) != 0)
                return leaveOut(name, LeftOutReason::BrokenLink);
            // Where it leads, as the data folder sees it: a link in a
            // converter's backup folder to a day file is inside.
            if (leadsOutOfFolder(m_folderFd, name.constData()))
                return leaveOut(name, LeftOutReason::LinkOutOfFolder);
        }
        if (!S_ISREG(st.st_mode)) {
            LeftOutFile file{name, LeftOutReason::NotAFile};
            file.kind = st.st_mode & S_IFMT;
            m_out.leftOut.append(file);
            return;
        }
        // A file of exactly maxBytes is still held.
        if (st.st_size > maxBytes) {
            LeftOutFile file{name, LeftOutReason::TooLarge};
            file.size = st.st_size;
            m_out.leftOut.append(file);
            return;
        }
        if (name.size() > kMaxZipName)
            return leaveOut(name, LeftOutReason::NameTooLong);
        // The mask drops the file type and keeps the permission bits: 0100644 becomes 0644.
        m_out.members.append({name, qint64(st.st_size), qint64(st.st_mtim.tv_sec), mode_t(st.st_mode & 07777), link});
    }

    // Each entry of the sub-folder leaf (opened without following a link)
    // handed to each; a folder that cannot be listed is named as left out.
    template <class Each>
    void takeEntries(int dirFd, const char *leaf, const QByteArray &name, Each each)
    {
        const int sub = ::openat(dirFd, leaf, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // When openat fails the walk is skipped, so errno below is still the one openat set.
        const bool listed = sub >= 0 && forEachEntry(sub, [&](const FolderEntry &entry) {
                                if (!stopped())
                                    each(entry);
                            });
        if (!listed) {
            LeftOutFile file{name, LeftOutReason::Unreadable};
            // Must be read before close, which may change errno.
            file.error = errno;
            m_out.leftOut.append(file);
        }
        if (sub >= 0)
            ::close(sub);
    }

    // A converter's backup folder: its files, never through a link.
    void takeFolder(int dirFd, const char *leaf, const QByteArray &name)
    {
        struct stat st;
        if (::fstatat(dirFd, leaf, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        if (S_ISLNK(st.st_mode))
            return leaveOut(name, LeftOutReason::LinkedFolder);
        if (!S_ISDIR(st.st_mode))
            return; // a file of that name is not one of ours
        // Entries go to take, not back to takeFolder, so a folder inside a converter's folder is
        // left out as not a file.
        takeEntries(dirFd, leaf, name,
                    [&](const FolderEntry &entry) { take(entry.folderFd, entry.name, name + '/' + entry.name); });
    }

    // The pictures' folder: each day's folder and the pictures in it (and a
    // file that stands in the pictures' folder itself), never through a
    // link, each picture within its own bound. A picture still being copied
    // in (a hidden name) is not one yet.
    void takePictures(int dirFd, const char *leaf, const QByteArray &name, int depth = 0)
    {
        struct stat st;
        if (::fstatat(dirFd, leaf, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        if (S_ISLNK(st.st_mode))
            return leaveOut(name, LeftOutReason::LinkedFolder);
        // A plain file bearing the pictures' folder's own name is ignored without an entry.
        if (!S_ISDIR(st.st_mode))
            return depth == 0 ? void() : take(dirFd, leaf, name, kMaxPictureBytes);
        // Ends the recursion: a folder inside a day's folder is reported and not entered.
        if (depth > 1)
            return leaveOut(name, LeftOutReason::NotAFile);
        takeEntries(dirFd, leaf, name, [&](const FolderEntry &entry) {
            if (entry.name[0] != '.')
                takePictures(entry.folderFd, entry.name, name + '/' + entry.name, depth + 1);
        });
    }

private:
    // Leaves size, kind and error at 0; where such a detail is recorded, the caller builds the
    // entry itself.
    void leaveOut(const QByteArray &name, LeftOutReason reason) { m_out.leftOut.append({name, reason}); }

    // Borrowed from the DataFolder and not closed here; needed because links are judged by their
    // name from the data folder's root.
    int m_folderFd;
    BackupListing &m_out;
    const std::atomic<bool> &m_stop;
    int m_seen = 0;
};

QString kindText(mode_t kind)
{
    switch (kind) {
    case S_IFIFO:
        return QStringLiteral("名前付きパイプ");
    case S_IFSOCK:
        return QStringLiteral("ソケット");
    case S_IFCHR:
    case S_IFBLK:
        return QStringLiteral("デバイス");
    case S_IFDIR:
        return QStringLiteral("フォルダー");
    default:
        return QStringLiteral("特殊なファイル");
    }
}

QString leftOutLine(const LeftOutFile &file)
{
    QString name = shownName(file.name);
    switch (file.reason) {
    case LeftOutReason::TooLarge:
        // Both values go in through one arg call, so a file name that itself contains "%2" is not
        // taken for a placeholder.
        return QStringLiteral("大きすぎるためバックアップしなかったファイル: %1（%2）").arg(name, sizeText(file.size));
    case LeftOutReason::NotAFile:
        return QStringLiteral("ファイルではないためバックアップしなかったもの: %1（%2）")
            .arg(name, kindText(file.kind));
    case LeftOutReason::LinkOutOfFolder:
        return QStringLiteral("日記のフォルダーの外を指すリンクのためバックアップしなかったもの: %1").arg(name);
    case LeftOutReason::LinkedFolder:
        return QStringLiteral("リンクのフォルダーのため中をバックアップしなかったもの: %1").arg(name);
    case LeftOutReason::BrokenLink:
        return QStringLiteral("リンク先がないためバックアップしなかったもの: %1").arg(name);
    case LeftOutReason::ChangedToLink:
        return QStringLiteral("読む前にリンクに変わったためバックアップしなかったもの: %1").arg(name);
    case LeftOutReason::Unreadable:
        return QStringLiteral("読めなかったためバックアップしなかったファイル: %1（%2）")
            .arg(name, QString::fromLocal8Bit(strerror(file.error)));
    case LeftOutReason::NameTooLong:
        return QStringLiteral("名前が長すぎて zip に入らないためバックアップしなかったファイル: %1").arg(name);
    }
    return name;
}

} // namespace

BackupListing listBackup(const DataFolder &folder, const std::atomic<bool> &stop)
{
    BackupListing listing;
    Lister lister(folder, listing, stop);
    // Names that match no branch are skipped silently and do not appear in leftOut.
    listing.readable = forEachEntry(folder.fd(), [&](const FolderEntry &entry) {
        const QByteArray name(entry.name);
        if (name.startsWith('.') || lister.stopped())
            return; // hidden: a save's temporary file, never a data file
        if (isDataFileName(name) || !conflictCopyOriginal(QFile::decodeName(name)).isEmpty())
            lister.take(entry.folderFd, entry.name, name);
        else if (name.startsWith("ver6-backup-"))
            lister.takeFolder(entry.folderFd, entry.name, name);
        else if (name == kPicturesFolderName)
            lister.takePictures(entry.folderFd, entry.name, name);
    });
    if (!listing.readable) {
        // Falls back to ENOENT so that an unreadable folder never reports error 0.
        listing.error = errno ? errno : ENOENT;
        return listing;
    }
    const auto byName = [](const auto &a, const auto &b) { return a.name < b.name; };
    // Directory order is arbitrary; sorting by bytes makes the order repeatable. It is not date
    // order: "2024d10.dia" comes before "2024d5.dia", as '1' is less than '5'.
    std::sort(listing.members.begin(), listing.members.end(), byName);
    std::sort(listing.leftOut.begin(), listing.leftOut.end(), byName);
    return listing;
}

QList<BackupMember> backupMembers(const DataFolder &folder, bool *readable)
{
    // A flag that is never set, so the listing always runs to its end.
    const std::atomic<bool> never{false};
    BackupListing listing = listBackup(folder, never);
    if (readable)
        *readable = listing.readable;
    return listing.members;
}

int openBackupMember(const DataFolder &folder, const BackupMember &member)
{
    if (folder.fd() < 0) {
        errno = ENOENT;
        return -1;
    }
    // O_NONBLOCK keeps the open from hanging if a FIFO has taken the file's place since the
    // listing.
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    if (member.throughLink)
        return folder.open(member.name, kFlags);
    const qsizetype slash = member.name.lastIndexOf('/');
    if (slash < 0)
        return ::openat(folder.fd(), member.name.constData(), kFlags | O_NOFOLLOW);
    // O_NOFOLLOW guards only the last part of a path, so the folders before it are opened one at a
    // time. "写真/20246d5/a.jpg" is split into "写真/20246d5" and "a.jpg".
    const int sub = openSubfolder(folder.fd(), member.name.left(slash), false);
    if (sub < 0)
        return -1;
    const int fd = ::openat(sub, member.name.constData() + slash + 1, kFlags | O_NOFOLLOW);
    // Saved because close may overwrite the reason the open failed.
    const int error = errno;
    ::close(sub);
    errno = error;
    return fd;
}

int openSubfolder(int base, const QByteArray &path, bool create)
{
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int at = base;
    const QList<QByteArray> parts = path.split('/');
    for (const QByteArray &part : parts) {
        // Refusing "..", "." and empty parts keeps the walk below base; an absolute path, a
        // doubled slash or an empty path fails with EINVAL.
        if (part.isEmpty() || part == "." || part == "..") {
            if (at != base)
                ::close(at);
            errno = EINVAL;
            return -1;
        }
        int next = ::openat(at, part.constData(), kFlags);
        // Only a missing folder is created, and it is then opened with the same flags, so a link
        // put in its place is still refused.
        if (next < 0 && errno == ENOENT && create
            && ::mkdirat(at, part.constData(), part.startsWith("ver6-backup-") ? 0700 : 0755) == 0)
            next = ::openat(at, part.constData(), kFlags);
        const int error = errno;
        // Each intermediate descriptor is closed once the next part has been tried; base belongs
        // to the caller and stays open.
        if (at != base)
            ::close(at);
        if (next < 0) {
            errno = error;
            return -1;
        }
        at = next;
    }
    // The caller owns the returned descriptor and must close it.
    return at == base ? ::fcntl(base, F_DUPFD_CLOEXEC, 0) : at;
}

// An empty or pure ASCII name counts as UTF-8.
bool isUtf8Name(const QByteArray &name)
{
    const auto *p = reinterpret_cast<const unsigned char *>(name.constData());
    const auto *end = p + name.size();
    while (p < end) {
        const unsigned char c = *p++;
        if (c < 0x80)
            continue;
        int more = 0;
        char32_t code = 0;
        // The lead byte gives the number of bytes to follow and the top bits of the code. C0 and
        // C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF. For "写" (E5 86
        // 99), E5 gives 5, 86 makes it 0x146 and 99 makes it 0x5199.
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // Catches a character cut off at the end of the name before p[i] could read past it.
        if (end - p < more)
            return false;
        for (int i = 0; i < more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        p += more;
        // Overlong forms, surrogates and what lies beyond Unicode are not UTF-8.
        if ((more == 2 && code < 0x800) || (more == 3 && code < 0x10000) || (code >= 0xD800 && code <= 0xDFFF)
            || code > 0x10FFFF)
            return false;
    }
    return true;
}

bool unzipKeepsName(const QByteArray &name)
{
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Where char is signed, bytes from 80 up would be negative and pass for control bytes
        // without this cast.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F || byte == 0xFF;
    });
}

QString shownName(const QByteArray &name) { return QFile::decodeName(name); }

QStringList leftOutLines(const QList<LeftOutFile> &leftOut, int limit)
{
    QStringList lines;
    for (const LeftOutFile &file : leftOut) {
        // Tested before a line is added, so the closing line appears only when files remain. With
        // limit 2 and 5 files there are two lines and a third that counts 3 more; with exactly 2
        // files there is no third.
        if (limit > 0 && lines.size() == limit) {
            lines << QStringLiteral("ほかに %1 個をバックアップしませんでした。").arg(leftOut.size() - limit);
            break;
        }
        lines << leftOutLine(file);
    }
    return lines;
}

} // namespace quilmo
