// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every day file of a folder compared with what the search index recorded of
// it, in the steps of the first update (SearchIndex::update): the files found
// and each looked up, the records of changed and vanished files forgotten,
// the files still there kept. A file whose identity is as recorded is not
// read again.
#include "store/search/IndexTables.h"
#include "store/diary/DataFolder.h"
#include "store/diary/DayFiles.h"

#include <QList>
#include <QStringList>

#include <atomic>
#include <optional>
#include <vector>

namespace quilmo {

class FolderWatch;

class IdentityComparison {
public:
    // Compares the files of the folder open at dir. With listing, the
    // folder is listed and each file found among the records; without, the
    // names recorded are the folder's, and each is looked up.
    IdentityComparison(int dir, bool listing, const std::atomic<bool> &stop);

    // With a listing: lists the folder (its day files that are links out of
    // it in outsideLinks) while what the index recorded is read; false when
    // either could not be.
    bool listWithRecords(const IndexTables &tables, const DataFolder &folder, QStringList &outsideLinks);
    // With a listing: forgets every record at once when the index holds the
    // pairs of more dead files than it may and than the folder has files;
    // false when that failed.
    bool forgetAllWhenMostlyDead(IndexTables &tables, qint64 dead);
    // With a listing: looks up each listed file that has a record, in parts
    // at once.
    void lookUpListed();
    // Without: reads the records on one thread while the others look up the
    // files of the records read so far; false when they could not be read
    // whole.
    bool lookUpRecorded(const IndexTables &tables);

    // Forgets the record of each file changed since it was recorded, and
    // names it in toTake (with the files not recorded) to be read again; the
    // files with more than one name that are as recorded are told to the
    // watch. False when the index could not be written, or on a stop.
    bool sortOut(IndexTables &tables, FolderWatch &watch, std::vector<qsizetype> &toTake);
    // The files compared: the listed ones, or those of the names recorded.
    const QList<DayFile> &files() const { return m_listed; }
    // The file at in files() was read again and recorded.
    void taken(qsizetype at) { m_there[size_t(at)] = true; }
    // Forgets the records of the files no longer there.
    bool forgetVanished(IndexTables &tables);
    // The files still there, in the order of listDayFiles; once, at the end.
    QList<DayFile> filesThere();

private:
    // What was found of one file: the record of its name and, when it has
    // one, whether the file is still as recorded.
    struct Seen {
        qsizetype record = -1;
        bool there = false; // a regular file of a recorded name
        bool asRecorded = false; // and its identity as recorded
        bool linked = false; // and it has more than one name
    };
    void lookUp(qsizetype from, qsizetype to);

    const int m_dir;
    const bool m_listing;
    const std::atomic<bool> &m_stop;
    std::optional<IndexRecords> m_records;
    QList<DayFile> m_listed;
    DayFile *m_day = nullptr; // m_listed, written in pieces at once: no detaching
    std::vector<Seen> m_seen; // for each of m_listed
    std::vector<bool> m_stillThere; // for each record
    std::vector<bool> m_there; // for each of m_listed
};

} // namespace quilmo
