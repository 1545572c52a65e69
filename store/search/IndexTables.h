// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The search index's file: its SQLite tables (the files recorded with their
// identity, the pairs of each file's folded text in an FTS5 table, the
// index's state), made and opened, read, and written in one transaction for
// a whole update.
#include "store/diary/DayFiles.h"
#include "store/diary/StoredFile.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace quilmo {

// What the index recorded of the folder: its files, found by their names as
// the file system has them when asked to.
struct IndexRecords {
    struct File {
        qint64 id = 0;
        QByteArray encodedName;
        FileIdentity identity;
    };
    std::vector<File> files;
    QHash<QByteArray, qsizetype> byName; // in files
};

// The number of files forgotten since the index was last emptied, and the
// folder's identity when the names recorded were the folder's.
struct IndexState {
    qint64 dead = 0;
    std::optional<FileIdentity> folder;
};

// The index file and the files SQLite keeps beside it, removed.
void removeIndexFiles(const QString &path);

class IndexTables {
public:
    IndexTables();
    ~IndexTables();
    IndexTables(const IndexTables &) = delete;
    IndexTables &operator=(const IndexTables &) = delete;

    // Opens the index at path, making it (mode 0600, its folder 0700) when it
    // is not there; a file that is not a usable index is replaced once.
    // False when it cannot be used at all.
    bool open(const QString &path);

    std::optional<IndexState> readState() const;
    std::optional<qint64> recordCount() const;
    // Every record, found by name too.
    std::optional<IndexRecords> readRecordsByName() const;
    // Adds every record to records; with ready, each record added is told
    // there (for other threads to read at once), and records never grow
    // past the room they had.
    bool readRecordsInto(IndexRecords &records, std::atomic<qsizetype> *ready) const;
    // The record of a name: its id, or 0 when there is none; false when the
    // index could not say.
    bool findFile(const QByteArray &encodedName, qint64 &id);
    // The other names recorded for the file of inode (a name of this folder
    // given to a file that had one here already), added to names.
    bool otherNamesOf(quint64 inode, const QByteArray &encodedName, QList<QByteArray> &names) const;
    // The files that may hold every folded word; nothing when the index
    // could not answer. Files too large to index are always among them.
    std::optional<QSet<QString>> candidates(const QStringList &foldedWords) const;

    // The transaction of an update, begun at its first change: another
    // program sees the index as it was or as it is, and a stopped update
    // leaves it as it was. An index that is up to date is only read.
    bool beginWriting();
    // Commits when ok, rolls back otherwise; true when committed (or when
    // nothing was written and ok).
    bool finishWriting(bool ok);
    // Records a file: its identity and, when indexed, the terms of its text
    // (indexTermsOf).
    bool add(const DayFile &file, const FileIdentity &identity, bool indexed, const QByteArray &terms);
    bool forget(qint64 id);
    // Forgets every file and every pair at once.
    bool forgetAll();
    bool writeFolder(const std::optional<FileIdentity> &folder);

private:
    struct Prepared;
    bool prepareSchema();

    sqlite3 *m_db = nullptr;
    std::unique_ptr<Prepared> m_prepared;
    bool m_writing = false;
    qint64 m_forgotten = 0; // in the transaction begun, not counted as dead yet
};

} // namespace quilmo
