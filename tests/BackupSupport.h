// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers of the backup tests: files named by raw bytes, an archive's members
// as its central directory names them (read here, not through libzip), the
// comment an archive of a given data folder carries, and unzip.
#include <QByteArray>
#include <QDir>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace backupsupport {

// Writes bytes to the file at a path given as bytes (a name that is not UTF-8).
inline bool writeRaw(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return written;
}

inline QByteArray readRaw(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    QByteArray bytes;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

// A member as the archive's central directory records it.
struct ZipEntry {
    QByteArray name;
    bool utf8 = false; // general purpose flag bit 11
    bool encrypted = false; // general purpose flag bit 0
    quint32 mode = 0; // the Unix mode in the external attributes
    quint32 localAt = 0; // where its local header begins
};

inline quint32 little(const QByteArray &bytes, qsizetype at, int width)
{
    quint32 value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | uchar(bytes.at(at + i));
    return value;
}

// The central directory of a small archive (no zip64), and its comment.
inline QList<ZipEntry> zipEntries(const QByteArray &archive, QByteArray *comment = nullptr)
{
    QList<ZipEntry> entries;
    const qsizetype end = archive.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0)
        return entries;
    if (comment)
        *comment = archive.mid(end + 22, little(archive, end + 20, 2));
    const quint32 count = little(archive, end + 10, 2);
    qsizetype at = little(archive, end + 16, 4);
    for (quint32 i = 0; i < count && archive.mid(at, 4) == QByteArray("PK\x01\x02", 4); ++i) {
        ZipEntry entry;
        entry.utf8 = (little(archive, at + 8, 2) & 0x0800) != 0;
        entry.encrypted = (little(archive, at + 8, 2) & 0x0001) != 0;
        entry.localAt = little(archive, at + 42, 4);
        const quint32 nameLength = little(archive, at + 28, 2);
        entry.mode = little(archive, at + 38, 4) >> 16;
        entry.name = archive.mid(at + 46, nameLength);
        entries << entry;
        at += 46 + nameLength + little(archive, at + 30, 2) + little(archive, at + 32, 2);
    }
    return entries;
}

inline QList<QByteArray> zipNames(const QByteArray &archive)
{
    QList<QByteArray> names;
    for (const ZipEntry &entry : zipEntries(archive))
        names << entry.name;
    return names;
}

// The comment of an archive of the data folder with this key made at when
// (counter as its name says), as the program writes it.
inline QByteArray stampFor(const QString &key, const QString &isoTime, int counter = 1)
{
    return "quilmo-backup folder=" + key.toLatin1() + " time=" + isoTime.toLatin1()
        + " counter=" + QByteArray::number(counter);
}

// An archive without members holding only its end record and a comment.
inline QByteArray emptyArchive(const QByteArray &comment)
{
    QByteArray bytes("PK\x05\x06", 4);
    bytes += QByteArray(16, '\0');
    bytes += char(comment.size() & 0xFF);
    bytes += char(comment.size() >> 8);
    return bytes + comment;
}

// Where a member's packed bytes begin in a small archive.
inline qsizetype memberDataAt(const QByteArray &archive, const ZipEntry &entry)
{
    const qsizetype at = entry.localAt;
    return at + 30 + little(archive, at + 26, 2) + little(archive, at + 28, 2);
}

inline quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= uchar(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A zip archive of stored members under any names, written here byte by
// byte: names no backup gives ("../x.dia", "/etc/x"), for the restore to refuse.
inline QByteArray storedZip(const QList<QPair<QByteArray, QByteArray>> &members, const QByteArray &comment = {})
{
    const auto le = [](quint32 value, int width) {
        QByteArray bytes;
        for (int i = 0; i < width; ++i)
            bytes += char((value >> (8 * i)) & 0xFF);
        return bytes;
    };
    QByteArray local, central;
    for (const auto &[name, data] : members) {
        const quint32 at = quint32(local.size());
        const QByteArray common = le(20, 2) + le(0, 2) + le(0, 2) + le(0, 2) + le(0x21, 2) + le(crc32(data), 4)
            + le(quint32(data.size()), 4) + le(quint32(data.size()), 4) + le(quint32(name.size()), 2) + le(0, 2);
        local += QByteArray("PK\x03\x04", 4) + common + name + data;
        central += QByteArray("PK\x01\x02", 4) + le(0x0314, 2) + common + le(0, 2) + le(0, 2) + le(0, 2)
            + le(0100644u << 16, 4) + le(at, 4) + name;
    }
    return local + central + QByteArray("PK\x05\x06", 4) + le(0, 2) + le(0, 2) + le(quint32(members.size()), 2)
        + le(quint32(members.size()), 2) + le(quint32(central.size()), 4) + le(quint32(local.size()), 4)
        + le(quint32(comment.size()), 2) + comment;
}

inline QString unzipProgram() { return QStandardPaths::findExecutable("unzip"); }

// Every file under the folder, by the bytes of its name relative to it
// (read with readdir, so nothing decodes them), sorted.
inline void collectFiles(const QByteArray &folder, const QByteArray &prefix, QList<QByteArray> &files)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st;
        if (::lstat((folder + '/' + name).constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            collectFiles(folder + '/' + name, prefix + name + '/', files);
        else
            files << prefix + name;
    }
    ::closedir(dir);
}

inline QList<QByteArray> filesUnder(const QString &folder)
{
    QList<QByteArray> files;
    collectFiles(QFile::encodeName(folder), {}, files);
    std::sort(files.begin(), files.end());
    return files;
}

// Removes everything under the folder by the bytes of its names, which Qt
// cannot spell when they are not UTF-8 (QTemporaryDir then leaves them).
inline void emptyFolder(const QByteArray &folder)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = folder + '/' + name;
        struct stat st;
        if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            emptyFolder(path);
            ::rmdir(path.constData());
        } else {
            ::unlink(path.constData());
        }
    }
    ::closedir(dir);
}

// Empties the folders when it goes out of scope, however the test ends.
class EmptiedAtEnd {
public:
    explicit EmptiedAtEnd(QStringList folders) : m_folders(std::move(folders)) {}
    ~EmptiedAtEnd()
    {
        for (const QString &folder : m_folders)
            emptyFolder(QFile::encodeName(folder));
    }
    EmptiedAtEnd(const EmptiedAtEnd &) = delete;
    EmptiedAtEnd &operator=(const EmptiedAtEnd &) = delete;

private:
    QStringList m_folders;
};

// The names of a folder, hidden ones too, sorted.
inline QStringList namesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace backupsupport
