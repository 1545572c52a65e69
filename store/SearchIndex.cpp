#include "store/SearchIndex.h"

#include "store/Cp932.h"
#include "store/StoredFile.h"
#include "store/UserSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quilmo {
namespace {

// The index's own format; another value is rebuilt from nothing.
constexpr int kIndexVersion = 1;
// A file larger than this is not indexed: a search always reads it.
constexpr qint64 kMaxIndexedBytes = qint64(16) * 1024 * 1024;
// How long a search waits for another program writing the same index.
constexpr int kBusyMs = 200;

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
    sqlite3_stmt *get() const { return m_statement; }
    void bind(int at, qint64 value) { sqlite3_bind_int64(m_statement, at, value); }
    void bind(int at, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(m_statement, at, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    int step() { return sqlite3_step(m_statement); }
    bool run()
    {
        const int result = sqlite3_step(m_statement);
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        return result == SQLITE_DONE || result == SQLITE_ROW;
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    QString text(int column) const
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column)),
                                 sqlite3_column_bytes(m_statement, column));
    }

private:
    sqlite3_stmt *m_statement = nullptr;
};

bool execute(sqlite3 *db, const char *sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

struct Recorded {
    qint64 id = 0;
    FileIdentity identity;
};

// The index file and the files SQLite keeps beside it.
void removeIndexFiles(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// An FTS5 phrase: the text in double quotes, a double quote in it doubled.
QString phrase(const QString &word)
{
    QString quoted = word;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

QString searchIndexPath(const QString &folder)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return {};
    return cache + QStringLiteral("/quilmo/index-") + folderKey(folder) + QStringLiteral(".sqlite");
}

void removeSearchIndex(const QString &folder)
{
    const QString path = searchIndexPath(folder);
    if (!path.isEmpty())
        removeIndexFiles(path);
}

bool searchIndexWanted() { return userSettings().value(QStringLiteral("search/useIndex"), true).toBool(); }

void setSearchIndexWanted(bool wanted) { userSettings().setValue(QStringLiteral("search/useIndex"), wanted); }

bool updateSearchIndex(const QString &folder, const std::atomic<bool> &stop)
{
    if (!searchIndexWanted())
        return false;
    SearchIndex index;
    return index.open(searchIndexPath(folder)) && index.update(folder, stop);
}

SearchIndex::SearchIndex() = default;

SearchIndex::~SearchIndex() { sqlite3_close(m_db); }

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
            && prepareSchema())
            return true;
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
        // Both tables are there (a damaged page shows later, as a failed step).
        const Statement files(m_db, "SELECT id FROM files LIMIT 1");
        const Statement docs(m_db, "SELECT rowid FROM docs LIMIT 1");
        return files.ok() && docs.ok();
    }
    return execute(m_db, "BEGIN IMMEDIATE") && execute(m_db, "DROP TABLE IF EXISTS files")
        && execute(m_db, "DROP TABLE IF EXISTS docs")
        && execute(m_db,
                   "CREATE TABLE files(id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL, inode INTEGER, "
                   "size INTEGER, modified INTEGER, changed INTEGER, indexed INTEGER)")
        && execute(m_db, "CREATE VIRTUAL TABLE docs USING fts5(text, tokenize='trigram case_sensitive 1')")
        && execute(m_db, QStringLiteral("PRAGMA user_version=%1").arg(kIndexVersion).toLatin1().constData())
        && execute(m_db, "COMMIT");
}

bool SearchIndex::update(const QString &folder, const std::atomic<bool> &stop)
{
    bool readable = true;
    const QList<DayFile> files = listDayFiles(folder, SearchOptions{}, &readable);
    return readable && update(folder, files, stop);
}

