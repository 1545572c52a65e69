// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace quilmo {

// How many threads work on pieces at once: one for each processor, at most
// four (the work this is for waits on the system, which more threads do not
// make faster), and none beyond one per piece.
inline qsizetype threadsForPieces(qsizetype pieces)
{
    return std::clamp<qsizetype>(std::min<qsizetype>(std::thread::hardware_concurrency(), pieces), 1, 4);
}

// Runs work(piece) for every piece in [0, pieces) on up to `threads` threads
// at once, one of them this one. Each thread takes the next piece when done
// with one, so a thread that gets less of a processor does less. After each
// of its own pieces this thread calls between(), which may hand on what the
// others have done so far. A thread that cannot be started leaves its share
// to the others.
template <typename Work, typename Between>
void inPieces(qsizetype pieces, qsizetype threads, Work &&work, Between &&between)
{
    std::atomic<qsizetype> next{0};
    const auto takePieces = [&](bool thisThread) {
        for (;;) {
            const qsizetype piece = next.fetch_add(1, std::memory_order_relaxed);
            if (piece >= pieces)
                return;
            work(piece);
            if (thisThread)
                between();
        }
    };
    std::vector<std::thread> others;
    for (qsizetype thread = 1; thread < threads; ++thread) {
        try {
            others.emplace_back(takePieces, false);
        } catch (const std::system_error &) {
            break;
        }
    }
    takePieces(true);
    for (std::thread &other : others)
        other.join();
}

} // namespace quilmo
