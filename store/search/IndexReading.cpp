// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/search/IndexReading.h"

#include "store/diary/Cp932.h"
#include "store/diary/FolderFile.h"
#include "store/search/IndexIdentity.h"
#include "store/search/IndexTerms.h"
#include "store/search/Search.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <future>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace quilmo {
namespace {

// A file larger than this is not indexed: a search always reads it.
constexpr qint64 kMaxIndexedBytes = qint64(16) * 1024 * 1024;

} // namespace

std::optional<IndexedText> readForIndex(int dir, const QByteArray &encodedName, QByteArray &bytes, QString &text)
{
    IndexedText file;
    struct stat st {};
    const int fd = openInFolder(dir, encodedName, O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == kLinkOutOfFolder)
            return std::nullopt; // never the diary's
        // There but unreadable: recorded, so that a search tries it again.
        const std::optional<FileIdentity> there = identityAt(dir, encodedName, &file.linked);
        if (!there)
            return std::nullopt;
        file.identity = *there;
        file.read = there->size <= kMaxIndexedBytes;
        return file;
    }
    const std::optional<FileIdentity> identity =
        ::fstat(fd, &st) == 0 ? recordedIdentity(st) : std::optional<FileIdentity>();
    if (identity) {
        file.identity = *identity;
        file.linked = st.st_nlink > 1;
        file.read = identity->size <= kMaxIndexedBytes;
        file.indexed = file.read && readOpenFile(fd, bytes, kMaxIndexedBytes) && bytes.size() == file.identity.size;
    }
    ::close(fd);
    if (!identity)
        return std::nullopt;
    if (file.indexed) {
        decodeCp932Into(bytes.constData(), bytes.size(), text);
        file.terms = indexTermsOf(foldForSearch(text));
    }
    return file;
}

bool readAheadForIndex(int dir, const QList<DayFile> &files, const std::vector<qsizetype> &toTake,
                       const std::atomic<bool> &stop,
                       const std::function<bool(qsizetype at, const IndexedText &text)> &take)
{
    // The files are read and folded in batches on other threads, a few
    // batches ahead (one for each processor, two at least), while this one
    // writes what was read before into the index: reading and folding take
    // longer than writing.
    constexpr size_t kBatch = 256;
    const size_t ahead = std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 4);
    const auto readBatch = [&](size_t from) {
        std::vector<std::optional<IndexedText>> texts;
        QByteArray bytes;
        QString text;
        for (size_t i = from; i < std::min(from + kBatch, toTake.size()); ++i)
            texts.push_back(readForIndex(dir, files.at(toTake[i]).encodedName, bytes, text));
        return texts;
    };
    // Read here, later, when no thread can be started.
    constexpr auto kPolicy = std::launch::async | std::launch::deferred;
    std::deque<std::future<std::vector<std::optional<IndexedText>>>> reading;
    size_t unread = 0; // the first file no batch reads yet
    const auto readAhead = [&] {
        for (; reading.size() < ahead && unread < toTake.size(); unread += kBatch)
            reading.push_back(std::async(kPolicy, readBatch, unread));
    };
    readAhead();
    for (size_t from = 0; from < toTake.size(); from += kBatch) {
        const std::vector<std::optional<IndexedText>> texts = reading.front().get();
        reading.pop_front();
        readAhead();
        for (size_t i = 0; i < texts.size(); ++i) {
            if (stop.load(std::memory_order_relaxed))
                return false; // the batches being read are waited for
            if (!texts[i])
                continue; // gone since the listing
            if (!take(toTake[from + i], *texts[i]))
                return false;
        }
    }
    return true;
}

} // namespace quilmo
