// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Record files: the journal, the health record and the user file are each a
// few values, one line each but the last, which is the rest of the file. They
// are read as values and written back so that every line whose text did not
// change keeps the bytes it was read from.
#include "store/diary/DataFolder.h"
#include "store/diary/Result.h"
#include "store/diary/StoredFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace quilmo {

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

// A file being written: WriteLine appends a value and CR LF; commit replaces the
// file on disk with everything written, in one atomic step. Until commit the
// file on disk is untouched, and a value holding a character CP932 cannot
// represent makes commit fail without touching it.
//
// The values are those of a record file: each value but the last is one line
// (an LF inside it stays an LF), the last value is the rest of the file.
// Committed over the bytes the file was read from (StoredFile), every line
// whose text did not change is written with the bytes it was read from.
class TextWriter {
public:
    // Writes the value's text unchanged, its inner line breaks kept, then CR LF.
    void WriteLine(const QString &value);

    // With the file as it was read (original), a file that changed on disk
    // since is not replaced (ChangedOnDisk) unless overwrite is set.
    Result commit(const QString &path, StoredFile *original = nullptr, bool overwrite = false) const;
    // The same for a file of the data folder by its name: nothing is written
    // when the folder's path no longer names the folder opened, nor over a
    // link out of the folder. A failure names the file by its name.
    Result commit(const DataFolder &folder, const QString &name, StoredFile *original = nullptr,
                  bool overwrite = false) const;

private:
    Result commitWith(const QString &path, StoredFile *original, bool overwrite,
                      const std::function<bool(const StoredFile &)> &changed,
                      const std::function<Result(const QByteArray &)> &replace,
                      const std::function<FileIdentity()> &identity) const;
    QStringList m_values;
};

} // namespace quilmo
