// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/search/IndexTables.h"

#include "store/search/IndexStatement.h"
#include "store/search/IndexTerms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace quilmo {
namespace {

// The index's own format; another value is rebuilt from nothing.
constexpr int kIndexVersion = 5;
// How long a search waits for another program writing the same index.
constexpr int kBusyMs = 200;

} // namespace

// What every update uses, prepared once for the open index.
struct IndexTables::Prepared {
    explicit Prepared(sqlite3 *db)
        : addFile(db,
                  "INSERT INTO files(name, encoded, inode, size, modified, changed, indexed) VALUES(?,?,?,?,?,?,?)"),
          addPairs(db, "INSERT INTO pairs(rowid, text) VALUES(?, ?)"), removeFile(db, "DELETE FROM files WHERE id = ?"),
          countDead(db, "UPDATE state SET dead = dead + ?"), findFile(db, "SELECT id FROM files WHERE encoded = ?"),
          setFolder(db, "UPDATE state SET folder_inode = ?, folder_size = ?, folder_modified = ?, folder_changed = ?")
    {}
    bool ok() const
    {
        return addFile.ok() && addPairs.ok() && removeFile.ok() && countDead.ok() && findFile.ok() && setFolder.ok();
    }

    IndexStatement addFile;
    IndexStatement addPairs;
    IndexStatement removeFile;
    IndexStatement countDead;
    IndexStatement findFile;
    IndexStatement setFolder;
};