bool SearchIndex::update(const QString &folder, const QList<DayFile> &files, const std::atomic<bool> &stop)
{
    m_filesRead = 0;
    if (!m_db)
        return false;
    QHash<QString, Recorded> recorded;
    {
        Statement list(m_db, "SELECT id, name, inode, size, modified, changed FROM files");
        if (!list.ok())
            return false;
        int result;
        while ((result = list.step()) == SQLITE_ROW) {
            Recorded r;
            r.id = list.integer(0);
            r.identity.inode = quint64(list.integer(2));
            r.identity.size = list.integer(3);
            r.identity.modified = list.integer(4);
            r.identity.changed = list.integer(5);
            recorded.insert(list.text(1), r);
        }
        if (result != SQLITE_DONE)
            return false;
    }
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    // One transaction for the whole update, begun at the first change: another
    // program sees the index as it was or as it is, and a stopped update
    // leaves it as it was. An index that is up to date is only read.
    bool ok = true;
    bool writing = false;
    auto beginWriting = [&] {
        if (!writing)
            ok = ok && execute(m_db, "BEGIN IMMEDIATE");
        writing = true;
        return ok;
    };
    Statement removeFile(m_db, "DELETE FROM files WHERE id = ?");
    Statement removeDoc(m_db, "DELETE FROM docs WHERE rowid = ?");
    Statement addFile(m_db, "INSERT INTO files(name, inode, size, modified, changed, indexed) VALUES(?,?,?,?,?,?)");
    Statement addDoc(m_db, "INSERT INTO docs(rowid, text) VALUES(?, ?)");
    ok = ok && removeFile.ok() && removeDoc.ok() && addFile.ok() && addDoc.ok();
    QByteArray bytes; // room kept from file to file
    QString text;
    for (const DayFile &file : files) {
        if (!ok || stop.load(std::memory_order_relaxed)) {
            ok = false;
            break;
        }
        struct stat st {};
        if (::fstatat(dir, file.encodedName.constData(), &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue; // gone since the listing, or no regular file: dropped below
        FileIdentity now = identityFrom(st);
        now.device = 0; // the index records no device: it names files of one folder
        const auto found = recorded.constFind(file.name);
        if (found != recorded.cend()) {
            if (found->identity == now) {
                recorded.erase(found);
                continue; // as indexed
            }
            if (!beginWriting())
                break;
            removeFile.bind(1, found->id);
            removeDoc.bind(1, found->id);
            ok = removeFile.run() && removeDoc.run();
            recorded.erase(found);
        }
        if (!beginWriting())
            break;
        // A file too large, unreadable now or read short is not indexed: a
        // search reads it (and tells it unreadable) until it changes.
        bool indexed = false;
        if (now.size <= kMaxIndexedBytes) {
            indexed = readFileAt(dir, file.encodedName, bytes, kMaxIndexedBytes) && bytes.size() == now.size;
            ++m_filesRead;
        }
        addFile.bind(1, file.name);
        addFile.bind(2, qint64(now.inode));
        addFile.bind(3, now.size);
        addFile.bind(4, now.modified);
        addFile.bind(5, now.changed);
        addFile.bind(6, qint64(indexed ? 1 : 0));
        ok = ok && addFile.run();
        if (ok && indexed) {
            decodeCp932Into(bytes.constData(), bytes.size(), text);
            addDoc.bind(1, sqlite3_last_insert_rowid(m_db));
            addDoc.bind(2, foldForSearch(text));
            ok = addDoc.run();
        }
    }
    ::close(dir);
    // What is left was not found in the folder.
    for (auto it = recorded.cbegin(); ok && it != recorded.cend(); ++it) {
        if (!beginWriting())
            break;
        removeFile.bind(1, it->id);
        removeDoc.bind(1, it->id);
        ok = removeFile.run() && removeDoc.run();
    }
    if (!writing)
        return ok;
    if (ok)
        return execute(m_db, "COMMIT");
    execute(m_db, "ROLLBACK");
    return false;
}

std::optional<QSet<QString>> SearchIndex::candidates(const QStringList &foldedWords) const
{
    if (!m_db)
        return std::nullopt;
    // Words of three characters or more through the trigram index; shorter
    // ones, which trigrams cannot hold, by a scan of the indexed text.
    QStringList phrases;
    QStringList shortWords;
    for (const QString &word : foldedWords)
        (word.size() >= 3 ? phrases : shortWords) << word;
    QString sql = QStringLiteral("SELECT files.name FROM files JOIN docs ON docs.rowid = files.id WHERE 1");
    if (!phrases.isEmpty())
        sql += QStringLiteral(" AND docs MATCH ?");
    for (qsizetype i = 0; i < shortWords.size(); ++i)
        sql += QStringLiteral(" AND instr(docs.text, ?) > 0");
    sql += QStringLiteral(" UNION SELECT name FROM files WHERE indexed = 0");
    Statement query(m_db, sql.toUtf8().constData());
    if (!query.ok())
        return std::nullopt;
    int at = 1;
    if (!phrases.isEmpty()) {
        QStringList quoted;
        for (const QString &word : phrases)
            quoted << phrase(word);
        query.bind(at++, quoted.join(QStringLiteral(" AND ")));
    }
    for (const QString &word : shortWords)
        query.bind(at++, word);
    QSet<QString> names;
    int result;
    while ((result = query.step()) == SQLITE_ROW)
        names.insert(query.text(0));
    if (result != SQLITE_DONE)
        return std::nullopt;
    return names;
}

SearchSummary searchFolderIndexed(const QString &folder, const QString &indexPath, const QStringList &words,
                                  const SearchOptions &options, const std::atomic<bool> &stop,
                                  const std::function<void(const SearchHit &)> &found,
                                  const std::function<void(int done, int total)> &progress)
{
    // The index holds folded text: it answers loose searches only.
    if (options.loose && !indexPath.isEmpty() && !words.isEmpty()) {
        // The folder listed once: the index is brought up to date with every
        // day file, and the files of the kinds asked for that it names are read.
        bool readable = true;
        const QList<DayFile> listed = listDayFiles(folder, SearchOptions{}, &readable);
        SearchIndex index;
        if (readable && index.open(indexPath) && index.update(folder, listed, stop)) {
            QStringList folded;
            for (const QString &word : words)
                folded << foldForSearch(word);
            if (const std::optional<QSet<QString>> names = index.candidates(folded)) {
                QList<DayFile> files;
                for (const DayFile &file : listed) {
                    const bool kind = file.kind == SearchHit::Kind::Journal ? options.journals : options.health;
                    if (kind && names->contains(file.name))
                        files << file;
                }
                return searchDayFiles(folder, files, words, options, stop, found, progress);
            }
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
