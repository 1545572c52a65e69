// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/search/IndexCompare.h"

#include "store/search/IndexIdentity.h"
#include "store/search/IndexReading.h"
#include "store/search/IndexWatch.h"
#include "store/search/InPieces.h"
#include "store/search/SearchIndex.h"

#include <algorithm>
#include <future>
#include <thread>
#include <utility>
#include <sys/stat.h>

namespace quilmo {
namespace {

// The pairs of a file that changed stay in the index under an id no file
// has any more; past this many (and as many as there are files) it is made
// again from nothing.
constexpr qint64 kMaxDeadFiles = 4096;

} // namespace

bool SearchIndex::compareEveryFile(const DataFolder &folder, const std::atomic<bool> &stop)
{
    const qint64 since = nowNs();
    // Watched from before the folder and its files are looked at, so that
    // nothing changed while every file is compared goes untold; and the
    // folder looked at before anything in it, so that a name added, removed
    // or renamed from then on shows in its identity next time.
    m_watch->start(folder);
    const int dir = folder.fd();
    if (dir < 0)
        return false;
    struct stat st {};
    const bool looked = ::fstat(dir, &st) == 0;
    if (m_watch->watching() && (!looked || !m_watch->isFolder(st)))
        m_watch->stop(); // another folder put at the path meanwhile: not the one watched
    const std::optional<FileIdentity> folderNow =
        looked ? folderIdentityOf(dir, st, since) : std::optional<FileIdentity>();
    const std::optional<IndexState> state = m_tables->readState();
    if (!state)
        return false;
    m_folderRecorded = state->folder;
    // The names recorded are the folder's when the folder is as recorded:
    // then each recorded name is looked up and nothing is listed. Otherwise
    // what the index recorded is read while the folder is listed.
    const bool listing = !folderNow || folderNow != state->folder || state->dead > kMaxDeadFiles;
    m_lastListed = listing;
    IdentityComparison comparison(dir, listing, stop);
    bool ok = true;
    if (listing) {
        if (!comparison.listWithRecords(*m_tables, folder, m_outsideLinks))
            return false;
        ok = comparison.forgetAllWhenMostlyDead(*m_tables, state->dead);
        if (ok)
            comparison.lookUpListed();
    } else if (!comparison.lookUpRecorded(*m_tables)) {
        return false;
    }
    std::vector<qsizetype> toTake;
    ok = ok && comparison.sortOut(*m_tables, *m_watch, toTake);
    ok = ok && readAheadForIndex(dir, comparison.files(), toTake, stop, [&](qsizetype at, const IndexedText &text) {
             if (!m_tables->beginWriting() || !take(comparison.files().at(at), text, since))
                 return false;
             comparison.taken(at);
             return true;
         });
    ok = ok && comparison.forgetVanished(*m_tables);
    ok = ok && recordFolder(folderNow);
    if (!m_tables->finishWriting(ok))
        return false;
    m_folderRecorded = folderNow;
    m_files = comparison.filesThere();
    m_watch->compared();
    return true;
}

IdentityComparison::IdentityComparison(int dir, bool listing, const std::atomic<bool> &stop)
    : m_dir(dir), m_listing(listing), m_stop(stop)
{}

// For each file of [from, to) the record of its name and, when it has one,
// whether the file is still as recorded. A file not recorded is looked at
// only when it is read. Without a listing, the files are the recorded ones
// that are still day files.
void IdentityComparison::lookUp(qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to && !m_stop.load(std::memory_order_relaxed); ++i) {
        Seen &file = m_seen[size_t(i)];
        if (m_listing) {
            file.record = m_records->byName.value(m_day[i].encodedName, -1);
        } else {
            file.record = i;
            if (!dayFileNamed(m_records->files[size_t(i)].encodedName, SearchOptions{}, m_day[i]))
                continue; // no longer a name the program gives a day: forgotten below
        }
        if (file.record < 0)
            continue;
        const std::optional<FileIdentity> now = identityAt(m_dir, m_day[i].encodedName, &file.linked);
        file.there = now.has_value();
        file.asRecorded = now && *now == m_records->files[size_t(file.record)].identity;
    }
}

