// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "store/diary/DataFolder.h"
#include "store/diary/DayFiles.h"
#include "store/diary/Result.h"

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <functional>
#include <sys/types.h>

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
//
// An existing file that the user may not write (someone else's file, or one
// whose owner write bit is off) is not replaced either, though renaming over
// it would work wherever the folder is writable.
Result replaceFile(const QString &path, const QByteArray &data);

// The same with the content written by write, which gets the open temporary
// file and returns 0 or an errno. Without followLinks, a symbolic link at path
// is refused (ELOOP) instead of followed.
Result replaceFileWith(const QString &path, const std::function<int(int fd)> &write, bool followLinks = true);

// What a replace does with a symbolic link at the name.
enum class Links {
    Follow, // its target is replaced, wherever it is
    FollowInside, // its target is replaced when it lies in the folder; otherwise refused (OutsideLink)
    Refuse, // refused (ELOOP)
};
// The one replace all the others are: the file name in the folder open at
// dirFd, shown as shown in a failure.
Result replaceFileAt(int dirFd, const QByteArray &name, const QString &shown, const std::function<int(int fd)> &write,
                     Links links);

// A file of the data folder, by its name: written only while the folder's
// path still names the folder (FolderMoved otherwise); a link is followed
// only inside the folder. A failure names the file by its name.
Result replaceFileIn(const DataFolder &folder, const QString &name, const QByteArray &data);

// Whether the user may write the existing file name of the folder open at
// dirFd, whose mode is mode: a write bit in the mode, and for anyone but root
// the permission of the file itself (root may write anything, so for root the
// mode alone decides).
bool userMayWrite(int dirFd, const QByteArray &name, mode_t mode);
inline bool userMayWrite(const QByteArray &path, mode_t mode) { return userMayWrite(AT_FDCWD, path, mode); }

// Writes all of data to fd; 0, or the errno of the write that failed.
int writeFully(int fd, const char *data, qsizetype size);

// The prefix of every temporary file that replaceFile creates: a hidden name
// that no listing of data files shows. The whole name is the prefix, the name
// of the file being replaced, "." and 13 lower-case base-36 digits.
inline constexpr char kTemporaryPrefix[] = ".quilmo-save-";
// Whether the name is one a save of a data file makes: the prefix, the name
// of a data file ("YMdD.dia", "YMdD.hlt" or "User.usr", in any letter case),
// "." and the 13 digits. Any other name, however alike, is not ours.
bool isTemporaryName(const QByteArray &name);

// Removes the temporary files that saves killed mid-way (a crash, a power
// loss) left in a folder: regular files whose names are exactly such names,
// nothing else. Only files older than an hour are removed, so a save still
// running in another instance of the program is never disturbed. Returns how
// many were removed.
int removeStaleTemporaries(const DataFolder &folder);

} // namespace quilmo
