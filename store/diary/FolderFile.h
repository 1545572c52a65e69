// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opening the files of a folder that is held open (the data folder): a name
// is opened relative to the folder's descriptor, so the bytes of the
// folder's own name never matter, and a symbolic link is followed only when
// the file it leads to lies inside the folder. A link out of the folder (to
// ~/.ssh/id_rsa, say, brought by a synced folder) is never read.
#include <QByteArray>

#include <cerrno>
#include <functional>

namespace quilmo {

// The errno of an open refused because the name is a symbolic link that
// leads out of the folder.
inline constexpr int kLinkOutOfFolder = EXDEV;

// Opens name in the folder open at dirFd (AT_FDCWD: the working directory)
// with flags. A symbolic link is followed only when the file it leads to lies
// in the folder or below it; otherwise -1 with errno kLinkOutOfFolder.
int openInFolder(int dirFd, const char *name, int flags, int mode = 0);
inline int openInFolder(int dirFd, const QByteArray &name, int flags, int mode = 0)
{
    return openInFolder(dirFd, name.constData(), flags, mode);
}

// Whether name in the folder is a symbolic link whose file lies outside the
// folder (a dangling link leads nowhere and is not).
bool leadsOutOfFolder(int dirFd, const char *name);

// One entry of a folder being listed: its name, its type as the listing
// tells it (DT_REG, DT_LNK, DT_UNKNOWN where the file system does not say),
// and the listed folder, open, to look at the entry from.
struct FolderEntry {
    const char *name;
    unsigned char type;
    int folderFd;
};
// Calls each for every entry of the folder open at dirFd, "." and ".." left
// out, in the file system's order: the one listing of a folder the program
// has. False when the folder cannot be listed, or was removed since it was
// opened.
bool forEachEntry(int dirFd, const std::function<void(const FolderEntry &)> &each);
// The same for the folder at path.
bool forEachEntry(const QByteArray &path, const std::function<void(const FolderEntry &)> &each);

// The path of what an open descriptor names now, as the system resolves it
// (every link resolved); empty when it cannot be told.
QByteArray resolvedPath(int fd);

} // namespace quilmo
