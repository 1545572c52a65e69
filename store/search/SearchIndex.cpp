// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/search/SearchIndex.h"

#include "store/search/IndexIdentity.h"
#include "store/search/IndexReading.h"
#include "store/search/IndexTables.h"
#include "store/search/IndexWatch.h"

#include <algorithm>
#include <utility>
#include <sys/stat.h>

namespace quilmo {

SearchIndex::SearchIndex() : m_watch(std::make_unique<FolderWatch>()) {}

SearchIndex::~SearchIndex()
{
    m_watch.reset();
    m_tables.reset();
}

bool SearchIndex::open(const QString &path)
{
    auto tables = std::make_unique<IndexTables>();
    if (!tables->open(path))
        return false;
    m_tables = std::move(tables);
    return true;
}

bool SearchIndex::update(const DataFolder &folder, const std::atomic<bool> &stop)
{
    m_filesRead = 0;
    m_lastWatched = false;
    m_lastListed = false;
    if (!m_tables)
        return false;
    if (m_watch->tellsAll(folder)) {
        m_lastWatched = true;
        if (takeToldChanges(folder, stop))
            return true;
        m_lastWatched = false;
        if (stop.load(std::memory_order_relaxed) || !m_watch->mustCompareAll())
            return false;
    }
    return compareEveryFile(folder, stop);
}

std::optional<QSet<QString>> SearchIndex::candidates(const QStringList &foldedWords) const
{
    if (!m_tables)
        return std::nullopt;
    return m_tables->candidates(foldedWords);
}

bool SearchIndex::take(const DayFile &file, const IndexedText &text, qint64 since)
{
    FileIdentity now = text.identity;
    if (now.changed >= since - kRacyNs)
        now.changed = -1;
    if (text.linked)
        m_watch->setLinked(file.encodedName, now);
    else
        m_watch->setUnlinked(file.encodedName);
    if (text.read)
        ++m_filesRead;
    return m_tables->add(file, now, text.indexed, text.terms);
}

bool SearchIndex::recordFolder(const std::optional<FileIdentity> &folder)
{
    if (folder == m_folderRecorded)
        return true;
    return m_tables->writeFolder(folder);
}

bool SearchIndex::takeToldChanges(const DataFolder &folder, const std::atomic<bool> &stop)
{
    const qint64 since = nowNs();
    const int dir = folder.fd();
    // The folder is looked at before the events are read: a name changed
    // after this is told next time, and shows in the folder's identity.
    struct stat st {};
    if (dir < 0 || ::fstat(dir, &st) != 0 || !m_watch->isFolder(st) || !m_watch->readEvents()) {
        m_watch->compareAllNextTime(); // another folder at the path, or events lost
        return false;
    }
    const std::optional<FileIdentity> folderNow = folderIdentityOf(dir, st, since);
    m_watch->lookAtLinkedFiles(dir);
    bool ok = true;
    QList<DayFile> present;
    // Names recorded before for a file that got another name here since.
    QList<QByteArray> otherNames;
    for (const QByteArray &name : m_watch->told()) {
        if (!ok || stop.load(std::memory_order_relaxed)) {
            ok = false;
            break;
        }
        ok = takeTold(dir, name, since, present, otherNames);
    }
    // Read as if told, each once; reading one may name more.
    while (ok && !otherNames.isEmpty()) {
        for (const QByteArray &name : std::exchange(otherNames, {})) {
            if (!ok || stop.load(std::memory_order_relaxed)) {
                ok = false;
                break;
            }
            if (!m_watch->isTold(name)) {
                m_watch->tell(name);
                ok = takeTold(dir, name, since, present, otherNames);
            }
        }
    }
    ok = ok && recordFolder(folderNow);
    if (!m_tables->finishWriting(ok))
        return false; // told again next time
    m_folderRecorded = folderNow;
    m_files.removeIf([this](const DayFile &file) { return m_watch->isTold(file.encodedName); });
    for (const DayFile &file : std::as_const(present))
        m_files.insert(std::lower_bound(m_files.begin(), m_files.end(), file, dayFileBefore) - m_files.begin(), file);
    m_watch->clearTold();
    return true;
}

// Reads one name the system told of again, whatever its times say: its
// record is forgotten and the file, when it is still there, recorded anew
// (in present). False when the index could not be read or written.
bool SearchIndex::takeTold(int dir, const QByteArray &name, qint64 since, QList<DayFile> &present,
                           QList<QByteArray> &otherNames)
{
    DayFile file;
    if (!dayFileNamed(name, SearchOptions{}, file))
        return true;
    qint64 id = 0;
    if (!m_tables->findFile(file.encodedName, id))
        return false;
    if (id && (!m_tables->beginWriting() || !m_tables->forget(id)))
        return false;
    const std::optional<IndexedText> now = readForIndex(dir, name, m_bytes, m_text);
    if (!now) {
        m_watch->setUnlinked(name); // gone
        return true;
    }
    // A name just made for a file of the folder: written through it, the
    // system tells of this name only, and the file's other names are
    // looked at from now on too.
    const bool newlyLinked = now->linked && !m_watch->isLinked(name);
    present << file;
    if (!m_tables->beginWriting() || !take(file, *now, since))
        return false;
    return !newlyLinked || m_tables->otherNamesOf(now->identity.inode, name, otherNames);
}

} // namespace quilmo
