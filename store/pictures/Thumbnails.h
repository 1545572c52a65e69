// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Thumbnails of pictures kept where and how the desktop's file managers keep
// theirs, so that the file manager and this program share them:
// "$XDG_CACHE_HOME/thumbnails/normal/<md5 of the URI>.png" (128 pixels) and
// ".../large/" (256), each a PNG holding "Thumb::URI" and "Thumb::MTime"; a
// thumbnail whose MTime is not the picture's is made again. A picture that
// cannot be read is told, with why, and never decoded in full: the decode is
// a scaled one, and its allocation is bounded.
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QString>

namespace quilmo {

enum class ThumbnailSize { Normal = 128, Large = 256 };

// The largest picture decoded, in pixels of its stored size (200
// megapixels), and Qt's allocation limit of any one decode, in MB.
inline constexpr qint64 kMaxPicturePixels = qint64(200) * 1000 * 1000;
inline constexpr int kDecodeAllocationLimitMb = 1024;

// The file URI of a path as the thumbnails are keyed ("file:///a/b%20c.jpg").
QByteArray thumbnailUri(const QString &path);
// Where the thumbnail of a picture is kept.
QString thumbnailPath(const QString &picturePath, ThumbnailSize size);

// A thumbnail, or why there is none.
struct Thumbnail {
    QImage image; // null when the picture could not be read
    QString why; // the reason, for the picture's mark
    bool fromCache = false;
};

// The texts of a thumbnail's PNG ("Thumb::URI" and the rest), read from
// its chunks: Qt's reader takes "::" in a key for its own separator.
QHash<QByteArray, QByteArray> thumbnailTexts(const QString &thumbnailFile);

// The cached thumbnail of a picture when it is there and current (its URI
// and MTime those of the picture), else a null image. Reads only the cache.
QImage cachedThumbnail(const QString &picturePath, ThumbnailSize size);
// The thumbnail of a picture: the cached one when current, else one made by
// a scaled decode, upright (Exif orientation), and written to the cache.
// Safe to call from any thread.
Thumbnail thumbnailOf(const QString &picturePath, ThumbnailSize size);

// Why a picture cannot be shown, or empty text when it can: not there,
// unreadable, not a picture of a supported format, damaged, or larger in
// pixels than kMaxPicturePixels. Reads its header only.
QString pictureProblem(const QString &picturePath);
// The picture decoded whole, upright, at most maxPixels (scaled down when
// larger); a null image and why when it cannot be.
QImage readPicture(const QString &picturePath, QString *why, qint64 maxPixels = kMaxPicturePixels);

// Sets Qt's allocation limit of image decodes (kDecodeAllocationLimitMb)
// when it is larger; called before every decode.
void boundImageDecoding();

} // namespace quilmo