bool IdentityComparison::listWithRecords(const IndexTables &tables, const DataFolder &folder, QStringList &outsideLinks)
{
    std::future<std::optional<IndexRecords>> recordsRead =
        std::async(std::launch::async | std::launch::deferred, [&tables] { return tables.readRecordsByName(); });
    bool readable = true;
    outsideLinks.clear();
    m_listed = listDayFiles(folder, SearchOptions{}, &readable, &outsideLinks);
    m_records = recordsRead.get();
    return readable && m_records;
}

bool IdentityComparison::forgetAllWhenMostlyDead(IndexTables &tables, qint64 dead)
{
    if (dead <= std::max<qint64>(kMaxDeadFiles, m_listed.size()))
        return true;
    const bool ok = tables.forgetAll();
    m_records = IndexRecords();
    return ok;
}

void IdentityComparison::lookUpListed()
{
    m_seen.resize(size_t(m_listed.size()));
    m_day = m_listed.data();
    inParts(m_listed.size(), [this](qsizetype from, qsizetype to) { lookUp(from, to); });
}

bool IdentityComparison::lookUpRecorded(const IndexTables &tables)
{
    const std::optional<qint64> count = tables.recordCount();
    if (!count)
        return false;
    m_records.emplace();
    m_records->files.reserve(size_t(*count));
    m_listed.resize(*count);
    m_seen.resize(size_t(*count));
    m_day = m_listed.data();
    std::atomic<qsizetype> ready{0};
    std::atomic<bool> readAll{false};
    bool readOk = false;
    inPieces(
        1 + (*count + kLookupsPerPiece - 1) / kLookupsPerPiece, threadsForPieces(*count / kLookupsPerThread),
        [&](qsizetype piece) {
            if (piece == 0) {
                readOk = tables.readRecordsInto(*m_records, &ready);
                readAll.store(true, std::memory_order_release);
                return;
            }
            const qsizetype from = (piece - 1) * kLookupsPerPiece;
            const qsizetype to = std::min(from + kLookupsPerPiece, *count);
            while (ready.load(std::memory_order_acquire) < to && !readAll.load(std::memory_order_acquire))
                std::this_thread::yield();
            lookUp(from, std::min(to, ready.load(std::memory_order_acquire)));
        },
        [] {});
    // Another program that changed the records between counting and
    // reading them makes this update fail; the next one compares again.
    return readOk && qsizetype(m_records->files.size()) == *count;
}

bool IdentityComparison::sortOut(IndexTables &tables, FolderWatch &watch, std::vector<qsizetype> &toTake)
{
    m_stillThere.resize(m_records->files.size());
    m_there.resize(size_t(m_listed.size()));
    bool ok = true;
    for (qsizetype i = 0; ok && i < m_listed.size(); ++i) {
        if (m_stop.load(std::memory_order_relaxed))
            return false;
        const Seen &file = m_seen[size_t(i)];
        if (file.record >= 0) {
            if (!file.there)
                continue; // forgotten with the vanished ones
            const IndexRecords::File &record = m_records->files[size_t(file.record)];
            m_stillThere[size_t(file.record)] = true;
            if (file.asRecorded) {
                m_there[size_t(i)] = true;
                if (file.linked)
                    watch.setLinked(m_listed.at(i).encodedName, record.identity);
                continue; // as indexed
            }
            ok = tables.beginWriting() && tables.forget(record.id);
        }
        toTake.push_back(i);
    }
    return ok;
}

bool IdentityComparison::forgetVanished(IndexTables &tables)
{
    bool ok = true;
    for (size_t r = 0; ok && r < m_records->files.size(); ++r) {
        if (!m_stillThere[r])
            ok = tables.beginWriting() && tables.forget(m_records->files[r].id);
    }
    return ok;
}

QList<DayFile> IdentityComparison::filesThere()
{
    // The files still there, kept in place: a second list of fifty years'
    // files would be megabytes more to allocate and touch.
    qsizetype kept = 0;
    DayFile *const file = m_listed.data();
    for (qsizetype i = 0; i < m_listed.size(); ++i) {
        if (!m_there[size_t(i)])
            continue;
        if (kept != i)
            file[kept] = std::move(file[i]);
        ++kept;
    }
    m_listed.resize(kept);
    // Records come in the order they were added, which is the listing's
    // order until a file changes.
    if (!m_listing && !std::is_sorted(m_listed.begin(), m_listed.end(), dayFileBefore))
        std::sort(m_listed.begin(), m_listed.end(), dayFileBefore);
    return std::move(m_listed);
}

} // namespace quilmo
