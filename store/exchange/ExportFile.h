// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where an export's bytes go. An export never lands on one of the diary's own
// files. A file is written under a half name of its own beside the output,
// created 0600 and locked while it is written, and renamed over the output
// only once it is whole; a half that no writer holds any more (an export
// killed mid-way) is removed by the next export into that folder. Standard
// output is written as it goes.
#include "store/diary/DataFolder.h"
#include "store/diary/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace quilmo {

// Where an export goes: a file named by the bytes of its path (a name need
// not be UTF-8), or an open descriptor written as it goes (standard output).
class ExportTarget {
public:
    // The file at path, as the windows and the tests name it; not explicit:
    // a path is a target.
    ExportTarget(const QString &path);
    static ExportTarget file(const QByteArray &path);
    // The open descriptor fd, named shown in messages ("標準出力").
    static ExportTarget stream(int fd, const QString &shown);

    const QByteArray &path() const { return m_path; }
    int fd() const { return m_fd; }
    bool isStream() const { return m_fd >= 0; }
    // How messages and the summary name it.
    const QString &shown() const { return m_shown; }

private:
    ExportTarget() = default;
    QByteArray m_path;
    int m_fd = -1;
    QString m_shown;
};

// An export's half: ".quilmo-export-", 13 lower-case base-36 digits, ".part",
// whatever the output is called. Any other name, however alike, is not one.
inline constexpr char kExportHalfPrefix[] = ".quilmo-export-";
inline constexpr char kExportHalfSuffix[] = ".part";
bool isExportHalfName(QByteArrayView name);

// Which of the diary's own files a file name is, in any letter case (a
// Windows folder or a USB stick does not tell "20246D5.DIA" from
// "20246d5.dia"): a journal, a health record, the user file, a conflict copy,
// a backup archive, or a save's or an export's half; None for any other name.
Result::DiaryFileKind diaryFileKind(QByteArrayView name);

// Whether an export may be written to output (relative to the working
// directory, or absolute). DiaryFile when output, with its links followed, is
// the data folder, or names one of the diary's own files (diaryFileKind):
// such a name is refused wherever it is, since another diary's folder may be
// there. Ok otherwise; whether the file can be written is found on writing.
Result exportOutputAllowed(const DataFolder &folder, const QByteArray &output);
// The same for an open descriptor: a regular file that is one of the diary's
// files, by the name it was opened under or, for a file with more than one
// name, by being the same file as one of the data folder's.
Result exportStreamAllowed(const DataFolder &folder, int fd, const QString &shown);

// Removes the halves of exports in the folder that no writer holds: regular
// files named exactly as isExportHalfName says whose lock this call can take.
// A half an export is writing is locked and stays. Returns how many went.
int removeStaleExportHalves(const QByteArray &folder);

// Writes the target with write, which gets the open file and returns 0 or an
// errno (ECANCELED for a stop). A file: the stale halves of the output's
// folder (its links followed) are removed, a half is created there 0600 and
// locked, written, flushed and renamed over the output; an existing output
// keeps its permission bits, a new one stays 0600; on any failure the half is
// removed and an older output stays whole. A stream is written as it is.
Result writeExportTarget(const ExportTarget &target, const std::function<int(int fd)> &write);

} // namespace quilmo