void removeIndexFiles(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

IndexTables::IndexTables() = default;

IndexTables::~IndexTables()
{
    m_prepared.reset();
    sqlite3_close(m_db);
}

bool IndexTables::open(const QString &path)
{
    if (path.isEmpty())
        return false;
    // The index holds diary text: a private folder and a private file. The
    // folder is made private when it is made; a folder that is there is
    // never changed (it may be anybody's).
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(QFileInfo(folder).absolutePath());
    const QByteArray nativeFolder = QFile::encodeName(folder);
    if (::mkdir(nativeFolder.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::stat(nativeFolder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    const QByteArray nativePath = QFile::encodeName(path);
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Made with no permission for others before SQLite writes anything.
        const int fd = ::open(nativePath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        ::fchmod(fd, 0600);
        ::close(fd);
        if (sqlite3_open_v2(nativePath.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
                == SQLITE_OK
            && registerIndexTokenizer(m_db) && prepareSchema()) {
            m_prepared = std::make_unique<Prepared>(m_db);
            if (m_prepared->ok())
                return true;
            m_prepared.reset();
        }
        // Not an index, or a damaged one: it is only a cache, made again once.
        sqlite3_close(m_db);
        m_db = nullptr;
        removeIndexFiles(path);
    }
    return false;
}

bool IndexTables::prepareSchema()
{
    sqlite3_busy_timeout(m_db, kBusyMs);
    if (!execute(m_db, "PRAGMA journal_mode=WAL") || !execute(m_db, "PRAGMA synchronous=NORMAL"))
        return false;
    int version = -1;
    {
        IndexStatement get(m_db, "PRAGMA user_version");
        if (!get.ok() || get.step() != SQLITE_ROW)
            return false;
        version = int(get.integer(0));
    }
    if (version == kIndexVersion) {
        // Every table is there (a damaged page shows later, as a failed step).
        const IndexStatement files(m_db, "SELECT id FROM files LIMIT 1");
        const IndexStatement pairs(m_db, "SELECT rowid FROM pairs LIMIT 1");
        const IndexStatement state(
            m_db, "SELECT dead, folder_inode, folder_size, folder_modified, folder_changed FROM state");
        return files.ok() && pairs.ok() && state.ok();
    }
    return execute(m_db, "BEGIN IMMEDIATE") && execute(m_db, "DROP TABLE IF EXISTS files")
        && execute(m_db, "DROP TABLE IF EXISTS docs") && execute(m_db, "DROP TABLE IF EXISTS pairs")
        && execute(m_db, "DROP TABLE IF EXISTS state")
        && execute(m_db,
                   "CREATE TABLE files(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
                   "encoded BLOB UNIQUE NOT NULL, inode INTEGER, size INTEGER, modified INTEGER, changed INTEGER, "
                   "indexed INTEGER)")
        // The files a search always reads, found without reading every record.
        && execute(m_db, "CREATE INDEX unindexed ON files(indexed) WHERE indexed = 0")
        && execute(m_db,
                   "CREATE VIRTUAL TABLE pairs USING fts5(text, content='', columnsize=0, detail=none, "
                   "tokenize='quilmo_pairs')")
        && execute(m_db,
                   "CREATE TABLE state(dead INTEGER NOT NULL, folder_inode INTEGER, folder_size INTEGER, "
                   "folder_modified INTEGER, folder_changed INTEGER)")
        && execute(m_db, "INSERT INTO state(dead) VALUES(0)")
        && execute(m_db, QStringLiteral("PRAGMA user_version=%1").arg(kIndexVersion).toLatin1().constData())
        && execute(m_db, "COMMIT");
}

std::optional<IndexState> IndexTables::readState() const
{
    IndexStatement get(m_db, "SELECT dead, folder_inode, folder_size, folder_modified, folder_changed FROM state");
    if (!get.ok() || get.step() != SQLITE_ROW)
        return std::nullopt;
    IndexState state;
    state.dead = get.integer(0);
    if (!get.isNull(1) && !get.isNull(2) && !get.isNull(3) && !get.isNull(4)) {
        FileIdentity folder;
        folder.inode = quint64(get.integer(1));
        folder.size = get.integer(2);
        folder.modified = get.integer(3);
        folder.changed = get.integer(4);
        state.folder = folder;
    }
    return state;
}

std::optional<qint64> IndexTables::recordCount() const
{
    IndexStatement count(m_db, "SELECT count(*) FROM files");
    if (!count.ok() || count.step() != SQLITE_ROW)
        return std::nullopt;
    return std::max<qint64>(count.integer(0), 0);
}

std::optional<IndexRecords> IndexTables::readRecordsByName() const
{
    IndexRecords records;
    // Room for every record at once: a vector grown as it fills would
    // allocate and touch about twice the memory.
    if (const std::optional<qint64> count = recordCount())
        records.files.reserve(size_t(*count));
    if (!readRecordsInto(records, nullptr))
        return std::nullopt;
    for (size_t i = 0; i < records.files.size(); ++i)
        records.byName.insert(records.files[i].encodedName, qsizetype(i));
    return records;
}

bool IndexTables::readRecordsInto(IndexRecords &records, std::atomic<qsizetype> *ready) const
{
    IndexStatement list(m_db, "SELECT id, encoded, inode, size, modified, changed FROM files");
    int result = SQLITE_ERROR;
    while (list.ok() && (result = list.step()) == SQLITE_ROW) {
        // Others read the records told ready as they are added: the vector
        // never grows past its room.
        if (ready && records.files.size() == records.files.capacity())
            return false;
        IndexRecords::File file;
        file.id = list.integer(0);
        file.encodedName = list.bytes(1);
        file.identity.inode = quint64(list.integer(2));
        file.identity.size = list.integer(3);
        file.identity.modified = list.integer(4);
        file.identity.changed = list.integer(5);
        records.files.push_back(std::move(file));
        if (ready && records.files.size() % 64 == 0)
            ready->store(qsizetype(records.files.size()), std::memory_order_release);
    }
    if (ready)
        ready->store(qsizetype(records.files.size()), std::memory_order_release);
    return result == SQLITE_DONE;
}

bool IndexTables::findFile(const QByteArray &encodedName, qint64 &id)
{
    IndexStatement &find = m_prepared->findFile;
    find.bindBytes(1, encodedName);
    const int found = find.step();
    id = found == SQLITE_ROW ? find.integer(0) : 0;
    find.reset();
    return found == SQLITE_ROW || found == SQLITE_DONE;
}

bool IndexTables::otherNamesOf(quint64 inode, const QByteArray &encodedName, QList<QByteArray> &names) const
{
    IndexStatement find(m_db, "SELECT encoded FROM files WHERE inode = ? AND encoded <> ?");
    if (!find.ok())
        return false;
    find.bind(1, qint64(inode));
    find.bindBytes(2, encodedName);
    int result;
    while ((result = find.step()) == SQLITE_ROW)
        names << find.bytes(0);
    return result == SQLITE_DONE;
}

std::optional<QSet<QString>> IndexTables::candidates(const QStringList &foldedWords) const
{
    QStringList terms;
    for (const QString &word : foldedWords)
        addQueryTerms(word, terms);
    if (terms.isEmpty())
        return std::nullopt;
    terms.removeDuplicates();
    IndexStatement query(m_db,
                         "SELECT name FROM files WHERE id IN (SELECT rowid FROM pairs WHERE pairs MATCH ?) "
                         "UNION ALL SELECT name FROM files WHERE indexed = 0");
    if (!query.ok())
        return std::nullopt;
    query.bind(1, terms.join(QStringLiteral(" AND ")));
    QSet<QString> names;
    int result;
    while ((result = query.step()) == SQLITE_ROW)
        names.insert(query.text(0));
    if (result != SQLITE_DONE)
        return std::nullopt;
    return names;
}

bool IndexTables::beginWriting()
{
    if (!m_writing)
        m_writing = execute(m_db, "BEGIN IMMEDIATE");
    return m_writing;
}

bool IndexTables::finishWriting(bool ok)
{
    if (!m_writing)
        return ok;
    m_writing = false;
    const qint64 forgotten = std::exchange(m_forgotten, 0);
    if (forgotten > 0 && ok) {
        m_prepared->countDead.bind(1, forgotten);
        ok = m_prepared->countDead.run();
    }
    if (ok && execute(m_db, "COMMIT"))
        return true;
    execute(m_db, "ROLLBACK");
    return false;
}

bool IndexTables::add(const DayFile &file, const FileIdentity &identity, bool indexed, const QByteArray &terms)
{
    IndexStatement &add = m_prepared->addFile;
    add.bind(1, file.name);
    add.bindBytes(2, file.encodedName);
    add.bind(3, qint64(identity.inode));
    add.bind(4, identity.size);
    add.bind(5, identity.modified);
    add.bind(6, identity.changed);
    add.bind(7, qint64(indexed ? 1 : 0));
    if (!add.run())
        return false;
    if (!indexed)
        return true;
    IndexStatement &addPairs = m_prepared->addPairs;
    addPairs.bind(1, sqlite3_last_insert_rowid(m_db));
    addPairs.bind(2, terms);
    return addPairs.run();
}

bool IndexTables::forget(qint64 id)
{
    // The file's pairs stay under its id, which no file gets again. They are
    // counted once, when the transaction ends: the count is an UPDATE, which
    // SQLite guards with a statement savepoint, and at a savepoint FTS5
    // writes out the pairs it holds in memory; one after each file taken
    // would leave a small segment per file for FTS5 to merge.
    m_prepared->removeFile.bind(1, id);
    if (!m_prepared->removeFile.run())
        return false;
    ++m_forgotten;
    return true;
}

bool IndexTables::forgetAll()
{
    return beginWriting() && execute(m_db, "INSERT INTO pairs(pairs) VALUES('delete-all')")
        && execute(m_db, "DELETE FROM files") && execute(m_db, "UPDATE state SET dead = 0");
}

bool IndexTables::writeFolder(const std::optional<FileIdentity> &folder)
{
    IndexStatement &set = m_prepared->setFolder;
    if (folder) {
        set.bind(1, qint64(folder->inode));
        set.bind(2, folder->size);
        set.bind(3, folder->modified);
        set.bind(4, folder->changed);
    } else {
        for (int at = 1; at <= 4; ++at)
            set.bindNull(at);
    }
    return beginWriting() && set.run();
}

} // namespace quilmo
