// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/pictures/Pictures.h"

#include "store/diary/FolderFile.h"
#include "store/pictures/PictureExif.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quilmo {

namespace {

// Keeps each day's pictures as plain files in the day's own folder, and lists, counts, adds and
// removes them there. Both ways of adding check the size and the leading bytes first, then give
// writeCopy a function that fills a hidden temporary file; writeCopy flushes that file and
// placeCopy gives it its final name. Listing and counting skip hidden names, so a half-written
// copy does not show up as a picture. The folder itself is the record: no list is kept in memory
// between calls.
QString withSlash(const QString &path) { return path.endsWith(u'/') ? path : path + u'/'; }

// The hidden name of a copy being written into a day's folder.
constexpr char kCopyPrefix[] = ".quilmo-picture-";

// The regular, not hidden files of a folder: the day's pictures.
template <typename Each>
void forEachPictureFile(const QString &folderPath, Each each)
{
    forEachEntry(QFile::encodeName(folderPath), [&](const FolderEntry &entry) {
        if (entry.name[0] == '.')
            return; // a copy still being written, or the file manager's own
        struct stat st;
        // The entry is looked up relative to the open folder, and links are not followed: a
        // symbolic link fails the S_ISREG test even when it points at a picture.
        if (::fstatat(entry.folderFd, entry.name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            return;
        each(entry, st);
    });
}

QDateTime timeOf(const struct timespec &t)
{
    // Nanoseconds are cut to whole milliseconds, not rounded: 1 s and 999999999 ns become 1999 ms.
    return QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000);
}

// A file name a picture may be stored under: no folder part, not hidden, not
// empty.
QString safeName(const QString &name)
{
    // "/home/a/..b.jpg" becomes "b.jpg". A name of dots alone, or a path ending in a slash, has
    // nothing left and gets the fixed name below.
    QString leaf = QFileInfo(name).fileName();
    while (leaf.startsWith(u'.'))
        leaf.remove(0, 1);
    return leaf.isEmpty() ? QStringLiteral("picture.png") : leaf;
}

// Gives the finished copy in the day's folder its name without ever replacing
// a file: the first free one of "name", "name (2)"... The rename refuses a
// taken name itself, so a file that arrives meanwhile is never replaced.
Result placeCopy(const QString &folderPath, const QByteArray &temporary, const QString &name, QString *placed)
{
    const QByteArray from = QFile::encodeName(withSlash(folderPath)) + temporary;
    // freePictureName only says what was free a moment ago. When the name is taken before the
    // rename, errno is EEXIST and the next round looks for another; the bound keeps this from
    // going on forever.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString candidate = freePictureName(folderPath, name);
        const QByteArray to = QFile::encodeName(withSlash(folderPath) + candidate);
        int done = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        if (done != 0 && errno == EINVAL) {
            // A file system without that rename (FAT, some network ones):
            // a hard link refuses a taken name just as well.
            done = ::link(from.constData(), to.constData());
            // After the link the file has two names, so the temporary one is dropped; the data
            // stays under the final name.
            if (done == 0)
                ::unlink(from.constData());
            else if (errno != EEXIST)
                done = QFile::exists(QFile::decodeName(to)) ? -1 : ::rename(from.constData(), to.constData());
        }
        if (done == 0) {
            *placed = candidate;
            return {};
        }
        if (errno != EEXIST) {
            // Saved before the unlink, which may set errno itself and so hide why the copy could
            // not be named.
            const int error = errno;
            ::unlink(from.constData());
            return systemFailure(withSlash(folderPath) + candidate, error);
        }
    }
    ::unlink(from.constData());
    return systemFailure(withSlash(folderPath) + name, EEXIST);
}

// Writes a copy into the day's folder: a hidden temporary file filled by
// write(fd), flushed to the disk, given its time, then named.
template <typename Fill>
Result writeCopy(const DataFolder &folder, const Day &day, const QString &name, const struct timespec *mtime,
                 QString *addedName, Fill fill)
{
    const QString dayFolder = dayPicturesFolder(folder, day);
    if (!QDir().mkpath(dayFolder))
        return systemFailure(dayFolder, errno ? errno : EACCES);
    // The hour spares a copy that another call may still be filling; leftovers older than that are
    // cleared before a new one is made.
    removeStalePictureCopies(dayFolder, qint64(::time(nullptr)) - 3600);
    QByteArray pattern = QFile::encodeName(withSlash(dayFolder)) + kCopyPrefix + "XXXXXX";
    // mkostemp writes the name it chose over the X's in pattern, so from here on pattern is the
    // real path of the temporary file. Being in the day's folder, it can later be renamed without
    // crossing file systems.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return systemFailure(dayFolder, errno);
    ::fchmod(fd, 0644);
    // placeCopy wants the bare file name, since it puts the folder in front itself.
    const QByteArray temporary = pattern.mid(pattern.lastIndexOf('/') + 1);
    Result written = fill(fd);
    if (written.ok() && mtime) {
        // Set after the filling, as each write would move the modification time on again.
        // UTIME_OMIT leaves the access time as it is.
        const struct timespec times[2] = {{0, UTIME_OMIT}, *mtime};
        ::futimens(fd, times);
    }
    // The data must reach the disk before the final name exists; otherwise a crash could leave a
    // properly named picture with missing contents.
    if (written.ok() && ::fsync(fd) != 0)
        written = systemFailure(withSlash(dayFolder) + name, errno);
    ::close(fd);
    if (!written.ok()) {
        ::unlink(pattern.constData());
        return written;
    }
    QString placed;
    Result result = placeCopy(dayFolder, temporary, name, &placed);
    if (!result.ok())
        return result;
    // Flushing the folder makes the new name itself last through a crash. It is a best effort: the
    // picture is already in place, so a failure here does not fail the call.
    if (const int dirFd = ::open(QFile::encodeName(dayFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    if (addedName)
        *addedName = placed;
    // Built from the name placeCopy settled on, which may differ from the one asked for.
    result.path = withSlash(dayFolder) + placed;
    return result;
}

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        // write may take less than it is given, so the loop moves on by what was taken: of 100
        // bytes with 60 written, the next call offers the last 40.
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

Result notAPicture(const QString &path)
{
    Result r = failure(QStringLiteral("%1 は写真として加えられる形式（%2）ではありません")
                           .arg(QFileInfo(path).fileName(), pictureFormatsText()));
    r.path = path;
    return r;
}

} // namespace

QString picturesFolder(const DataFolder &folder)
{
    return withSlash(folder.watchPath()) + QString::fromUtf8(kPicturesFolderName);
}

QString dayPicturesFolder(const DataFolder &folder, const Day &day)
{
    const Day owner = stemOwner(day);
    return picturesFolder(folder) + u'/' + fileStem(owner.year, owner.month, owner.day);
}

QString pictureRelativePath(const Day &day, const QString &name)
{
    // Goes through stemOwner just as dayPicturesFolder does; the two must stay in step, or the
    // relative path would name another folder than the one the picture is in.
    const Day owner = stemOwner(day);
    return QString::fromUtf8(kPicturesFolderName) + u'/' + fileStem(owner.year, owner.month, owner.day) + u'/' + name;
}

QList<Picture> listPictures(const DataFolder &folder, const Day &day)
{
    QList<Picture> pictures;
    const QString dayFolder = withSlash(dayPicturesFolder(folder, day));
    forEachPictureFile(dayFolder, [&](const FolderEntry &entry, const struct stat &st) {
        Picture picture;
        picture.name = QFile::decodeName(entry.name);
        picture.path = dayFolder + picture.name;
        picture.size = st.st_size;
        picture.modified = timeOf(st.st_mtim);
        // Opens and reads the beginning of every picture listed, which is the costly part of a
        // listing; pictureCount does without it.
        const PictureExif exif = exifOfFile(picture.path);
        picture.takenFromExif = exif.taken.isValid();
        picture.taken = picture.takenFromExif ? exif.taken : picture.modified;
        pictures.append(picture);
    });
    std::sort(pictures.begin(), pictures.end(), [](const Picture &a, const Picture &b) {
        // The name settles equal times, as in a burst taken within one second, so the order does
        // not depend on how the folder happens to be read.
        return a.taken != b.taken ? a.taken < b.taken : a.name < b.name;
    });
    return pictures;
}

int pictureCount(const DataFolder &folder, const Day &day)
{
    int count = 0;
    forEachPictureFile(dayPicturesFolder(folder, day), [&](const FolderEntry &, const struct stat &) { ++count; });
    return count;
}

QSet<QString> daysWithPictures(const DataFolder &folder)
{
    QSet<QString> stems;
    const QString root = withSlash(picturesFolder(folder));
    forEachEntry(QFile::encodeName(root), [&](const FolderEntry &entry) {
        const QString stem = QFile::decodeName(entry.name);
        if (!dayOfStem(stem))
            return; // not a day's folder: left alone
        // A day's folder that is empty, or holds only hidden files or sub-folders, does not count
        // as a day with pictures.
        bool any = false;
        forEachPictureFile(root + stem, [&](const FolderEntry &, const struct stat &) { any = true; });
        if (any)
            stems.insert(stem);
    });
    return stems;
}

// These are the same five names pictureFormatOf can return; a format added to one belongs in the
// other, in the text and in the file filter too.
QList<QByteArray> pictureFormats() { return {"jpeg", "png", "webp", "gif", "bmp"}; }

QString pictureFormatsText() { return QStringLiteral("JPEG、PNG、WebP、GIF、BMP"); }

QString pictureFileFilter()
{
    return QStringLiteral("写真 (*.jpg *.jpeg *.jpe *.png *.webp *.gif *.bmp *.JPG *.JPEG *.PNG *.WEBP *.GIF *.BMP)");
}

QByteArray pictureFormatOf(const QByteArray &head)
{
    // By the bytes, never the name: a ".jpg" that is something else is not
    // taken.
    if (head.startsWith("\xFF\xD8\xFF"))
        return "jpeg";
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return "png";
    // RIFF also begins other kinds of files, such as WAV, so the type at bytes 8 to 11 decides;
    // bytes 4 to 7 hold a length and are passed over.
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return "webp";
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return "gif";
    // Two letters alone would match much plain text; 14 bytes is the length of a BMP file header,
    // so anything shorter is refused.
    if (head.startsWith("BM") && head.size() >= 14)
        return "bmp";
    return {};
}

Result addPictureFile(const DataFolder &folder, const Day &day, const QString &sourcePath, QString *addedName)
{
    const int source = ::open(QFile::encodeName(sourcePath).constData(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return systemFailure(sourcePath, errno);
    struct stat st;
    // Asks the open descriptor, not the path, so the checks and the copying concern the same file
    // even if the path is given to another one meanwhile.
    if (::fstat(source, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(source);
        return notAPicture(sourcePath);
    }
    if (st.st_size > kMaxPictureBytes) {
        ::close(source);
        return tooLargeFile(sourcePath, st.st_size, kMaxPictureBytes);
    }
    QByteArray head(32, '\0');
    const ssize_t got = ::pread(source, head.data(), size_t(head.size()), 0);
    // Cuts off the zero padding a short file leaves. A failed read gives -1, hence an empty head,
    // and the file is refused as no picture.
    head.truncate(qMax<ssize_t>(got, 0));
    if (pictureFormatOf(head).isEmpty()) {
        ::close(source);
        return notAPicture(sourcePath);
    }
    Result result = writeCopy(folder, day, safeName(sourcePath), &st.st_mtim, addedName, [&](int fd) {
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        for (off_t at = 0;;) {
            // Reads at an explicit offset, which moves on only after the whole block is written;
            // an interrupted read simply repeats at the same place.
            const ssize_t n = ::pread(source, buffer.data(), size_t(buffer.size()), at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return systemFailure(sourcePath, errno);
            if (n == 0)
                return Result{};
            if (!writeAll(fd, buffer.constData(), n))
                return systemFailure(dayPicturesFolder(folder, day), errno ? errno : EIO);
            at += n;
        }
    });
    ::close(source);
    return result;
}

Result addPictureData(const DataFolder &folder, const Day &day, const QString &fileName, const QByteArray &bytes,
                      QString *addedName, const QDateTime &modified)
{
    // Checked before writeCopy is called, so refused bytes do not even cause the day's folder to
    // be made.
    if (pictureFormatOf(bytes.left(32)).isEmpty())
        return notAPicture(fileName);
    if (bytes.size() > kMaxPictureBytes)
        return tooLargeFile(fileName, bytes.size(), kMaxPictureBytes);
    struct timespec mtime {};
    if (modified.isValid()) {
        const qint64 ms = modified.toMSecsSinceEpoch();
        mtime.tv_sec = time_t(ms / 1000);
        mtime.tv_nsec = long(ms % 1000) * 1000000;
    }
    // With a null time writeCopy skips futimens, and the file keeps the time at which it was
    // written.
    return writeCopy(folder, day, safeName(fileName), modified.isValid() ? &mtime : nullptr, addedName, [&](int fd) {
        return writeAll(fd, bytes.constData(), bytes.size())
            ? Result{}
            : systemFailure(dayPicturesFolder(folder, day), errno ? errno : EIO);
    });
}

Result removePicture(const QString &picturePath, QString *pathInTrash)
{
    QFile file(picturePath);
    if (!file.exists())
        return systemFailure(picturePath, ENOENT);
    if (!file.moveToTrash()) {
        Result r = failure(QStringLiteral("ごみ箱に移せませんでした（%1）").arg(file.errorString()));
        r.path = picturePath;
        return r;
    }
    // The day's folder goes with its last picture; rmdir leaves a folder
    // that still holds anything.
    const QByteArray dayFolder = QFile::encodeName(QFileInfo(picturePath).absolutePath());
    ::rmdir(dayFolder.constData());
    // After a successful moveToTrash, QFile's fileName is the path in the trash, no longer the one
    // it was made with; where the trash location cannot be told, it is empty.
    if (pathInTrash)
        *pathInTrash = file.fileName();
    Result ok;
    ok.path = picturePath;
    return ok;
}

int removeStalePictureCopies(const QString &dayFolder, qint64 cutoff)
{
    // By the status change time: a copy's modification time is the
    // original's, set before it is named, so it says nothing of its age.
    int removed = 0;
    forEachEntry(QFile::encodeName(dayFolder), [&](const FolderEntry &entry) {
        // sizeof counts the closing NUL, so one is taken off: the 16 characters of the prefix are
        // compared and the random ending is ignored.
        if (std::strncmp(entry.name, kCopyPrefix, sizeof(kCopyPrefix) - 1) != 0)
            return;
        struct stat st;
        // The order matters: the unlink runs only once the entry is known to be a regular file
        // changed strictly before cutoff, and only a removal that worked is counted.
        if (::fstatat(entry.folderFd, entry.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && qint64(st.st_ctim.tv_sec) < cutoff && ::unlinkat(entry.folderFd, entry.name, 0) == 0)
            ++removed;
    });
    return removed;
}

QString freePictureName(const QString &folderPath, const QString &name)
{
    const QString folderWithSlash = withSlash(folderPath);
    if (!QFileInfo::exists(folderWithSlash + name))
        return name;
    // Only the last dot starts the extension: a taken "a.b.jpg" leads to "a.b (2).jpg". A dot at
    // the very front does not count, so ".x" would become ".x (2)".
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2;; ++n) {
        QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
        if (!QFileInfo::exists(folderWithSlash + candidate))
            return candidate;
    }
}

} // namespace quilmo
