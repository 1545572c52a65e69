// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The search through a folder's index, as the program uses it: whether the
// user wants an index, the update at the start of the program, and a loose
// search that reads only the files the index names.
#include "store/search/Search.h"
#include "store/diary/DataFolder.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace quilmo {

// Whether searches use an index (「索引を使う」, on unless the user turned it off).
bool searchIndexWanted();
void setSearchIndexWanted(bool wanted);
// Builds or brings up to date the folder's index, when it is wanted; false
// when it could not. For the start of the program, off the GUI thread.
bool updateSearchIndex(const DataFolder &folder, const std::atomic<bool> &stop);

// A loose search through the folder's index (opened at indexPath and kept
// open for the next search, brought up to date first), reading only the files
// the index names; the plain search of every file when the search is exact,
// indexPath is empty or the index fails. The hits are the same either way.
SearchSummary searchFolderIndexed(const DataFolder &folder, const QString &indexPath, const QStringList &words,
                                  const SearchOptions &options, const std::atomic<bool> &stop,
                                  const std::function<void(const SearchHit &)> &found,
                                  const std::function<void(int done, int total)> &progress = {});

} // namespace quilmo
