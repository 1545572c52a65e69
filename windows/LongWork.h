#pragma once
// Long work off the GUI thread, one way for the windows that start it: the
// work runs on Qt's thread pool; its progress and its result reach the window
// through a QFutureWatcher the window owns (progressValueChanged, finished),
// so nothing arrives once the window is gone. The window stops the work by
// setting the flag it is given; the work looks at it between steps.
#include <QFutureWatcher>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <functional>
#include <memory>

namespace quilmo {

// The progress of a long work, as the watcher reports it: 0 to kProgressSteps.
inline constexpr int kProgressSteps = 1000;
using StopFlag = std::shared_ptr<std::atomic<bool>>;
using WorkProgress = std::function<void(qint64 done, qint64 total)>;

// Starts work(stop, progress) and lets watcher follow it; returns the flag
// that stops it.
template <typename Result, typename Work>
StopFlag startLongWork(QFutureWatcher<Result> &watcher, Work work)
{
    auto stop = std::make_shared<std::atomic<bool>>(false);
    watcher.setFuture(QtConcurrent::run([stop, work = std::move(work)](QPromise<Result> &promise) {
        promise.setProgressRange(0, kProgressSteps);
        const WorkProgress progress = [&promise](qint64 done, qint64 total) {
            promise.setProgressValue(total > 0 ? int(done * kProgressSteps / total) : 0);
        };
        promise.addResult(work(*stop, progress));
    }));
    return stop;
}

} // namespace quilmo
