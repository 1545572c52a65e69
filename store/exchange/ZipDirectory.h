// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A zip archive's end record and central directory, read from the open file
// directly (zip64 too), for what libzip does not tell: an archive's comment
// without reading its whole directory (the rotation looks at many archives),
// each member's general purpose flags (whether its name is marked as UTF-8,
// whether it is locked), which the backup sets right and then checks, and
// its size, which the list of archives to restore shows; and an archive
// without members, which libzip does not write.
#include <QByteArray>
#include <QList>

#include <optional>

namespace quilmo {

// The flag of a member whose name is UTF-8.
inline constexpr quint16 kZipUtf8Flag = 0x0800;

// The flag of a member whose contents are encrypted.
inline constexpr quint16 kZipEncryptedFlag = 0x0001;

struct ZipDirectoryEntry {
    qint64 centralAt = 0; // where its central header begins
    qint64 localAt = 0; // where its local header begins
    quint16 flags = 0;
    qint64 size = 0; // of its contents, unpacked
    QByteArray name;
};

// The comment of the zip archive open at fd, from its end record alone;
// nothing when the file does not end as a zip archive does.
std::optional<QByteArray> zipCommentAt(int fd);
// The members of the archive at fd as its central directory lists them, in
// its order; nothing when it cannot be read.
std::optional<QList<ZipDirectoryEntry>> zipDirectoryAt(int fd);
// An archive without members: its end record with the comment.
QByteArray emptyZipArchive(const QByteArray &comment);
// Sets the member's UTF-8 flag, in its local and central header, as utf8
// says; false with errno when the file could not be written.
bool setZipUtf8Flag(int fd, const ZipDirectoryEntry &entry, bool utf8);

} // namespace quilmo
