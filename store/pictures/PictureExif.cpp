// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/pictures/PictureExif.h"

#include <QFile>

#include <libexif/exif-data.h>

#include <memory>

namespace quilmo {

namespace {

// Picks the time taken and the orientation out of the Exif at a picture's beginning. exifOfFile
// reads a bounded head and hands it to exifOfBytes, which lets libexif parse it and then looks up
// the entries. Whatever cannot be read leaves the default of PictureExif in place, so callers see
// no error.
struct ExifDataFree {
    void operator()(ExifData *data) const { exif_data_unref(data); }
};

// "2024:06:05 10:15:00", the form Exif keeps times in.
QDateTime exifTime(ExifData *data, ExifIfd ifd, ExifTag tag)
{
    ExifEntry *entry = exif_content_get_entry(data->ifd[ifd], tag);
    // The read below takes exactly 19 characters, the length of "2024:06:05 10:15:00", so a
    // shorter entry must be refused here; a closing NUL in a 20-byte entry is left out.
    if (!entry || entry->format != EXIF_FORMAT_ASCII || entry->size < 19 || !entry->data)
        return {};
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(entry->data), 19);
    QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    return time.isValid() ? time : QDateTime();
}

} // namespace

PictureExif exifOfBytes(const QByteArray &head)
{
    PictureExif exif;
    if (head.isEmpty())
        return exif;
    const std::unique_ptr<ExifData, ExifDataFree> data(exif_data_new());
    if (!data)
        return exif;
    // Without the fixes libexif would make to what it reads: only reading.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data.get(), reinterpret_cast<const unsigned char *>(head.constData()),
                        unsigned(qMin<qsizetype>(head.size(), kExifReadBytes)));
    exif.taken = exifTime(data.get(), EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL);
    if (!exif.taken.isValid())
        exif.taken = exifTime(data.get(), EXIF_IFD_0, EXIF_TAG_DATE_TIME);
    if (ExifEntry *entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
        entry && entry->format == EXIF_FORMAT_SHORT && entry->size >= 2 && entry->data) {
        // The two bytes are in the order the Exif block itself declares: 00 06 is 6 in big-endian
        // order but 1536 in the other, which the range check would drop.
        const int value = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
        if (value >= 1 && value <= 8)
            exif.orientation = value;
    }
    return exif;
}

PictureExif exifOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray head = file.read(kExifReadBytes);
    // Only JPEGs and bare Exif blocks carry Exif libexif finds at the start.
    if (!head.startsWith("\xFF\xD8") && !head.startsWith("Exif"))
        return {};
    return exifOfBytes(head);
}

} // namespace quilmo
