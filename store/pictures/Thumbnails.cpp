// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/pictures/Thumbnails.h"

#include "store/pictures/Pictures.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <sys/stat.h>

namespace quilmo {

namespace {

QString thumbnailFolder(ThumbnailSize size)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/thumbnails/")
        + (size == ThumbnailSize::Large ? QStringLiteral("large") : QStringLiteral("normal"));
}

// The picture's modification time in whole seconds, as Thumb::MTime keeps it;
// -1 when it is not there.
qint64 mtimeOf(const QString &path, qint64 *size = nullptr)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    if (size)
        *size = st.st_size;
    return qint64(st.st_mtim.tv_sec);
}

// Whether a JPEG's end marker is there: a truncated one decodes without an
// error, grey below the cut. A trailer some cameras write after the marker
// is allowed for.
bool jpegEnds(QFile &file)
{
    const qint64 tail = qMin<qint64>(file.size(), 64 * 1024);
    if (!file.seek(file.size() - tail))
        return false;
    return file.read(tail).contains("\xFF\xD9");
}

QSize fitted(QSize size, int box)
{
    if (size.width() <= box && size.height() <= box)
        return size;
    return size.scaled(box, box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// Opens the picture for a decode after the checks every decode wants; a
// problem, or empty text.
QString openChecked(const QString &path, QImageReader &reader)
{
    boundImageDecoding();
    QFile file(path);
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("ファイルがありません");
    // A pipe or a device put in a picture's place would never end a read.
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("ファイルではありません");
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("読めません（%1）").arg(file.errorString());
    const QByteArray format = pictureFormatOf(file.read(32));
    if (format.isEmpty())
        return QStringLiteral("写真の形式（%1）ではありません").arg(pictureFormatsText());
    if (format == "jpeg" && !jpegEnds(file))
        return QStringLiteral("途中で切れています");
    file.close();
    reader.setFileName(path);
    reader.setFormat(format);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid())
        return QStringLiteral("壊れています（%1）").arg(reader.errorString());
    if (qint64(size.width()) * size.height() > kMaxPicturePixels)
        return QStringLiteral("画素が多すぎます（%1 × %2）").arg(size.width()).arg(size.height());
    return {};
}

quint32 crc32Of(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

void append32(QByteArray &bytes, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
}

// A PNG tEXt chunk: Qt's writer compresses long texts (zTXt), which the
// readers of thumbnails (Qt's among them) do not all read back.
QByteArray textChunk(const QByteArray &key, const QByteArray &value)
{
    const QByteArray body = QByteArrayLiteral("tEXt") + key + '\0' + value;
    QByteArray chunk;
    append32(chunk, quint32(body.size() - 4));
    chunk.append(body);
    append32(chunk, crc32Of(body));
    return chunk;
}

// Writes the thumbnail as the freedesktop thumbnails are kept: a PNG named by
// the URI's MD5, the keys that tie it to the picture right after its header,
// readable by the user alone, written under a temporary name and renamed.
void storeThumbnail(const QImage &image, const QString &picturePath, qint64 mtime, qint64 size, ThumbnailSize kind,
                    QSize original)
{
    const QString folder = thumbnailFolder(kind);
    if (!QDir().mkpath(folder))
        return;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, "png").write(image) || png.size() < 33)
        return;
    const QByteArray texts = textChunk("Thumb::URI", thumbnailUri(picturePath))
        + textChunk("Thumb::MTime", QByteArray::number(mtime)) + textChunk("Thumb::Size", QByteArray::number(size))
        + textChunk("Thumb::Image::Width", QByteArray::number(original.width()))
        + textChunk("Thumb::Image::Height", QByteArray::number(original.height())) + textChunk("Software", "Quilmo");
    png.insert(33, texts); // after the signature (8) and IHDR (25)
    const QString target = thumbnailPath(picturePath, kind);
    QTemporaryFile file(target + QStringLiteral(".XXXXXX"));
    file.setAutoRemove(true);
    if (!file.open() || file.write(png) != png.size() || !file.flush())
        return;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(target).constData()) == 0)
        file.setAutoRemove(false);
}

quint32 read32(const QByteArray &bytes, qsizetype at)
{
    quint32 value = 0;
    for (qsizetype i = at; i < at + 4; ++i)
        value = (value << 8) | quint8(bytes.at(i));
    return value;
}

} // namespace

