#pragma once
#include "SaveResult.h"

#include <QByteArray>
#include <QString>

namespace quilmo {

// Replaces the whole content of the file at path with data, so that the file
// holds either its old content or the new one, never a mix, whatever fails:
// the data go to a hidden temporary file in the same folder, which is flushed
// to disk and renamed over the old name; then the folder is flushed too.
//
// - A symbolic link keeps pointing where it did; its target is replaced.
// - The new file keeps the old file's permission bits (and owner, where allowed).
// - An existing file whose mode has no write bit is read-only and stays as it is,
//   also for root, which the permission bits alone would not stop.
// - The temporary file never outlives the call, on success or failure.
SaveResult replaceFile(const QString &path, const QByteArray &data);

// A failure of the system call behind a save: errno and the system's text.
SaveResult systemFailure(const QString &path, int errorNumber);

// The prefix of every temporary file that replaceFile creates: a hidden name
// that no listing of data files shows.
inline constexpr char kTemporaryPrefix[] = ".quilmo-save-";

// Removes the temporary files that saves killed mid-way (a crash, a power
// loss) left in a folder. Only files older than an hour are removed, so a save
// still running in another instance of the program is never disturbed.
// Returns how many were removed.
int removeStaleTemporaries(const QString &folder);

} // namespace quilmo
