// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Watching a diary folder for the search index: the names the system told of
// since the index was last brought up to date (inotify), and the files with
// more than one name, whose writes through a name in another folder no watch
// of this one is told of.
#include "store/diary/DataFolder.h"
#include "store/diary/StoredFile.h"

#include <QByteArray>
#include <QHash>
#include <QSet>

struct stat;

namespace quilmo {

class FolderWatch {
public:
    FolderWatch() = default;
    ~FolderWatch() { stop(); }
    FolderWatch(const FolderWatch &) = delete;
    FolderWatch &operator=(const FolderWatch &) = delete;

    // Watches the open folder itself, whatever its path is now; nothing when
    // it is on a file system that would not tell of every change, or when
    // the user has no more watches.
    void start(const DataFolder &folder);
    // Forgets the told names and the linked files: every file is compared
    // next time.
    void stop();
    bool watching() const { return m_watch >= 0; }
    // Whether st is the folder watched (not another put at its path since).
    bool isFolder(const struct stat &st) const;
    // Whether what the system told since every file was last compared is
    // all that changed in the folder at that path: not when events were
    // lost, the folder is not watched, or another folder stands at the path.
    bool tellsAll(const DataFolder &folder) const
    {
        return m_watch >= 0 && !m_compareAll && folder.nativePath() == m_watchedFolder;
    }
    bool mustCompareAll() const { return m_compareAll; }
    // Every file was compared: from now on what the system tells is all that
    // changes, as long as the folder is watched.
    void compared() { m_compareAll = m_watch < 0; }
    // Another folder at the path, or events lost: every file is compared
    // next time.
    void compareAllNextTime() { m_compareAll = true; }

    // Adds the names the system told of since the last call; false when
    // events were lost, or the folder itself is gone, moved or unmounted.
    bool readEvents();
    // Tells the linked files whose identity is no longer the one recorded, or
    // that are gone, as if the system had told of them (the folder open at
    // dir). A folder without such files costs nothing here.
    void lookAtLinkedFiles(int dir);
    const QSet<QByteArray> &told() const { return m_told; }
    bool isTold(const QByteArray &name) const { return m_told.contains(name); }
    void tell(const QByteArray &name) { m_told.insert(name); }
    // Every told name was taken in.
    void clearTold() { m_told.clear(); }

    // The file of a name has more than one name, with the identity the index
    // recorded; or no longer.
    void setLinked(const QByteArray &name, const FileIdentity &recorded) { m_linked.insert(name, recorded); }
    void setUnlinked(const QByteArray &name) { m_linked.remove(name); }
    bool isLinked(const QByteArray &name) const { return m_linked.contains(name); }

private:
    // The inotify descriptor and the identity of the folder it watches.
    int m_watch = -1;
    QByteArray m_watchedFolder;
    quint64 m_folderDevice = 0;
    quint64 m_folderInode = 0;
    bool m_compareAll = true;
    // The names the system told of that are not taken in yet.
    QSet<QByteArray> m_told;
    // The files of the folder that had more than one name when last looked
    // at, with the identity the index recorded.
    QHash<QByteArray, FileIdentity> m_linked;
};

} // namespace quilmo
