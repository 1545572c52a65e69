// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/search/Search.h"

#include "store/search/InPieces.h"
#include "store/search/Matching.h"

#include "store/diary/Cp932.h"
#include "store/diary/FolderFile.h"
#include "store/diary/StoredFile.h"

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace quilmo {
namespace {

// The bytes read and searched at a time: a file of any size is searched with
// bounded memory, and a stop is seen between two pieces.
constexpr qsizetype kPiece = qsizetype(1024) * 1024;

bool isLeadByte(uchar c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Where a piece of bytes that the file goes on after may end: after its last
// line break when there is one in its second half (CR and LF are always
// characters of their own), otherwise at the last character boundary found
// from its start. A CR is kept with the LF that may follow it.
qsizetype pieceEnd(const char *data, qsizetype size)
{
    qsizetype lastBreak = -1;
    for (qsizetype i = size - 1; i >= size / 2; --i) {
        if (data[i] == '\r' || data[i] == '\n') {
            lastBreak = i;
            break;
        }
    }
    qsizetype cut;
    if (lastBreak >= 0) {
        cut = lastBreak + 1;
    } else {
        qsizetype i = 0;
        while (i < size) {
            const qsizetype width = isLeadByte(uchar(data[i])) ? 2 : 1;
            if (i + width > size)
                break;
            i += width;
        }
        cut = i;
    }
    if (cut > 1 && data[cut - 1] == '\r')
        --cut;
    return cut;
}

enum class FileSearch { NoMatch, Match, Unreadable, Stopped };

// Searches one file of the folder a piece at a time; the hit when it holds
// every word.
FileSearch searchFile(int dirFd, const DayFile &file, const QStringList &words, const QList<PreparedWord> &prepared,
                      bool loose, const std::atomic<bool> &stop, SearchHit &hit)
{
    const int fd = openInFolder(dirFd, file.encodedName, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return FileSearch::Unreadable;
    const FdCloser closer(fd);
    // One buffer for the bytes and one for the text of every file searched
    // on this thread.
    thread_local QByteArray buffer;
    thread_local QString text;
    PieceSearch search(file, words, prepared, loose);
    if (buffer.size() < kPiece)
        buffer.resize(kPiece);
    qsizetype kept = 0; // bytes of the piece before, not yet searched
    for (;;) {
        if (stop.load(std::memory_order_relaxed))
            return FileSearch::Stopped;
        qsizetype filled = kept;
        bool end = false;
        while (filled < kPiece) {
            const long n = readSome(fd, buffer.data() + filled, size_t(kPiece - filled));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return FileSearch::Unreadable;
            filled += n;
            // A short read ends a regular file.
            if (n == 0 || filled < kPiece) {
                end = true;
                break;
            }
        }
        const qsizetype cut = end ? filled : pieceEnd(buffer.constData(), filled);
        decodeCp932Into(buffer.constData(), cut, text);
        search.feed(text, end);
        if (end || search.settled())
            break;
        kept = filled - cut;
        memmove(buffer.data(), buffer.constData() + cut, size_t(kept));
    }
    if (!search.allFound())
        return FileSearch::NoMatch;
    hit = search.hit();
    return FileSearch::Match;
}

// The files searched one after the other on one thread, and what came of
// them: handed on when done.
constexpr int kFilesPerPiece = 32;
struct FilesPiece {
    std::vector<SearchHit> hits;
    int searched = 0;
    int unreadable = 0; // vanished since the listing, or unreadable
    bool stopped = false;
    std::atomic<bool> done{false};
};

// Searches the files [from, to) of the folder open at dir into piece.
void searchPiece(int dir, const QList<DayFile> &files, int from, int to, const QStringList &words,
                 const QList<PreparedWord> &prepared, bool loose, const std::atomic<bool> &stop, FilesPiece &piece)
{
    for (int i = from; i < to; ++i) {
        SearchHit hit;
        const FileSearch searched = searchFile(dir, files.at(i), words, prepared, loose, stop, hit);
        if (searched == FileSearch::Stopped) {
            piece.stopped = true;
            break;
        }
        if (searched == FileSearch::Unreadable) {
            ++piece.unreadable;
            continue;
        }
        ++piece.searched;
        if (searched == FileSearch::Match)
            piece.hits.push_back(std::move(hit));
    }
    piece.done.store(true, std::memory_order_release);
}

} // namespace

SearchSummary searchFolder(const DataFolder &folder, const QStringList &words, const SearchOptions &options,
                           const std::atomic<bool> &stop, const std::function<void(const SearchHit &)> &found,
                           const std::function<void(int done, int total)> &progress)
{
    if (words.isEmpty())
        return {};
    bool readable = true;
    QStringList outside;
    const QList<DayFile> files = listDayFiles(folder, options, &readable, &outside);
    SearchSummary summary = searchDayFiles(folder, files, words, options, stop, found, progress);
    summary.folderUnreadable = !readable;
    summary.outsideLinks = std::move(outside);
    return summary;
}

SearchSummary searchDayFiles(const DataFolder &folder, const QList<DayFile> &files, const QStringList &words,
                             const SearchOptions &options, const std::atomic<bool> &stop,
                             const std::function<void(const SearchHit &)> &found,
                             const std::function<void(int done, int total)> &progress)
{
    SearchSummary summary;
    if (words.isEmpty())
        return summary;
    const int total = int(files.size());
    const int dir = folder.fd();
    const QList<PreparedWord> prepared = prepareWords(words, options.loose);
    // The files are searched a piece at a time on a few threads at once
    // (reading and folding a file waits for nothing but a processor); the
    // hits are handed on from this thread only, in the files' order, as soon
    // as every piece before theirs is done.
    const int pieces = (total + kFilesPerPiece - 1) / kFilesPerPiece;
    std::vector<FilesPiece> outcome(static_cast<size_t>(pieces));
    int handedOn = 0; // pieces
    bool handedStopped = false;
    const auto handOn = [&] {
        for (; handedOn < pieces && !handedStopped; ++handedOn) {
            FilesPiece &piece = outcome[size_t(handedOn)];
            if (!piece.done.load(std::memory_order_acquire))
                return;
            // A stop (found may ask for one) hands on nothing more.
            for (const SearchHit &hit : piece.hits) {
                if (stop.load(std::memory_order_relaxed)) {
                    handedStopped = true;
                    return;
                }
                ++summary.hits;
                found(hit);
            }
            piece.hits = {};
            summary.searched += piece.searched;
            summary.unreadable += piece.unreadable;
            handedStopped = piece.stopped;
            if (progress)
                progress(std::min(total, (handedOn + 1) * kFilesPerPiece), total);
        }
    };
    if (progress && total > 0)
        progress(0, total);
    inPieces(
        pieces, threadsForPieces(pieces),
        [&](qsizetype at) {
            searchPiece(dir, files, int(at) * kFilesPerPiece, std::min(total, int(at + 1) * kFilesPerPiece), words,
                        prepared, options.loose, stop, outcome[size_t(at)]);
        },
        handOn);
    handOn();
    summary.stopped = handedStopped;
    // A stop that came while the last file was read still counts.
    if (stop.load(std::memory_order_relaxed) && summary.searched + summary.unreadable < total)
        summary.stopped = true;
    if (progress)
        progress(summary.stopped ? summary.searched + summary.unreadable : total, total);
    return summary;
}

} // namespace quilmo
