// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a picture's Exif says about it, read with libexif from the file's
// beginning only (a JPEG's APP1 segment lies within its first 64 KB; no more
// than kExifReadBytes is ever read, whatever the file's size).
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace quilmo {

inline constexpr qint64 kExifReadBytes = qint64(256) * 1024;

struct PictureExif {
    QDateTime taken; // DateTimeOriginal (else DateTime), local time; invalid when absent
    int orientation = 1; // 1 to 8 as Exif numbers them; 1 when absent or out of range
};

// The Exif of bytes that begin a picture (a JPEG, or an Exif block itself).
PictureExif exifOfBytes(const QByteArray &head);
// The Exif of the picture at path (its first kExifReadBytes).
PictureExif exifOfFile(const QString &path);

} // namespace quilmo
