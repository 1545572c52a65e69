#include "store/search/SearchIndex.h"

#include "store/diary/FolderFile.h"

#include "store/diary/Cp932.h"
#include "store/search/InPieces.h"
#include "store/search/IndexTerms.h"
#include "store/diary/StoredFile.h"
#include "store/diary/UserSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QStandardPaths>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <deque>
#include <ctime>
#include <future>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace quilmo {
namespace {

// The index's own format; another value is rebuilt from nothing.
constexpr int kIndexVersion = 5;
// A file larger than this is not indexed: a search always reads it.
constexpr qint64 kMaxIndexedBytes = qint64(16) * 1024 * 1024;
// How long a search waits for another program writing the same index.
constexpr int kBusyMs = 200;
// The pairs of a file that changed stay in the index under an id no file
// has any more; past this many (and as many as there are files) it is made
// again from nothing.
constexpr qint64 kMaxDeadFiles = 4096;
// A file changed this close to when it was looked at may change again within
// the same tick of the file system's clock without its times showing it: its
// identity is not trusted the next time every file is compared.
constexpr qint64 kRacyNs = qint64(2) * 1000 * 1000 * 1000;
// How long a search waits for the index while another search or the
// update at the start uses it, before it reads every file instead.
constexpr std::chrono::milliseconds kSearchWaits{100};
// How many indexes a program keeps open (one per data folder it searched).
constexpr size_t kOpenIndexes = 2;

class Statement {
public:
    Statement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            m_statement = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool ok() const { return m_statement != nullptr; }
    void bind(int at, qint64 value) { sqlite3_bind_int64(m_statement, at, value); }
    void bind(int at, const QByteArray &utf8)
    {
        sqlite3_bind_text(m_statement, at, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
    }
    void bindBytes(int at, const QByteArray &bytes)
    {
        sqlite3_bind_blob(m_statement, at, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
    }
    void bindNull(int at) { sqlite3_bind_null(m_statement, at); }
    void bind(int at, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(m_statement, at, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    int step() { return sqlite3_step(m_statement); }
    void reset()
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    bool run()
    {
        const int result = sqlite3_step(m_statement);
        reset();
        return result == SQLITE_DONE || result == SQLITE_ROW;
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    bool isNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    QByteArray bytes(int column) const
    {
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_statement, column)),
                          sqlite3_column_bytes(m_statement, column));
    }
    QString text(int column) const
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column)),
                                 sqlite3_column_bytes(m_statement, column));
    }

private:
    sqlite3_stmt *m_statement = nullptr;
};

