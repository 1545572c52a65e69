// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/exchange/ZipDirectory.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace quilmo {
namespace {

// Reads a zip archive's structure from an open descriptor with pread. endRecordAt finds the end
// record, going on to the zip64 one when a field is marked, and both zipCommentAt and
// zipDirectoryAt start from it. zipDirectoryAt then walks the central headers and notes where each
// member's two headers begin. setZipUtf8Flag uses those offsets to change flags in place, so the
// entry must come from the same, unchanged file. emptyZipArchive builds an end record by itself.
constexpr qsizetype kEndRecord = 22;
constexpr qsizetype kZip64Locator = 20;
constexpr qsizetype kZip64EndRecord = 56;
constexpr qsizetype kCentralHeader = 46;
constexpr quint32 kMarked32 = 0xFFFFFFFF; // "in the zip64 field"
// No directory the backup reads back is larger: tens of thousands of names.
constexpr qint64 kMaxDirectory = qint64(1) << 30;

// Zip numbers have their lowest byte first, so this starts at the highest: the bytes 34 12 (hex)
// give 0x1234. It checks no bounds; the caller must know that at + width lies within bytes.
quint64 little(const QByteArray &bytes, qsizetype at, int width)
{
    quint64 value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | uchar(bytes.at(at + i));
    return value;
}

bool signatureAt(const QByteArray &bytes, qsizetype at, char third, char fourth)
{
    return at >= 0 && at + 4 <= bytes.size() && bytes.at(at) == 'P' && bytes.at(at + 1) == 'K'
        && bytes.at(at + 2) == third && bytes.at(at + 3) == fourth;
}

bool readAt(int fd, qint64 at, qint64 length, QByteArray &bytes)
{
    bytes.resize(qsizetype(length));
    qint64 have = 0;
    while (have < length) {
        const ssize_t n = ::pread(fd, bytes.data() + have, size_t(length - have), off_t(at + have));
        if (n < 0 && errno == EINTR)
            continue;
        // The end of the file before length bytes is a failure too, but one that leaves errno
        // alone; setFlagAt allows for that.
        if (n <= 0)
            return false;
        have += n;
    }
    return true;
}

struct EndRecord {
    qint64 at = 0;
    quint64 count = 0;
    quint64 directoryAt = 0;
    quint64 directorySize = 0;
    QByteArray comment;
};

std::optional<EndRecord> endRecordAt(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < kEndRecord)
        return std::nullopt;
    // A comment's length has two bytes, so the record begins at most 22 + 65535 = 65557 bytes
    // before the end.
    const qint64 tail = std::min<qint64>(st.st_size, kEndRecord + 0xFFFF);
    QByteArray bytes;
    if (!readAt(fd, st.st_size - tail, tail, bytes))
        return std::nullopt;
    // The end record whose comment reaches exactly to the end of the file.
    qsizetype at = bytes.size() - kEndRecord;
    // In a file of 1000 bytes with a 10-byte comment the search starts at 978 and stops at 968,
    // since 968 + 22 + 10 = 1000. The length test passes over a signature that merely occurs
    // inside the comment.
    for (; at >= 0; --at)
        if (signatureAt(bytes, at, 5, 6) && at + kEndRecord + qsizetype(little(bytes, at + 20, 2)) == bytes.size())
            break;
    if (at < 0)
        return std::nullopt;
    EndRecord end;
    end.at = st.st_size - tail + at;
    end.count = little(bytes, at + 10, 2);
    end.directorySize = little(bytes, at + 12, 4);
    end.directoryAt = little(bytes, at + 16, 4);
    end.comment = bytes.mid(at + kEndRecord);
    // One marked field is enough to need the zip64 record, whose three values then replace all of
    // these.
    if (end.count != 0xFFFF && end.directorySize != kMarked32 && end.directoryAt != kMarked32)
        return end;
    // A zip64 archive: its own end record, found through the locator before.
    QByteArray locator, record;
    if (end.at < kZip64Locator || !readAt(fd, end.at - kZip64Locator, kZip64Locator, locator)
        || !signatureAt(locator, 0, 6, 7))
        return std::nullopt;
    const quint64 recordAt = little(locator, 8, 8);
    // The bound also makes the cast to qint64 fit, as end.at is a file offset.
    if (recordAt > quint64(end.at) || !readAt(fd, qint64(recordAt), kZip64EndRecord, record)
        || !signatureAt(record, 0, 6, 6))
        return std::nullopt;
    end.count = little(record, 32, 8);
    end.directorySize = little(record, 40, 8);
    end.directoryAt = little(record, 48, 8);
    return end;
}

// The zip64 field of the extra data: where it begins and how long it is.
std::optional<std::pair<qsizetype, qsizetype>> zip64Field(const QByteArray &bytes, qsizetype extraAt,
                                                          qsizetype extraLength)
{
    for (qsizetype at = extraAt; at + 4 <= extraAt + extraLength;) {
        const quint64 id = little(bytes, at, 2);
        const qsizetype length = qsizetype(little(bytes, at + 2, 2));
        // A field said to run past the extra data makes the whole of it unreadable, rather than
        // being cut short.
        if (at + 4 + length > extraAt + extraLength)
            return std::nullopt;
        if (id == 1)
            return std::make_pair(at + 4, length);
        at += 4 + length;
    }
    return std::nullopt;
}

