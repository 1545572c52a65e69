// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A data file as it was read: its bytes and whether it could be read to its
// end. A window keeps it from loading to saving, so that every line whose text
// did not change is written back with the bytes it was read from (a lone LF, a
// character with two CP932 codes, an invalid byte), and so that a file that
// could not be read whole is never replaced with the part that was read.
#include "store/diary/DataFolder.h"
#include "store/diary/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

struct stat;

namespace quilmo {

// The system call every reader of data files reads with; tests replace it to
// make a read fail part-way.
using ReadFunction = long (*)(int fd, void *buffer, unsigned long size);
void setReadFunctionForTesting(ReadFunction read);
long readSome(int fd, void *buffer, unsigned long size);

// Closes a file descriptor when it goes out of scope, so that every path
// through a reader closes what it opened.
class FdCloser {
public:
    explicit FdCloser(int fd) : m_fd(fd) {}
    ~FdCloser();
    FdCloser(const FdCloser &) = delete;
    FdCloser &operator=(const FdCloser &) = delete;

private:
    int m_fd;
};

// How much of one kind of data file the program reads. A file larger than
// maxBytes is never read whole: only its first previewBytes are read, to show
// its beginning, and it is never saved over. Every reader of that kind of
// file reads with its bound, so no file, however large, can exhaust memory.
struct FileBound {
    qint64 maxBytes;
    qint64 previewBytes;
};
// A journal: what a journal window holds and edits (a 100 MB entry of a
// million lines opens whole).
inline constexpr FileBound kJournalBound{128LL * 1024 * 1024, 1024LL * 1024};
// A record file, a health record or the user file: eight short lines, the
// last one free notes.
inline constexpr FileBound kRecordBound{1024LL * 1024, 64LL * 1024};

// What tells one version of a file from another without reading it: a file
// replaced by rename has another inode, one written in place another time.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modified = 0; // ns
    qint64 changed = 0; // ns
    bool operator==(const FileIdentity &) const = default;
};

struct StoredFile {
    QString path; // where it was read from
    QByteArray bytes; // what was read; empty for a missing file
    bool exists = false; // a regular file stood at the path
    int readError = 0; // errno of an open or read that failed; 0 when read whole or missing
    bool tooLarge = false; // larger than its bound: bytes hold only its beginning
    qint64 size = 0; // the file's size when it was read
    qint64 bound = 0; // the bound it was read with (maxBytes)
    FileIdentity identity; // of the file read, for telling whether it changed since
    bool outsideLink = false; // a symbolic link out of the data folder: not read (readError kLinkOutOfFolder)

    bool complete() const { return readError == 0 && !tooLarge; }
};

// Reads the whole file at path, or its beginning when it is larger than the
// bound. A missing file, or anything but a regular file (a folder, a FIFO),
// reads as missing: empty and complete. A file that cannot be opened or read
// to its end, or that is too large, is incomplete; a read that runs out of
// memory is a read error (ENOMEM). Opened without blocking, so a FIFO cannot
// hang it.
StoredFile readStoredFile(const QString &path, const FileBound &bound);
// The same for a file of the data folder, by its name (path: the shown
// path). A symbolic link out of the folder is not read: incomplete, with
// outsideLink set.
StoredFile readStoredFile(const DataFolder &folder, const QString &name, const FileBound &bound);

// The result of a file that was too large to hold (TooLarge), for saying so.
Result tooLargeFile(const StoredFile &file);
// Why a file as read is shown but never saved over: too large to hold
// (TooLarge), or a link out of the data folder (OutsideLink); Ok when it may
// be saved.
Result notSavable(const StoredFile &file);

// Whether the file at path is no longer the version that was read into
// stored: created since it was read as missing, or holding other bytes (a
// quick check of size, times and inode first; a file only touched is the
// same). A file removed since is not changed: saving loses nothing.
bool changedOnDisk(const QString &path, const StoredFile &stored);
bool changedOnDisk(const DataFolder &folder, const QString &name, const StoredFile &stored);
// The identity of the file at path now; an invalid one (size -1) when none.
FileIdentity identityOf(const QString &path);
FileIdentity identityOf(const DataFolder &folder, const QString &name);
// The identity of a file the system described.
FileIdentity identityFrom(const struct stat &st);

// Reads a file of the folder open at dirFd (a link only inside the folder)
// whole into bytes, whose room is
// kept from file to file, for reading many small files in a row. A short read
// is taken for the end of the file. False when the file cannot be opened or
// read (a FIFO cannot block it), or holds more than maxBytes (errno is then
// EFBIG, and no more than maxBytes + 1 bytes were read).
bool readFileAt(int dirFd, const QByteArray &name, QByteArray &bytes, qint64 maxBytes);
// The same from a file open at fd, from where it stands to its end.
bool readOpenFile(int fd, QByteArray &bytes, qint64 maxBytes);

} // namespace quilmo