bool execute(sqlite3 *db, const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// The index file and the files SQLite keeps beside it.
void removeIndexFiles(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

qint64 nowNs()
{
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000 * 1000 * 1000 + now.tv_nsec;
}

// A regular file's identity as the index records it (no device: it names
// files of one folder); none for anything else.
std::optional<FileIdentity> recordedIdentity(const struct stat &st)
{
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    FileIdentity identity = identityFrom(st);
    identity.device = 0;
    return identity;
}

// The identity of a regular file of the folder open at dir; none when there
// is no regular file of that name. linked, when given, tells whether the
// file has more than one name.
std::optional<FileIdentity> identityAt(int dir, const QByteArray &name, bool *linked = nullptr)
{
    struct stat st {};
    if (::fstatat(dir, name.constData(), &st, 0) != 0)
        return std::nullopt;
    if (linked)
        *linked = st.st_nlink > 1;
    return recordedIdentity(st);
}

// Files looked up by one thread at a time, and the fewest worth a thread.
constexpr qsizetype kLookupsPerPiece = 256;
constexpr qsizetype kLookupsPerThread = 1024;

// Runs work(from, to) over [0, count) in pieces on several threads at once
// (inPieces). Comparing every file of a folder of fifty years is mostly one
// system call per file, which waits for nothing but a processor.
template <typename Work>
void inParts(qsizetype count, Work &&work)
{
    inPieces((count + kLookupsPerPiece - 1) / kLookupsPerPiece, threadsForPieces(count / kLookupsPerThread),
             [&](qsizetype piece) { work(piece * kLookupsPerPiece, std::min((piece + 1) * kLookupsPerPiece, count)); },
             [] {});
}

// A folder on another machine (or behind FUSE) whose changes made elsewhere
// the system would not tell: such a folder is compared file by file.
bool remoteFileSystem(int dir)
{
    struct statfs fs {};
    if (::fstatfs(dir, &fs) != 0)
        return true;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969: // NFS
    case 0x517B: // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x65735546: // FUSE
    case 0x01021997: // 9P
    case 0x00C36400: // Ceph
    case 0x73757245: // Coda
    case 0x5346414F: // AFS
        return true;
    default:
        return false;
    }
}

RemoteFolderCheck remoteFolderCheck = &remoteFileSystem;

bool remoteFolder(int dir) { return remoteFolderCheck(dir); }

// The identity of the folder open at dir (st, looked up at since) as the
// index records it; none for a folder whose changes the system would not
// tell, or one changed so shortly before that a change within the same tick
// of the file system's clock would not show in its times.
std::optional<FileIdentity> folderIdentityOf(int dir, const struct stat &st, qint64 since)
{
    if (!S_ISDIR(st.st_mode) || remoteFolder(dir))
        return std::nullopt;
    FileIdentity identity = identityFrom(st);
    identity.device = 0;
    if (identity.changed >= since - kRacyNs)
        return std::nullopt;
    return identity;
}

} // namespace

// What the index recorded of the folder: its files, found by their names as
// the file system has them when asked to.
struct SearchIndex::Records {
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
struct SearchIndex::State {
    qint64 dead = 0;
    std::optional<FileIdentity> folder;
};

// What every update uses, prepared once for the open index.
struct SearchIndex::Prepared {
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

    Statement addFile;
    Statement addPairs;
    Statement removeFile;
    Statement countDead;
    Statement findFile;
    Statement setFolder;
    QByteArray bytes; // room kept from file to file
    QString text;
};

namespace {

// The indexes a program has open, kept from search to search so the next
// one finds the folder watched; each used by one thread at a time.
struct OpenIndex {
    std::timed_mutex use;
    std::unique_ptr<SearchIndex> index;
};

std::mutex openIndexesLock;
std::list<std::pair<QString, std::shared_ptr<OpenIndex>>> openIndexes; // the latest used first

std::shared_ptr<OpenIndex> openIndex(const QString &path)
{
    const std::lock_guard lock(openIndexesLock);
    const auto found = std::find_if(openIndexes.begin(), openIndexes.end(),
                                    [&path](const auto &entry) { return entry.first == path; });
    if (found != openIndexes.end()) {
        openIndexes.splice(openIndexes.begin(), openIndexes, found);
    } else {
        openIndexes.emplace_front(path, std::make_shared<OpenIndex>());
        if (openIndexes.size() > kOpenIndexes)
            openIndexes.pop_back(); // closed when its last user is done
    }
    return openIndexes.front().second;
}

// Runs use with the index at path brought up to date with the folder, when
// it is free within wait (another search's update takes a few milliseconds;
// building it takes seconds, and a search does not wait for that). An index
// that failed (not one that was only stopped) is closed, so the next use
// opens it afresh.
template <typename Use>
bool withIndex(const QString &path, const DataFolder &folder, const std::atomic<bool> &stop,
               std::chrono::milliseconds wait, Use &&use)
{
    const std::shared_ptr<OpenIndex> open = openIndex(path);
    std::unique_lock lock(open->use, std::defer_lock);
    if (!lock.try_lock_for(wait))
        return false;
    if (!open->index) {
        auto index = std::make_unique<SearchIndex>();
        if (!index->open(path))
            return false;
        open->index = std::move(index);
    }
    if (open->index->update(folder, stop) && use(*open->index))
        return true;
    if (!stop.load(std::memory_order_relaxed))
        open->index.reset();
    return false;
}

} // namespace

QString searchIndexPath(const DataFolder &folder)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return {};
    return cache + QStringLiteral("/quilmo/index-") + folderKey(folder) + QStringLiteral(".sqlite");
}

