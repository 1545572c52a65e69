// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/search/IndexedSearch.h"

#include "store/search/IndexCache.h"
#include "store/search/SearchIndex.h"
#include "store/diary/UserSettings.h"

#include <QSet>

#include <chrono>
#include <optional>
#include <utility>

namespace quilmo {
namespace {

// How long a search waits for the index while another search or the
// update at the start uses it, before it reads every file instead.
constexpr std::chrono::milliseconds kSearchWaits{100};

} // namespace

bool searchIndexWanted() { return userSettings().value(QStringLiteral("search/useIndex"), true).toBool(); }

void setSearchIndexWanted(bool wanted) { userSettings().setValue(QStringLiteral("search/useIndex"), wanted); }

bool updateSearchIndex(const DataFolder &folder, const std::atomic<bool> &stop)
{
    if (!searchIndexWanted())
        return false;
    const QString path = searchIndexPath(folder);
    return !path.isEmpty() && withIndex(path, folder, stop, std::chrono::hours(24), [](SearchIndex &) { return true; });
}

SearchSummary searchFolderIndexed(const DataFolder &folder, const QString &indexPath, const QStringList &words,
                                  const SearchOptions &options, const std::atomic<bool> &stop,
                                  const std::function<void(const SearchHit &)> &found,
                                  const std::function<void(int done, int total)> &progress)
{
    // The index holds folded text: it answers loose searches only.
    if (options.loose && !indexPath.isEmpty() && !words.isEmpty()) {
        QStringList folded;
        for (const QString &word : words)
            folded << foldForSearch(word);
        // The index is held only to ask it; the files it names are read after.
        QList<DayFile> files;
        QStringList outside;
        if (withIndex(indexPath, folder, stop, kSearchWaits, [&](SearchIndex &index) {
                const std::optional<QSet<QString>> names = index.candidates(folded);
                if (!names)
                    return false;
                outside = index.outsideLinks();
                for (const DayFile &file : index.files()) {
                    const bool kind = file.kind == SearchHit::Kind::Journal ? options.journals : options.health;
                    if (kind && names->contains(file.name))
                        files << file;
                }
                return true;
            })) {
            SearchSummary summary = searchDayFiles(folder, files, words, options, stop, found, progress);
            summary.outsideLinks = std::move(outside);
            return summary;
        }
        if (stop.load(std::memory_order_relaxed)) {
            SearchSummary stopped;
            stopped.stopped = true;
            return stopped;
        }
    }
    return searchFolder(folder, words, options, stop, found, progress);
}

} // namespace quilmo