QHash<QByteArray, QByteArray> thumbnailTexts(const QString &thumbnailFile)
{
    // The texts stand before the picture's data (IDAT); a thumbnail's
    // beginning is read, never more than 64 KB.
    QHash<QByteArray, QByteArray> texts;
    QFile file(thumbnailFile);
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    const QByteArray head = file.read(qint64(64) * 1024);
    if (!head.startsWith("\x89PNG\r\n\x1A\n"))
        return texts;
    for (qsizetype at = 8; at + 12 <= head.size();) {
        const qint64 length = read32(head, at);
        const QByteArray type = head.mid(at + 4, 4);
        if (type == "IDAT" || type == "IEND" || at + 12 + length > head.size())
            break;
        if (type == "tEXt" || type == "iTXt") {
            const QByteArray body = head.mid(at + 8, length);
            const qsizetype nul = body.indexOf('\0');
            if (nul > 0 && type == "tEXt")
                texts.insert(body.left(nul), body.mid(nul + 1));
            // iTXt: key, NUL, compressed flag, method, language NUL, keyword NUL, text.
            if (nul > 0 && type == "iTXt" && nul + 2 < body.size() && body.at(nul + 1) == 0) {
                const qsizetype language = body.indexOf('\0', nul + 3);
                const qsizetype keyword = language < 0 ? -1 : body.indexOf('\0', language + 1);
                if (keyword > 0)
                    texts.insert(body.left(nul), body.mid(keyword + 1));
            }
        }
        at += 12 + length;
    }
    return texts;
}

void boundImageDecoding()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (QImageReader::allocationLimit() == 0 || QImageReader::allocationLimit() > kDecodeAllocationLimitMb)
            QImageReader::setAllocationLimit(kDecodeAllocationLimitMb);
    });
}

QByteArray thumbnailUri(const QString &path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
}

QString thumbnailPath(const QString &picturePath, ThumbnailSize size)
{
    const QByteArray md5 = QCryptographicHash::hash(thumbnailUri(picturePath), QCryptographicHash::Md5).toHex();
    return thumbnailFolder(size) + u'/' + QString::fromLatin1(md5) + QStringLiteral(".png");
}

QImage cachedThumbnail(const QString &picturePath, ThumbnailSize size)
{
    const qint64 mtime = mtimeOf(picturePath);
    if (mtime < 0)
        return {};
    const QString cached = thumbnailPath(picturePath, size);
    const QHash<QByteArray, QByteArray> texts = thumbnailTexts(cached);
    if (texts.value("Thumb::MTime") != QByteArray::number(mtime)
        || texts.value("Thumb::URI") != thumbnailUri(picturePath))
        return {};
    QImageReader reader(cached, "png");
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.width() > int(size) || stored.height() > int(size))
        return {};
    return reader.read();
}

Thumbnail thumbnailOf(const QString &picturePath, ThumbnailSize size)
{
    Thumbnail thumbnail;
    thumbnail.image = cachedThumbnail(picturePath, size);
    if (!thumbnail.image.isNull()) {
        thumbnail.fromCache = true;
        return thumbnail;
    }
    qint64 bytes = 0;
    const qint64 mtime = mtimeOf(picturePath, &bytes);
    QImageReader reader;
    thumbnail.why = openChecked(picturePath, reader);
    if (!thumbnail.why.isEmpty())
        return thumbnail;
    const QSize original = reader.size();
    reader.setScaledSize(fitted(original, int(size)));
    thumbnail.image = reader.read();
    if (thumbnail.image.isNull()) {
        thumbnail.why = QStringLiteral("壊れています（%1）").arg(reader.errorString());
        return thumbnail;
    }
    // A picture replaced while it was read is not cached under the old time.
    if (mtimeOf(picturePath) == mtime)
        storeThumbnail(thumbnail.image, picturePath, mtime, bytes, size, original);
    return thumbnail;
}

QString pictureProblem(const QString &picturePath)
{
    QImageReader reader;
    return openChecked(picturePath, reader);
}

QImage readPicture(const QString &picturePath, QString *why, qint64 maxPixels)
{
    QImageReader reader;
    QString problem = openChecked(picturePath, reader);
    QImage image;
    if (problem.isEmpty()) {
        const QSize size = reader.size();
        const qint64 pixels = qint64(size.width()) * size.height();
        if (pixels > maxPixels) {
            const double scale = std::sqrt(double(maxPixels) / double(pixels));
            reader.setScaledSize(QSize(qMax(1, int(size.width() * scale)), qMax(1, int(size.height() * scale))));
        }
        image = reader.read();
        if (image.isNull())
            problem = QStringLiteral("壊れています（%1）").arg(reader.errorString());
    }
    if (why)
        *why = problem;
    return image;
}

} // namespace quilmo