void removeSearchIndex(const DataFolder &folder)
{
    const QString path = searchIndexPath(folder);
    if (path.isEmpty())
        return;
    {
        // Whoever uses it now finishes with the removed file; nobody uses it after.
        const std::lock_guard lock(openIndexesLock);
        openIndexes.remove_if([&path](const auto &entry) { return entry.first == path; });
    }
    removeIndexFiles(path);
}

void setRemoteFolderCheckForTesting(RemoteFolderCheck check) { remoteFolderCheck = check ? check : &remoteFileSystem; }

void closeSearchIndexes()
{
    const std::lock_guard lock(openIndexesLock);
    openIndexes.clear();
}

bool searchIndexWanted() { return userSettings().value(QStringLiteral("search/useIndex"), true).toBool(); }

void setSearchIndexWanted(bool wanted) { userSettings().setValue(QStringLiteral("search/useIndex"), wanted); }

bool updateSearchIndex(const DataFolder &folder, const std::atomic<bool> &stop)
{
    if (!searchIndexWanted())
        return false;
    const QString path = searchIndexPath(folder);
    return !path.isEmpty() && withIndex(path, folder, stop, std::chrono::hours(24), [](SearchIndex &) { return true; });
}

SearchIndex::SearchIndex() = default;

SearchIndex::~SearchIndex()
{
    stopWatching();
    m_prepared.reset();
    sqlite3_close(m_db);
}

bool SearchIndex::open(const QString &path)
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

