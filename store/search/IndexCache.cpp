// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/search/IndexCache.h"

#include "store/search/IndexTables.h"
#include "store/search/SearchIndex.h"
#include "store/diary/UserSettings.h"

#include <QStandardPaths>

#include <algorithm>
#include <list>
#include <memory>
#include <mutex>
#include <utility>

namespace quilmo {
namespace {

// How many indexes a program keeps open (one per data folder it searched).
constexpr size_t kOpenIndexes = 2;

// An open index, and the one thread that uses it at a time.
struct OpenIndex {
    std::timed_mutex use;
    std::unique_ptr<SearchIndex> index;
};

std::mutex openIndexesLock;
std::list<std::pair<QString, std::shared_ptr<OpenIndex>>> openIndexes; // the latest used first

std::shared_ptr<OpenIndex> openIndex(const QString &path)
{
    const std::lock_guard lock(openIndexesLock);
    const auto found = std::find_if(openIndexes.begin(), openIndexes.end(),
                                    [&path](const auto &entry) { return entry.first == path; });
    if (found != openIndexes.end()) {
        openIndexes.splice(openIndexes.begin(), openIndexes, found);
    } else {
        openIndexes.emplace_front(path, std::make_shared<OpenIndex>());
        if (openIndexes.size() > kOpenIndexes)
            openIndexes.pop_back(); // closed when its last user is done
    }
    return openIndexes.front().second;
}

} // namespace

bool withIndex(const QString &path, const DataFolder &folder, const std::atomic<bool> &stop,
               std::chrono::milliseconds wait, const std::function<bool(SearchIndex &)> &use)
{
    const std::shared_ptr<OpenIndex> open = openIndex(path);
    std::unique_lock lock(open->use, std::defer_lock);
    if (!lock.try_lock_for(wait))
        return false;
    if (!open->index) {
        auto index = std::make_unique<SearchIndex>();
        if (!index->open(path))
            return false;
        open->index = std::move(index);
    }
    if (open->index->update(folder, stop) && use(*open->index))
        return true;
    if (!stop.load(std::memory_order_relaxed))
        open->index.reset();
    return false;
}

QString searchIndexPath(const DataFolder &folder)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return {};
    return cache + QStringLiteral("/quilmo/index-") + folderKey(folder) + QStringLiteral(".sqlite");
}

void removeSearchIndex(const DataFolder &folder)
{
    const QString path = searchIndexPath(folder);
    if (path.isEmpty())
        return;
    {
        // Whoever uses it now finishes with the removed file; nobody uses it after.
        const std::lock_guard lock(openIndexesLock);
        openIndexes.remove_if([&path](const auto &entry) { return entry.first == path; });
    }
    removeIndexFiles(path);
}

void closeSearchIndexes()
{
    const std::lock_guard lock(openIndexesLock);
    openIndexes.clear();
}

} // namespace quilmo
