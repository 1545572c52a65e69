// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pictures of a day: files kept beside the diary in the data folder's
// sub-folder "写真", one folder per day named by the day's file stem
// ("写真/20246d5/"), each picture under its own file name. The journal stays
// a text file of its own; a picture is only ever copied in, listed, read and
// moved to the desktop's trash. Nothing else of the data folder is touched.
#include "store/calendar/DateKey.h"
#include "store/diary/DataFolder.h"
#include "store/diary/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace quilmo {

// The name of the pictures' folder in the data folder, "写真", as the bytes
// the file system holds (UTF-8).
inline constexpr char kPicturesFolderName[] = "\xE5\x86\x99\xE7\x9C\x9F";
// The largest picture the program adds or backs up: 256 MB.
inline constexpr qint64 kMaxPictureBytes = qint64(256) * 1024 * 1024;

// "<data folder>/写真".
QString picturesFolder(const DataFolder &folder);
// "<data folder>/写真/20246d5" for 5 June 2024: the folder of the day that
// owns the stem (stemOwner).
QString dayPicturesFolder(const DataFolder &folder, const Day &day);
// The path of a picture relative to the data folder, "写真/20246d5/a.jpg", as
// the export names it.
QString pictureRelativePath(const Day &day, const QString &name);

// One picture of a day as the listing finds it.
struct Picture {
    QString name; // the file name in the day's folder
    QString path; // the whole path
    qint64 size = 0;
    QDateTime modified; // the file's modification time
    QDateTime taken; // Exif DateTimeOriginal, else the modification time
    bool takenFromExif = false;
};

// The pictures of a day in their order: by the time taken, then by name.
// Hidden files (a copy still being written) are not listed, nor anything but
// regular files. Exif is read from each picture's beginning only.
QList<Picture> listPictures(const DataFolder &folder, const Day &day);
// The number of pictures of a day, without reading them.
int pictureCount(const DataFolder &folder, const Day &day);
// The days that hold at least one picture, as the stems of their folders
// ("20246d5"); a folder whose name is no day's stem is left out (and alone).
QSet<QString> daysWithPictures(const DataFolder &folder);

// The formats a picture may have, as Qt's readers name them, and as the user
// reads them ("JPEG、PNG、WebP、GIF、BMP").
QList<QByteArray> pictureFormats();
QString pictureFormatsText();
// The format of the picture in bytes (its beginning is enough) when it is
// one of pictureFormats(), else empty.
QByteArray pictureFormatOf(const QByteArray &head);
// The file name filter of a file dialog for pictures.
QString pictureFileFilter();

// Adds a picture to a day by copying the file at sourcePath into the day's
// folder (made when missing) under the same file name, or "name (2).jpg",
// "name (3).jpg"... when it is taken. The original is only read; the copy
// keeps its modification time. A file that is not a picture of a supported
// format, or larger than kMaxPictureBytes, is refused and nothing written.
// On success the result's path is the copy's whole path; addedName, when
// given, gets the copy's file name.
Result addPictureFile(const DataFolder &folder, const Day &day, const QString &sourcePath,
                      QString *addedName = nullptr);
// The same for a picture held in memory (a paste, an import), stored under
// fileName (made safe: no folder part, not hidden). modified, when valid,
// becomes the file's modification time.
Result addPictureData(const DataFolder &folder, const Day &day, const QString &fileName, const QByteArray &bytes,
                      QString *addedName = nullptr, const QDateTime &modified = {});

// Moves a picture to the desktop's trash, from where it can be put back as
// any file. The day's folder goes away with its last picture.
Result removePicture(const QString &picturePath, QString *pathInTrash = nullptr);

// Removes the hidden copies a crash left half-written in a day's folder
// (".quilmo-picture-…") whose status last changed before cutoff; the
// number removed. Every copy in calls it first, with an hour ago.
int removeStalePictureCopies(const QString &dayFolder, qint64 cutoff);

// A file name that is free in a folder: name itself, else "stem (2).ext",
// "stem (3).ext"...
QString freePictureName(const QString &folderPath, const QString &name);

} // namespace quilmo