// The size and the local header's offset of a central header marked as
// zip64 (kMarked32): from its zip64 field, in the field's order.
bool readZip64(const QByteArray &bytes, qsizetype extraAt, qsizetype extraLength, quint64 &size, quint64 compressed,
               quint64 &localAt)
{
    const auto field = zip64Field(bytes, extraAt, extraLength);
    if (!field)
        return false;
    qsizetype at = field->first;
    const qsizetype end = field->first + field->second;
    // The field holds 8 bytes for marked values only, in this order. With size and localAt marked,
    // size is in bytes 0 to 7 and localAt in 8 to 15. compressed is read into the local copy just
    // to step over it.
    for (quint64 *value : {&size, &compressed, &localAt}) {
        if (*value != kMarked32)
            continue;
        if (at + 8 > end)
            return false;
        *value = little(bytes, at, 8);
        at += 8;
    }
    return true;
}

bool setFlagAt(int fd, qint64 at, qsizetype flagsAt, char third, char fourth, bool utf8)
{
    QByteArray header;
    // The signature is checked before writing, so a wrong offset does not change two bytes of
    // something else.
    if (!readAt(fd, at, flagsAt + 2, header) || !signatureAt(header, 0, third, fourth)) {
        errno = errno ? errno : EINVAL;
        return false;
    }
    // The other flags stay as they are: 0x0001 with utf8 becomes 0x0801, written as the bytes 01
    // 08.
    quint16 flags = quint16(little(header, flagsAt, 2));
    flags = utf8 ? flags | kZipUtf8Flag : flags & ~kZipUtf8Flag;
    const char bytes[2] = {char(flags & 0xFF), char(flags >> 8)};
    return ::pwrite(fd, bytes, 2, off_t(at + flagsAt)) == 2;
}

} // namespace

std::optional<QByteArray> zipCommentAt(int fd)
{
    const std::optional<EndRecord> end = endRecordAt(fd);
    if (!end)
        return std::nullopt;
    return end->comment;
}

std::optional<QList<ZipDirectoryEntry>> zipDirectoryAt(int fd)
{
    const std::optional<EndRecord> end = endRecordAt(fd);
    // Each member takes at least 46 bytes, so a directory of 1000 bytes can list at most 21. This
    // bounds the count before reserve uses it.
    if (!end || end->directorySize > quint64(kMaxDirectory) || end->directoryAt + end->directorySize > quint64(end->at)
        || end->count > end->directorySize / kCentralHeader)
        return std::nullopt;
    QByteArray bytes;
    if (!readAt(fd, qint64(end->directoryAt), qint64(end->directorySize), bytes))
        return std::nullopt;
    QList<ZipDirectoryEntry> entries;
    entries.reserve(qsizetype(end->count));
    qsizetype at = 0;
    for (quint64 i = 0; i < end->count; ++i) {
        if (at + kCentralHeader > bytes.size() || !signatureAt(bytes, at, 1, 2))
            return std::nullopt;
        const qsizetype nameLength = qsizetype(little(bytes, at + 28, 2));
        const qsizetype extraLength = qsizetype(little(bytes, at + 30, 2));
        const qsizetype commentLength = qsizetype(little(bytes, at + 32, 2));
        // Checked before the name and the extra data are taken, since little and the zip64 reading
        // rely on them being inside bytes.
        if (at + kCentralHeader + nameLength + extraLength + commentLength > bytes.size())
            return std::nullopt;
        ZipDirectoryEntry entry;
        entry.centralAt = qint64(end->directoryAt) + at;
        entry.flags = quint16(little(bytes, at + 8, 2));
        entry.name = bytes.mid(at + kCentralHeader, nameLength);
        quint64 localAt = little(bytes, at + 42, 4);
        quint64 size = little(bytes, at + 24, 4);
        const quint64 compressed = little(bytes, at + 20, 4);
        if ((localAt == kMarked32 || size == kMarked32 || compressed == kMarked32)
            && !readZip64(bytes, at + kCentralHeader + nameLength, extraLength, size, compressed, localAt))
            return std::nullopt;
        entry.localAt = qint64(localAt);
        // Keeps a huge size from turning negative in the signed field.
        entry.size = qint64(std::min<quint64>(size, quint64(std::numeric_limits<qint64>::max())));
        entries << entry;
        at += kCentralHeader + nameLength + extraLength + commentLength;
    }
    return entries;
}

// Counts, sizes and offsets stay zero. The comment's length goes into two bytes, lowest first (300
// becomes 2C 01), so the comment may have at most 65535 bytes.
QByteArray emptyZipArchive(const QByteArray &comment)
{
    QByteArray record(kEndRecord, '\0');
    record[0] = 'P';
    record[1] = 'K';
    record[2] = 5;
    record[3] = 6;
    record[20] = char(comment.size() & 0xFF);
    record[21] = char(comment.size() >> 8);
    return record + comment;
}

bool setZipUtf8Flag(int fd, const ZipDirectoryEntry &entry, bool utf8)
{
    // Cleared so that setFlagAt can tell a system error from a short read or a wrong signature,
    // for which it puts in EINVAL.
    errno = 0;
    // The flags are at offset 6 in a local header and 8 in a central one. The central header is
    // touched only after the local one was written.
    return setFlagAt(fd, entry.localAt, 6, 3, 4, utf8) && setFlagAt(fd, entry.centralAt, 8, 1, 2, utf8);
}

} // namespace quilmo
