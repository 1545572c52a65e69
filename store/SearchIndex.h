#pragma once
// A full-text index of a diary folder, kept only as a cache: the folded text
// (foldForSearch) of every day file in an SQLite FTS5 table with the trigram
// tokenizer, in the user's cache folder, one file per data folder. It only
// narrows down which files a loose search reads: every hit is still confirmed
// against the file's bytes, and before each search the files whose identity
// (inode, size, modification and change time) differs from what the index
// recorded are read again, new files added and vanished ones dropped. Any
// failure (a damaged, locked or unwritable index) makes the search read every
// file, as it does without an index. The diary folder gains no file.
#include "store/Search.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

struct sqlite3;

namespace quilmo {

// Where the index of a folder lives: "<cache folder>/index-<hash>.sqlite",
// the hash of the folder's canonical path.
QString searchIndexPath(const QString &folder);
// Removes the folder's index (the user turned it off).
void removeSearchIndex(const QString &folder);
// Whether searches use an index (「索引を使う」, on unless the user turned it off).
bool searchIndexWanted();
void setSearchIndexWanted(bool wanted);
// Builds or brings up to date the folder's index, when it is wanted; false
// when it could not. For the start of the program, off the GUI thread.
bool updateSearchIndex(const QString &folder, const std::atomic<bool> &stop);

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
    // Brings the index up to date with the day files of the folder (all of
    // them, as listDayFiles lists them with both kinds); false when it could
    // not (then it must not be used for this search).
    bool update(const QString &folder, const QList<DayFile> &files, const std::atomic<bool> &stop);
    bool update(const QString &folder, const std::atomic<bool> &stop);
    // The files that may hold every folded word; nothing when the index
    // could not answer. Files too large to index are always among them.
    std::optional<QSet<QString>> candidates(const QStringList &foldedWords) const;

    // What the last update did (for tests and benchmarks).
    int filesRead() const { return m_filesRead; }

private:
    bool prepareSchema();

    sqlite3 *m_db = nullptr;
    int m_filesRead = 0;
};

// A loose search through the folder's index (opened at indexPath, brought up
// to date first), reading only the files the index names; the plain search
// of every file when the search is exact, indexPath is empty or the index
// fails. The hits are the same either way.
SearchSummary searchFolderIndexed(const QString &folder, const QString &indexPath, const QStringList &words,
                                  const SearchOptions &options, const std::atomic<bool> &stop,
                                  const std::function<void(const SearchHit &)> &found,
                                  const std::function<void(int done, int total)> &progress = {});

} // namespace quilmo
