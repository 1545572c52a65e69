// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pictures for the tests, made here: images drawn with QImage and written as
// PNG or JPEG, a JPEG given an Exif block whose bytes are written by hand,
// and hostile files (a PNG that claims more pixels than any screen, a JPEG
// cut short).
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

namespace testsupport {

// A picture of four coloured quarters, red top left, blue top right, green
// bottom left, yellow bottom right, so that any turn or mirror shows.
inline QImage quarters(int width = 40, int height = 20)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, width / 2, height / 2, Qt::red);
    p.fillRect(width / 2, 0, width - width / 2, height / 2, Qt::blue);
    p.fillRect(0, height / 2, width / 2, height - height / 2, Qt::green);
    p.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, Qt::yellow);
    return image;
}

inline QByteArray encoded(const QImage &image, const char *format, int quality = 95)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

inline void put16(QByteArray &b, int v)
{
    b.append(char((v >> 8) & 0xFF));
    b.append(char(v & 0xFF));
}
inline void put32(QByteArray &b, quint32 v)
{
    put16(b, int(v >> 16));
    put16(b, int(v & 0xFFFF));
}

// A JPEG with an APP1 Exif block written byte by byte after its start marker:
// big-endian TIFF, IFD0 with Orientation (0x0112) and the pointer to the Exif
// IFD (0x8769), which holds DateTimeOriginal (0x9003), "2024:06:05 10:15:00".
inline QByteArray withExif(const QByteArray &jpeg, int orientation, const QByteArray &taken = "2024:06:05 10:15:00")
{
    QByteArray tiff("MM\x00\x2A\x00\x00\x00\x08", 8);
    put16(tiff, 2); // IFD0: two entries
    put16(tiff, 0x0112);
    put16(tiff, 3); // SHORT
    put32(tiff, 1);
    put16(tiff, orientation);
    put16(tiff, 0);
    put16(tiff, 0x8769);
    put16(tiff, 4); // LONG
    put32(tiff, 1);
    put32(tiff, 38); // the Exif IFD right after IFD0 (8 + 2 + 24 + 4)
    put32(tiff, 0); // no next IFD
    put16(tiff, 1); // Exif IFD: one entry
    put16(tiff, 0x9003);
    put16(tiff, 2); // ASCII
    put32(tiff, 20);
    put32(tiff, 56); // the text after this IFD (38 + 2 + 12 + 4)
    put32(tiff, 0);
    tiff.append(taken.left(19));
    tiff.append('\0');
    QByteArray app1("\xFF\xE1", 2);
    put16(app1, int(2 + 6 + tiff.size()));
    app1.append(QByteArray("Exif\0\0", 6));
    app1.append(tiff);
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

inline quint32 crc32Of(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

inline void pngChunk(QByteArray &png, const QByteArray &type, const QByteArray &data)
{
    put32(png, quint32(data.size()));
    png.append(type + data);
    put32(png, crc32Of(type + data));
}

// A PNG of about 1 KB whose header claims 100,000 × 100,000 pixels: a
// decompression bomb.
inline QByteArray pngBomb()
{
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    QByteArray header;
    put32(header, 100000);
    put32(header, 100000);
    header.append(QByteArray("\x08\x02\x00\x00\x00", 5));
    pngChunk(png, "IHDR", header);
    pngChunk(png, "IDAT", QByteArray("\x78\x9C", 2) + QByteArray(960, '\0'));
    pngChunk(png, "IEND", {});
    return png;
}

} // namespace testsupport