bool SearchIndex::prepareSchema()
{
    sqlite3_busy_timeout(m_db, kBusyMs);
    if (!execute(m_db, "PRAGMA journal_mode=WAL") || !execute(m_db, "PRAGMA synchronous=NORMAL"))
        return false;
    int version = -1;
    {
        Statement get(m_db, "PRAGMA user_version");
        if (!get.ok() || get.step() != SQLITE_ROW)
            return false;
        version = int(get.integer(0));
    }
    if (version == kIndexVersion) {
        // Every table is there (a damaged page shows later, as a failed step).
        const Statement files(m_db, "SELECT id FROM files LIMIT 1");
        const Statement pairs(m_db, "SELECT rowid FROM pairs LIMIT 1");
        const Statement state(m_db,
                              "SELECT dead, folder_inode, folder_size, folder_modified, folder_changed FROM state");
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

bool SearchIndex::update(const DataFolder &folder, const std::atomic<bool> &stop)
{
    m_filesRead = 0;
    m_lastWatched = false;
    m_lastListed = false;
    if (!m_db || !m_prepared)
        return false;
    if (m_watch >= 0 && !m_compareAll && folder.nativePath() == m_watchedFolder) {
        m_lastWatched = true;
        if (takeToldChanges(folder, stop))
            return true;
        m_lastWatched = false;
        if (stop.load(std::memory_order_relaxed) || !m_compareAll)
            return false;
    }
    return compareEveryFile(folder, stop);
}

bool SearchIndex::beginWriting()
{
    if (!m_writing)
        m_writing = execute(m_db, "BEGIN IMMEDIATE");
    return m_writing;
}

// One transaction for a whole update, begun at its first change: another
// program sees the index as it was or as it is, and a stopped update leaves
// it as it was. An index that is up to date is only read.
bool SearchIndex::finishWriting(bool ok)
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

bool SearchIndex::forget(qint64 id)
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

// A file as the index takes it: its identity, looked up on the open file
// before its bytes are read (so a change made while it is read shows as
// another identity next time), and its text. A file too large, unreadable
// now or read short is not indexed: a search reads it (and tells it
// unreadable) until it changes.
struct SearchIndex::FileText {
    FileIdentity identity;
    bool read = false; // not too large to read
    bool indexed = false; // read whole
    bool linked = false; // the file has more than one name
    QByteArray terms; // of the folded text (indexTermsOf)
};

std::optional<SearchIndex::FileText> SearchIndex::textOf(int dir, const QByteArray &encodedName, QByteArray &bytes,
                                                         QString &text)
{
    FileText file;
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

bool SearchIndex::take(const DayFile &file, const FileText &text, qint64 since)
{
    FileIdentity now = text.identity;
    if (now.changed >= since - kRacyNs)
        now.changed = -1;
    if (text.linked)
        m_linked.insert(file.encodedName, now);
    else
        m_linked.remove(file.encodedName);
    if (text.read)
        ++m_filesRead;
    Statement &add = m_prepared->addFile;
    add.bind(1, file.name);
    add.bindBytes(2, file.encodedName);
    add.bind(3, qint64(now.inode));
    add.bind(4, now.size);
    add.bind(5, now.modified);
    add.bind(6, now.changed);
    add.bind(7, qint64(text.indexed ? 1 : 0));
    if (!add.run())
        return false;
    if (!text.indexed)
        return true;
    Statement &addPairs = m_prepared->addPairs;
    addPairs.bind(1, sqlite3_last_insert_rowid(m_db));
    addPairs.bind(2, text.terms);
    return addPairs.run();
}

bool SearchIndex::takeAll(int dir, const QList<DayFile> &files, const std::vector<qsizetype> &toTake, qint64 since,
                          const std::atomic<bool> &stop, std::vector<bool> &there)
{
    // The files are read and folded in batches on other threads, a few
    // batches ahead (one for each processor, two at least), while this one
    // writes what was read before into the index: reading and folding take
    // longer than writing.
    constexpr size_t kBatch = 256;
    const size_t ahead = std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 4);
    const auto readBatch = [&](size_t from) {
        std::vector<std::optional<FileText>> texts;
        QByteArray bytes;
        QString text;
        for (size_t i = from; i < std::min(from + kBatch, toTake.size()); ++i)
            texts.push_back(textOf(dir, files.at(toTake[i]).encodedName, bytes, text));
        return texts;
    };
    // Read here, later, when no thread can be started.
    constexpr auto kPolicy = std::launch::async | std::launch::deferred;
    std::deque<std::future<std::vector<std::optional<FileText>>>> reading;
    size_t unread = 0; // the first file no batch reads yet
    const auto readAhead = [&] {
        for (; reading.size() < ahead && unread < toTake.size(); unread += kBatch)
            reading.push_back(std::async(kPolicy, readBatch, unread));
    };
    readAhead();
    for (size_t from = 0; from < toTake.size(); from += kBatch) {
        const std::vector<std::optional<FileText>> texts = reading.front().get();
        reading.pop_front();
        readAhead();
        for (size_t i = 0; i < texts.size(); ++i) {
            if (stop.load(std::memory_order_relaxed))
                return false; // the batches being read are waited for
            if (!texts[i])
                continue; // gone since the listing
            const qsizetype at = toTake[from + i];
            if (!beginWriting() || !take(files.at(at), *texts[i], since))
                return false;
            there[size_t(at)] = true;
        }
    }
    return true;
}

std::optional<SearchIndex::State> SearchIndex::readState() const
{
    Statement get(m_db, "SELECT dead, folder_inode, folder_size, folder_modified, folder_changed FROM state");
    if (!get.ok() || get.step() != SQLITE_ROW)
        return std::nullopt;
    State state;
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

bool SearchIndex::recordFolder(const std::optional<FileIdentity> &folder)
{
    if (folder == m_folderRecorded)
        return true;
    Statement &set = m_prepared->setFolder;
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

std::optional<qint64> SearchIndex::recordCount() const
{
    Statement count(m_db, "SELECT count(*) FROM files");
    if (!count.ok() || count.step() != SQLITE_ROW)
        return std::nullopt;
    return std::max<qint64>(count.integer(0), 0);
}

std::optional<SearchIndex::Records> SearchIndex::readRecordsByName() const
{
    Records records;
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

bool SearchIndex::readRecordsInto(Records &records, std::atomic<qsizetype> *ready) const
{
    Statement list(m_db, "SELECT id, encoded, inode, size, modified, changed FROM files");
    int result = SQLITE_ERROR;
    while (list.ok() && (result = list.step()) == SQLITE_ROW) {
        // Others read the records told ready as they are added: the vector
        // never grows past its room.
        if (ready && records.files.size() == records.files.capacity())
            return false;
        Records::File file;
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

bool SearchIndex::compareEveryFile(const DataFolder &folder, const std::atomic<bool> &stop)
{
    const qint64 since = nowNs();
    // Watched from before the folder and its files are looked at, so that
    // nothing changed while every file is compared goes untold; and the
    // folder looked at before anything in it, so that a name added, removed
    // or renamed from then on shows in its identity next time.
    startWatching(folder);
    const int dir = folder.fd();
    if (dir < 0)
        return false;
    struct stat st {};
    const bool looked = ::fstat(dir, &st) == 0;
    if (m_watch >= 0 && (!looked || st.st_dev != m_folderDevice || st.st_ino != m_folderInode))
        stopWatching(); // another folder put at the path meanwhile: not the one watched
    const std::optional<FileIdentity> folderNow =
        looked ? folderIdentityOf(dir, st, since) : std::optional<FileIdentity>();
    const std::optional<State> state = readState();
    if (!state)
        return false;
    m_folderRecorded = state->folder;
    // The names recorded are the folder's when the folder is as recorded:
    // then each recorded name is looked up and nothing is listed. Otherwise
    // what the index recorded is read while the folder is listed.
    const bool listing = !folderNow || folderNow != state->folder || state->dead > kMaxDeadFiles;
    m_lastListed = listing;
    // For each listed file the record of its name and, when it has one,
    // whether the file is still as recorded, looked up in pieces at once. A
    // file not recorded is looked at only when it is read. Without a
    // listing, the files are the recorded ones that are still day files.
    struct Seen {
        qsizetype record = -1;
        bool there = false; // a regular file of a recorded name
        bool asRecorded = false; // and its identity as recorded
        bool linked = false; // and it has more than one name
    };
    std::optional<Records> records;
    QList<DayFile> listed;
    std::vector<Seen> seen;
    DayFile *day = nullptr; // written in pieces at once: no detaching
    const auto lookUp = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to && !stop.load(std::memory_order_relaxed); ++i) {
            Seen &file = seen[size_t(i)];
            if (listing) {
                file.record = records->byName.value(day[i].encodedName, -1);
            } else {
                file.record = i;
                if (!dayFileNamed(records->files[size_t(i)].encodedName, SearchOptions{}, day[i]))
                    continue; // no longer a name the program gives a day: forgotten below
            }
            if (file.record < 0)
                continue;
            const std::optional<FileIdentity> now = identityAt(dir, day[i].encodedName, &file.linked);
            file.there = now.has_value();
            file.asRecorded = now && *now == records->files[size_t(file.record)].identity;
        }
    };
    bool ok = true;
    if (listing) {
        // What the index recorded is read while the folder is listed.
        std::future<std::optional<Records>> recordsRead =
            std::async(std::launch::async | std::launch::deferred, [this] { return readRecordsByName(); });
        bool readable = true;
        m_outsideLinks.clear();
        listed = listDayFiles(folder, SearchOptions{}, &readable, &m_outsideLinks);
        records = recordsRead.get();
        if (!readable || !records)
            return false;
        if (state->dead > std::max<qint64>(kMaxDeadFiles, listed.size())) {
            ok = beginWriting() && execute(m_db, "INSERT INTO pairs(pairs) VALUES('delete-all')")
                && execute(m_db, "DELETE FROM files") && execute(m_db, "UPDATE state SET dead = 0");
            records = Records();
        }
        seen.resize(size_t(listed.size()));
        day = listed.data();
        if (ok)
            inParts(listed.size(), lookUp);
    } else {
        // The records are read on one thread while the others look up the
        // files of the records read so far.
        const std::optional<qint64> count = recordCount();
        if (!count)
            return false;
        records.emplace();
        records->files.reserve(size_t(*count));
        listed.resize(*count);
        seen.resize(size_t(*count));
        day = listed.data();
        std::atomic<qsizetype> ready{0};
        std::atomic<bool> readAll{false};
        bool readOk = false;
        inPieces(
            1 + (*count + kLookupsPerPiece - 1) / kLookupsPerPiece, threadsForPieces(*count / kLookupsPerThread),
            [&](qsizetype piece) {
                if (piece == 0) {
                    readOk = readRecordsInto(*records, &ready);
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
        if (!readOk || qsizetype(records->files.size()) != *count)
            return false;
    }
    std::vector<bool> stillThere(records->files.size());
    std::vector<bool> there(size_t(listed.size())); // the listed files still there
    std::vector<qsizetype> toTake;
    for (qsizetype i = 0; ok && i < listed.size(); ++i) {
        if (stop.load(std::memory_order_relaxed)) {
            ok = false;
            break;
        }
        const Seen &file = seen[size_t(i)];
        if (file.record >= 0) {
            if (!file.there)
                continue; // forgotten below
            stillThere[size_t(file.record)] = true;
            if (file.asRecorded) {
                there[size_t(i)] = true;
                if (file.linked)
                    m_linked.insert(listed.at(i).encodedName, records->files[size_t(file.record)].identity);
                continue; // as indexed
            }
            ok = beginWriting() && forget(records->files[size_t(file.record)].id);
        }
        toTake.push_back(i);
    }
    ok = ok && takeAll(dir, listed, toTake, since, stop, there);
    for (size_t r = 0; ok && r < records->files.size(); ++r) {
        if (!stillThere[r])
            ok = beginWriting() && forget(records->files[r].id);
    }
    ok = ok && recordFolder(folderNow);
    if (!finishWriting(ok))
        return false;
    m_folderRecorded = folderNow;
    // The files still there, kept in place: a second list of fifty years'
    // files would be megabytes more to allocate and touch.
    qsizetype kept = 0;
    DayFile *const file = listed.data();
    for (qsizetype i = 0; i < listed.size(); ++i) {
        if (!there[size_t(i)])
            continue;
        if (kept != i)
            file[kept] = std::move(file[i]);
        ++kept;
    }
    listed.resize(kept);
    // Records come in the order they were added, which is the listing's
    // order until a file changes.
    if (!listing && !std::is_sorted(listed.begin(), listed.end(), dayFileBefore))
        std::sort(listed.begin(), listed.end(), dayFileBefore);
    m_files = std::move(listed);
    m_compareAll = m_watch < 0;
    return true;
}

void SearchIndex::startWatching(const DataFolder &folder)
{
    stopWatching();
    // The open folder itself is watched, whatever its path is now.
    const int dir = folder.fd();
    if (dir < 0)
        return;
    const QByteArray native = "/proc/self/fd/" + QByteArray::number(dir);
    struct stat st {};
    const bool local = ::fstat(dir, &st) == 0 && !remoteFolder(dir);
    if (!local)
        return;
    m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_watch < 0)
        return; // no more watches for this user: every file is compared each time
    constexpr uint32_t kTold = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM
        | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    struct stat watched {};
    if (inotify_add_watch(m_watch, native.constData(), kTold) < 0 || ::stat(native.constData(), &watched) != 0
        || watched.st_dev != st.st_dev || watched.st_ino != st.st_ino) {
        stopWatching();
        return;
    }
    m_watchedFolder = folder.nativePath();
    m_folderDevice = st.st_dev;
    m_folderInode = st.st_ino;
}

void SearchIndex::stopWatching()
{
    if (m_watch >= 0)
        ::close(m_watch);
    m_watch = -1;
    m_told.clear();
    m_linked.clear();
    m_compareAll = true;
}

bool SearchIndex::readEvents()
{
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(m_watch, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length < 0)
            return errno == EAGAIN;
        if (length == 0)
            return true;
        for (ssize_t at = 0; at + ssize_t(sizeof(struct inotify_event)) <= length;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
            // Events lost, or the folder itself gone, moved or unmounted.
            if (event->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))
                return false;
            if (event->len > 0)
                m_told.insert(QByteArray(event->name));
            at += ssize_t(sizeof(struct inotify_event)) + event->len;
        }
    }
}

// A file with more than one name may be written through a name in another
// folder, which no watch of this one is told of: each such file is looked up
// again, and one whose identity is not the one recorded (or that is gone) is
// read again as if the system had told of it. A folder without such files
// costs nothing here.
void SearchIndex::lookAtLinkedFiles(int dir)
{
    if (m_linked.isEmpty())
        return;
    std::vector<std::pair<const QByteArray *, const FileIdentity *>> linked;
    linked.reserve(size_t(m_linked.size()));
    for (auto file = m_linked.cbegin(); file != m_linked.cend(); ++file)
        linked.emplace_back(&file.key(), &file.value());
    std::vector<quint8> changed(linked.size()); // not vector<bool>: written from several threads
    inParts(qsizetype(linked.size()), [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            const auto &[name, recorded] = linked[size_t(i)];
            const std::optional<FileIdentity> now = identityAt(dir, *name);
            changed[size_t(i)] = !now || *now != *recorded ? 1 : 0;
        }
    });
    for (size_t i = 0; i < linked.size(); ++i) {
        if (changed[i])
            m_told.insert(*linked[i].first);
    }
}

// The other names the index recorded for the file of inode (a name of this
// folder given to a file that had one here already).
bool SearchIndex::otherNamesOf(quint64 inode, const QByteArray &encodedName, QList<QByteArray> &names) const
{
    Statement find(m_db, "SELECT encoded FROM files WHERE inode = ? AND encoded <> ?");
    if (!find.ok())
        return false;
    find.bind(1, qint64(inode));
    find.bindBytes(2, encodedName);
    int result;
    while ((result = find.step()) == SQLITE_ROW)
        names << find.bytes(0);
    return result == SQLITE_DONE;
}

bool SearchIndex::takeToldChanges(const DataFolder &folder, const std::atomic<bool> &stop)
{
    const qint64 since = nowNs();
    const int dir = folder.fd();
    // The folder is looked at before the events are read: a name changed
    // after this is told next time, and shows in the folder's identity.
    struct stat st {};
    if (dir < 0 || ::fstat(dir, &st) != 0 || st.st_dev != m_folderDevice || st.st_ino != m_folderInode
        || !readEvents()) {
        m_compareAll = true; // another folder at the path, or events lost
        return false;
    }
    const std::optional<FileIdentity> folderNow = folderIdentityOf(dir, st, since);
    lookAtLinkedFiles(dir);
    Statement &find = m_prepared->findFile;
    bool ok = true;
    QList<DayFile> present;
    // Names recorded before for a file that got another name here since.
    QList<QByteArray> otherNames;
    const auto takeTold = [&](const QByteArray &name) {
        DayFile file;
        if (!dayFileNamed(name, SearchOptions{}, file))
            return;
        // Whatever the system told of is read again, whatever its times say.
        find.bindBytes(1, file.encodedName);
        const int found = find.step();
        const qint64 id = found == SQLITE_ROW ? find.integer(0) : 0;
        find.reset();
        ok = found == SQLITE_ROW || found == SQLITE_DONE;
        if (ok && id)
            ok = beginWriting() && forget(id);
        if (!ok)
            return;
        const std::optional<FileText> now = textOf(dir, name, m_prepared->bytes, m_prepared->text);
        if (!now) {
            m_linked.remove(name); // gone
            return;
        }
        // A name just made for a file of the folder: written through it, the
        // system tells of this name only, and the file's other names are
        // looked at from now on too.
        const bool newlyLinked = now->linked && !m_linked.contains(name);
        present << file;
        ok = beginWriting() && take(file, *now, since);
        if (ok && newlyLinked)
            ok = otherNamesOf(now->identity.inode, name, otherNames);
    };
    for (const QByteArray &name : std::as_const(m_told)) {
        if (!ok || stop.load(std::memory_order_relaxed)) {
            ok = false;
            break;
        }
        takeTold(name);
    }
    // Read as if told, each once; reading one may name more.
    while (ok && !otherNames.isEmpty()) {
        for (const QByteArray &name : std::exchange(otherNames, {})) {
            if (!ok || stop.load(std::memory_order_relaxed)) {
                ok = false;
                break;
            }
            if (!m_told.contains(name)) {
                m_told.insert(name);
                takeTold(name);
            }
        }
    }
    ok = ok && recordFolder(folderNow);
    if (!finishWriting(ok))
        return false; // told again next time
    m_folderRecorded = folderNow;
    m_files.removeIf([this](const DayFile &file) { return m_told.contains(file.encodedName); });
    for (const DayFile &file : std::as_const(present))
        m_files.insert(std::lower_bound(m_files.begin(), m_files.end(), file, dayFileBefore) - m_files.begin(), file);
    m_told.clear();
    return true;
}

std::optional<QSet<QString>> SearchIndex::candidates(const QStringList &foldedWords) const
{
    if (!m_db)
        return std::nullopt;
    QStringList terms;
    for (const QString &word : foldedWords)
        addQueryTerms(word, terms);
    if (terms.isEmpty())
        return std::nullopt;
    terms.removeDuplicates();
    Statement query(m_db,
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

SearchSummary searchFolderIndexed(const DataFolder &folder, const QString &indexPath, const QStringList &words,
                                  const SearchOptions &options, const std::atomic<bool> &stop,
                                  const std::function<void(const SearchHit &)> &found,
                                  const std::function<void(int done, int total)> &progress)
{
    // The index holds folded text: it answers loose searches only.
    if (options.loose && !indexPath.isEmpty() && !words.isEmpty()) {
        QStringList folded;
        for (const QString &word : words)
            folded << foldForSearch(word);
        // The index is held only to ask it; the files it names are read after.
        QList<DayFile> files;
        QStringList outside;
        if (withIndex(indexPath, folder, stop, kSearchWaits, [&](SearchIndex &index) {
                const std::optional<QSet<QString>> names = index.candidates(folded);
                if (!names)
                    return false;
                outside = index.outsideLinks();
                for (const DayFile &file : index.files()) {
                    const bool kind = file.kind == SearchHit::Kind::Journal ? options.journals : options.health;
                    if (kind && names->contains(file.name))
                        files << file;
                }
                return true;
            })) {
            SearchSummary summary = searchDayFiles(folder, files, words, options, stop, found, progress);
            summary.outsideLinks = std::move(outside);
            return summary;
        }
        if (stop.load(std::memory_order_relaxed)) {
            SearchSummary stopped;
            stopped.stopped = true;
            return stopped;
        }
    }
    return searchFolder(folder, words, options, stop, found, progress);
}

} // namespace quilmo
