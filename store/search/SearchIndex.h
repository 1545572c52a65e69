// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A full-text index of a diary folder, kept only as a cache: which pairs of
// neighbouring characters the folded text (foldForSearch) of every day file
// holds, each pair as its first character and a bucket of the second, in an
// SQLite FTS5 table (no text, only the files of each term), in the user's
// cache folder, one file per data folder. It only narrows down
// which files a loose search reads: every hit is still confirmed against the
// file's bytes, and before each search the files whose identity (inode, size,
// modification and change time) differs from what the index recorded, or
// that the system said changed, are read again, new files added and vanished
// ones dropped. Any failure (a damaged, locked or unwritable index) makes the
// search read every file, as it does without an index. The diary folder
// gains no file.
//
// Declared here: the class, where a folder's index lives and the indexes kept
// open; the search through the index and the update at the start of the
// program are in IndexedSearch.h, which this includes for those who use
// both. The parts of the index are the room's own: its statements
// (IndexStatement.h) and tables (IndexTables.h), files' identities
// (IndexIdentity.h), the files read for it (IndexReading.h), the folder's
// watch (IndexWatch.h), the first update's comparison of every file
// (IndexCompare.h) and the indexes kept open (IndexCache.h).
#include "store/search/IndexedSearch.h"
#include "store/search/Search.h"
#include "store/diary/StoredFile.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

namespace quilmo {

class FolderWatch;
class IndexTables;
struct IndexedText;

// Where the index of a folder lives: "<cache folder>/index-<hash>.sqlite",
// the hash of the folder's canonical path.
QString searchIndexPath(const DataFolder &folder);
// Removes the folder's index (the user turned it off); a search or update
// using it is not waited for.
void removeSearchIndex(const DataFolder &folder);
// Whether the folder open at dir is on a file system whose changes made
// elsewhere the system would not tell (a network file system, FUSE): such a
// folder is not watched, and each update compares every file. Tests replace
// the check to treat a local folder so; nullptr restores the system's.
using RemoteFolderCheck = bool (*)(int dir);
void setRemoteFolderCheckForTesting(RemoteFolderCheck check);
// Closes the indexes kept open from search to search, as the end of the
// program does: the next search compares every file with its index again.
void closeSearchIndexes();

class SearchIndex {
public:
    SearchIndex();
    ~SearchIndex();
    SearchIndex(const SearchIndex &) = delete;
    SearchIndex &operator=(const SearchIndex &) = delete;

    // Opens the index at path, making it (mode 0600, its folder 0700) when it
    // is not there; a file that is not a usable index is replaced once.
    // False when it cannot be used at all.
    bool open(const QString &path);
    // Brings the index up to date with the day files of the folder (every
    // kind, conflict copies too); false when it could not or was stopped (then
    // it must not be used for this search; what was not taken in is taken in
    // by the next update). The first update compares every file with what the
    // index recorded and from then on watches the folder: later updates read
    // only what the system said changed, as long as it can say so (a local
    // file system, no lost events, the same folder at the path), and the
    // files with more than one name whose identity changed (a write through
    // a name in another folder is told to no watch of this one). The first
    // update lists the folder only when the folder itself changed since the
    // index recorded it (a name added, removed or renamed changes it);
    // otherwise the names recorded are the folder's, and each is looked up.
    bool update(const DataFolder &folder, const std::atomic<bool> &stop);
    // The day files of the folder as the last update found them, in the
    // order listDayFiles gives.
    const QList<DayFile> &files() const { return m_files; }
    // The day files that are links out of the folder, as the folder was last
    // listed: never read.
    const QStringList &outsideLinks() const { return m_outsideLinks; }
    // The files that may hold every folded word; nothing when the index
    // could not answer. Files too large to index are always among them.
    std::optional<QSet<QString>> candidates(const QStringList &foldedWords) const;

    // What the last update did (for tests and benchmarks): files read,
    // whether it went by what the system told instead of looking at every
    // file, and whether it listed the folder.
    int filesRead() const { return m_filesRead; }
    bool lastUpdateWatched() const { return m_lastWatched; }
    bool lastUpdateListed() const { return m_lastListed; }

private:
    // The first update's work (IndexCompare.cpp) and the later ones'.
    bool compareEveryFile(const DataFolder &folder, const std::atomic<bool> &stop);
    bool takeToldChanges(const DataFolder &folder, const std::atomic<bool> &stop);
    bool takeTold(int dir, const QByteArray &name, qint64 since, QList<DayFile> &present,
                  QList<QByteArray> &otherNames);
    // Records the file as read at since.
    bool take(const DayFile &file, const IndexedText &text, qint64 since);
    bool recordFolder(const std::optional<FileIdentity> &folder);

    std::unique_ptr<IndexTables> m_tables; // none when the index is not open
    std::unique_ptr<FolderWatch> m_watch;
    QByteArray m_bytes; // room kept from file to file
    QString m_text;
    QList<DayFile> m_files;
    QStringList m_outsideLinks;
    // The folder's own identity as the index recorded it, when the names
    // recorded were the folder's then; none when not known.
    std::optional<FileIdentity> m_folderRecorded;
    int m_filesRead = 0;
    bool m_lastWatched = false;
    bool m_lastListed = false;
};

} // namespace quilmo
