// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Long work off the GUI thread, one way for every window that starts it: the
// work runs on the program's pool of long work; what it reports and its
// progress reach the window through a QFutureWatcher the window owns (resultReadyAt,
// progressValueChanged, finished), queued to the GUI thread in order, so
// nothing arrives once the window is gone. The window stops the work by
// setting the flag it is given back; the work looks at it between steps. The
// work holds copies of what it needs, never the window, so a window that goes
// away only sets the flag.
//
// The work is called as work(stop, progress) and returns its result, the
// future's one result; or, for work that has things to tell while it runs
// (search hits, log lines), as work(stop, progress, report): each report
// becomes the future's next result, and what it returns the last one.
// Many small pieces of the same work (a thumbnail each) go through
// mapAsLongWork instead.
#include "platform/ThreadPriority.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>

namespace quilmo {

// The progress of a long work, as the watcher reports it: 0 to kProgressSteps.
inline constexpr int kProgressSteps = 1000;
using StopFlag = std::shared_ptr<std::atomic<bool>>;
using WorkProgress = std::function<void(qint64 done, qint64 total)>;
template <typename Result>
using WorkReport = std::function<void(Result)>;

// The threads of the program's long work (searches, exports, backups,
// thumbnails). Not Qt's global pool: Qt paints large areas with the help of
// that pool's threads and waits for them, so long work holding all of them
// (both, on a two-core machine) held the painting of every window until the
// work ended. Its threads run at a lower priority than the windows'
// (yieldToWindows), and so do the threads the work starts.
QThreadPool *longWorkPool();

// Starts the work and lets watcher follow it; returns the flag that stops it.
template <typename Result, typename Work>
StopFlag startLongWork(QFutureWatcher<Result> &watcher, Work work)
{
    auto stop = std::make_shared<std::atomic<bool>>(false);
    watcher.setFuture(QtConcurrent::run(longWorkPool(), [stop, work = std::move(work)](QPromise<Result> &promise) {
        yieldToWindows();
        promise.setProgressRange(0, kProgressSteps);
        const WorkProgress progress = [&promise](qint64 done, qint64 total) {
            promise.setProgressValue(total > 0 ? int(done * kProgressSteps / total) : 0);
        };
        const std::atomic<bool> &stopped = *stop;
        if constexpr (std::is_invocable_v<Work &, const std::atomic<bool> &, const WorkProgress &,
                                          const WorkReport<Result> &>) {
            const WorkReport<Result> report = [&promise](Result item) { promise.addResult(std::move(item)); };
            promise.addResult(work(stopped, progress, report));
        } else {
            promise.addResult(work(stopped, progress));
        }
    }));
    return stop;
}

// Makes map(item) of every item off the GUI thread, on the program's pool of
// long work, as QtConcurrent::mapped does (thumbnails, the years' strips).
template <typename Sequence, typename Map>
auto mapAsLongWork(Sequence items, Map map)
{
    using Item = typename Sequence::value_type;
    return QtConcurrent::mapped(longWorkPool(), std::move(items), [map = std::move(map)](Item item) {
        yieldToWindows();
        return map(std::move(item));
    });
}

} // namespace quilmo
