// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The search indexes a program has open, kept from search to search (one
// per data folder it searched, the two used last) so that the next search
// finds its folder watched; each used by one thread at a time.
#include "store/diary/DataFolder.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>

namespace quilmo {

class SearchIndex;

// Runs use with the index at path brought up to date with the folder, when
// it is free within wait (another search's update takes a few milliseconds;
// building it takes seconds, and a search does not wait for that); false
// when it was not free, could not be opened or brought up to date, or use
// returned false. An index that failed (not one that was only stopped) is
// closed, so the next use opens it afresh.
bool withIndex(const QString &path, const DataFolder &folder, const std::atomic<bool> &stop,
               std::chrono::milliseconds wait, const std::function<bool(SearchIndex &)> &use);

} // namespace quilmo
