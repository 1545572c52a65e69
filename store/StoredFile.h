#pragma once
// A data file as it was read: its bytes and whether it could be read to its
// end. A window keeps it from loading to saving, so that every line whose text
// did not change is written back with the bytes it was read from (a lone LF, a
// character with two CP932 codes, an invalid byte), and so that a file that
// could not be read whole is never replaced with the part that was read.
#include "store/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quilmo {

struct StoredFile {
    QByteArray bytes;   // what was read; empty for a missing file
    bool exists = false; // a regular file stood at the path
    int readError = 0;  // errno of an open or read that failed; 0 when read whole or missing

    bool complete() const { return readError == 0; }
};

// Reads the whole file at path. A missing file, or anything but a regular file
// (a folder, a FIFO), reads as missing: empty and complete. A file that cannot
// be opened or read to its end is incomplete. Opened without blocking, so a
// FIFO cannot hang it.
StoredFile readStoredFile(const QString &path);

// Reads a file of the folder open at dirFd whole into bytes, whose room is
// kept from file to file, for reading many small files in a row. A short read
// is taken for the end of the file. False when the file cannot be opened or
// read (a FIFO cannot block it).
bool readFileAt(int dirFd, const QByteArray &name, QByteArray &bytes);

// The values of a record file of valueCount values, as every reader of the
// program reads them: each value but the last is one line (ReadLine), the last
// is the rest of the file with CR LF between its lines. Values past the end of
// the file are empty.
QStringList recordValues(const QByteArray &bytes, int valueCount);

// The bytes of a record file holding the values, each value followed by CR LF.
// With the bytes the file was read from (original), a file whose values read
// the same is written with exactly those bytes, and otherwise every line whose
// text did not change keeps its bytes and, between two such lines, the line
// break it had. Characters that cannot be written are added to bad, located by
// value and line; the bytes are then incomplete.
QByteArray composeRecordFile(const QStringList &values, const QByteArray *original, QList<BadCharacter> &bad);

} // namespace quilmo
