// SPDX-License-Identifier: GPL-3.0-or-later
// The search index is only a cache: a loose search through it finds exactly
// what reading every file finds, whatever happened to the files or to the
// index between two searches.
#include "TestSupport.h"
#include "store/calendar/DateKey.h"
#include "store/search/IndexTerms.h"
#include "store/search/SearchIndex.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quilmo;
using namespace testsupport;

namespace {

// The days found, newest first, as "file:line".
QStringList hitsOf(const quilmo::DataFolder &folder, const QString &indexPath, const QString &query,
                   SearchSummary *summary = nullptr)
{
    const std::atomic<bool> stop{false};
    QStringList hits;
    const SearchSummary done =
        searchFolderIndexed(folder, indexPath, queryWords(query), SearchOptions{}, stop,
                            [&hits](const SearchHit &hit) { hits << hit.fileName + u':' + hit.line; });
    if (summary)
        *summary = done;
    return hits;
}

QStringList plainHitsOf(const quilmo::DataFolder &folder, const QString &query)
{
    return hitsOf(folder, QString(), query);
}

// How many files the index at path counts as forgotten (their pairs kept
// until it is made again); -1 when it cannot tell.
qint64 forgottenIn(const QString &path)
{
    sqlite3 *db = nullptr;
    qint64 dead = -1;
    sqlite3_stmt *get = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "SELECT dead FROM state", -1, &get, nullptr) == SQLITE_OK
        && sqlite3_step(get) == SQLITE_ROW)
        dead = sqlite3_column_int64(get, 0);
    sqlite3_finalize(get);
    sqlite3_close(db);
    return dead;
}

// Journals and health records with the cases loose matching folds: half-width
// katakana with voiced marks (ﾃﾞｰﾀ), full-width letters (ＡＢＣ), the era
// square (㍻), case, a byte that is no CP932, a conflict copy.
void writeFixture()
{
    // "ﾃﾞｰﾀを保存" (half-width katakana)
    writeBytes("20241d1.dia", "Data\r\n\xC3\xDE\xB0\xC0\x82\xF0\x95\xDB\x91\xB6\r\n");
    // "データ" (full-width)
    writeBytes("20241d2.dia", "T\r\n\x83\x66\x81\x5B\x83\x5E\r\n");
    // "ＡＢＣ" and "abc"
    writeBytes("20241d3.dia", "T\r\n\x82\x60\x82\x61\x82\x62\r\nabc\r\n");
    // "㍻元年" (the era square, then 元年)
    writeBytes("20241d4.dia", "T\r\n\x87\x7E\x8C\xB3\x94\x4E\r\n");
    // "平成" written out
    writeBytes("20241d5.dia", "T\r\n\x95\xBD\x90\xAC\r\n");
    // "雨" alone on a line, with a byte that is no CP932 before it
    writeBytes("20241d6.dia", "T\r\n\xFF\x89\x4A\r\n");
    // A health record: "晴れ" in the notes
    writeBytes("20241d6.hlt", "170\r\n62\r\n7\r\n36\r\n118\r\n76\r\n64\r\n\x90\xB0\x82\xEA\r\n");
    // A conflict copy holding "ABC"
    writeBytes("20241d3 (conflicted copy 2024-01-03 101010).dia", "T\r\nABC\r\n");
    writeBytes("notes.txt", "abc \x83\x66\x81\x5B\x83\x5E\r\n"); // no day file: never searched
}

} // namespace

class TestSearchIndex : public QObject {
    Q_OBJECT
private slots:
    void sameHitsAsReadingEveryFile_data();
    void sameHitsAsReadingEveryFile();
    void changesBetweenSearches_data();
    void changesBetweenSearches();
    void writtenThroughAnotherName_data();
    void writtenThroughAnotherName();
    void remoteFolderComparedAtEachUpdate();
    void readsOnlyWhatChanged();
    void listsTheFolderOnlyWhenItChanged();
    void manyRecordsComparedWhileRead();
    void namesAlikeOnceDecoded();
    void longFileOfManyTerms();
    void termsOfAText_data();
    void termsOfAText();
    void unreadableFileTriedAgain();
    void brokenIndexStillFindsEverything_data();
    void brokenIndexStillFindsEverything();
    void privateAndOutsideTheFolder();
};

void TestSearchIndex::sameHitsAsReadingEveryFile_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("count");
    QTest::newRow("half-width katakana") << QStringLiteral("ﾃﾞｰﾀ") << 2;
    QTest::newRow("full-width katakana") << QStringLiteral("データ") << 2;
    QTest::newRow("full-width letters") << QStringLiteral("ＡＢＣ") << 2;
    QTest::newRow("case") << QStringLiteral("Abc") << 2;
    QTest::newRow("era square") << QStringLiteral("平成") << 2;
    QTest::newRow("era square itself") << QStringLiteral("㍻") << 2;
    QTest::newRow("one character") << QStringLiteral("雨") << 1;
    QTest::newRow("two characters") << QStringLiteral("晴れ") << 1;
    QTest::newRow("two words, one short") << QStringLiteral("データ　を") << 1;
    QTest::newRow("a double quote") << QStringLiteral("\"abc\"") << 0;
    QTest::newRow("nothing") << QStringLiteral("xyz") << 0;
}

void TestSearchIndex::sameHitsAsReadingEveryFile()
{
    QFETCH(QString, query);
    QFETCH(int, count);
    TestFolder dir;
    writeFixture();
    const QString index = searchIndexPath(quilmo::DataFolder(dir.path()));
    const QStringList plain = plainHitsOf(quilmo::DataFolder(dir.path()), query);
    QCOMPARE(plain.size(), count);
    QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), index, query), plain); // builds the index
    QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), index, query), plain); // answers from it
}

void TestSearchIndex::changesBetweenSearches_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("restarted"); // the program started again between the searches
    QTest::addColumn<QStringList>("after");
    const QList<std::pair<const char *, QStringList>> changes = {
        {"new", {"20241d9.dia:abc", "20241d3.dia:abc"}},
        {"edit", {}},
        {"delete", {}},
        {"rename", {}},
        {"older", {"20241d3.dia:abd"}},
    };
    for (const auto &[change, after] : changes) {
        QTest::addRow("%s, told", change) << change << false << after;
        QTest::addRow("%s, after a restart", change) << change << true << after;
    }
    QTest::newRow("another folder at the path") << "folder" << false << QStringList{"20241d3.dia:abc here"};
}

void TestSearchIndex::changesBetweenSearches()
{
    QFETCH(QString, change);
    QFETCH(bool, restarted);
    QFETCH(QStringList, after);
    TestFolder dir;
    writeBytes("20241d3.dia", "T\r\nabc\r\n");
    const QString index = searchIndexPath(quilmo::DataFolder(dir.path()));
    QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), index, "abc"), QStringList{"20241d3.dia:abc"});
    QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), index, "abd"), QStringList{});
    if (change == "new") {
        writeBytes("20241d9.dia", "T\r\nabc\r\n");
    } else if (change == "edit") {
        // The same size and, at the second's resolution of many tools, the same time.
        struct stat st {};
        QCOMPARE(::stat(nativeInFolder("20241d3.dia").constData(), &st), 0);
        writeBytes("20241d3.dia", "T\r\nxyz\r\n");
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, nativeInFolder("20241d3.dia").constData(), times, 0), 0);
    } else if (change == "delete") {
        QVERIFY(QFile::remove(inFolder("20241d3.dia")));
    } else if (change == "rename") {
        writeBytes(".sync-tmp", "T\r\nxyz\r\n");
        QCOMPARE(::rename(nativeInFolder(".sync-tmp").constData(), nativeInFolder("20241d3.dia").constData()), 0);
    } else if (change == "older") {
        writeBytes("20241d3.dia", "T\r\nabd\r\n");
        const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, nativeInFolder("20241d3.dia").constData(), old, 0), 0);
    } else if (change == "folder") {
        // A sync tool swapping in the folder it downloaded.
        QVERIFY(QDir().rename(dir.path(), dir.path() + "-old"));
        QVERIFY(QDir().mkdir(dir.path()));
        writeBytes("20241d3.dia", "T\r\nabc here\r\n");
    }
    if (restarted)
        closeSearchIndexes();
    const QString query = change == "older" ? "abd" : "abc";
    QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), index, query), after);
    // The words the change brought or took away, as reading every file finds them.
    for (const QString &word : {QStringLiteral("abc"), QStringLiteral("abd"), QStringLiteral("xyz")})
        QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), index, word),
                 plainHitsOf(quilmo::DataFolder(dir.path()), word));
    if (change == "folder")
        QVERIFY(QDir(dir.path() + "-old").removeRecursively());
}

void TestSearchIndex::writtenThroughAnotherName_data()
{
    // Where and when the journal gets its second name: another folder
    // before the index is built (and the program started again after), in
    // another folder while no program runs, or in the data folder itself
    // while the program runs (a conflict copy's name).
    QTest::addColumn<QString>("link");
    // How the new text reaches the second name: written into the file in
    // place, or a new file renamed over the second name (the name then
    // stops naming the journal, which keeps its text).
    QTest::addColumn<QString>("write");
    QTest::addColumn<QStringList>("xyz"); // what "xyz" finds after
    QTest::addColumn<QStringList>("abc"); // what "abc" finds after
    const QString copy = QStringLiteral("20241d3 (conflicted copy 2024-01-03 101010).dia");
    const QStringList written{"20241d3.dia:xyz"};
    const QStringList kept{"20241d3.dia:abc"};
    QTest::newRow("elsewhere, in place") << "before"
                                         << "in place" << written << QStringList{};
    QTest::newRow("elsewhere, in place, after a restart") << "before, restart"
                                                          << "in place" << written << QStringList{};
    QTest::newRow("elsewhere, replaced") << "before"
                                         << "replaced" << QStringList{} << kept;
    QTest::newRow("elsewhere while stopped, in place") << "while stopped"
                                                       << "in place" << written << QStringList{};
    QTest::newRow("in the folder, in place")
        << "in the folder"
        << "in place" << QStringList{"20241d3.dia:xyz", copy + ":xyz"} << QStringList{};
}

// A journal with a second name is written through that name, which the
// folder's watch is not told of when the name is in another folder: the next
// search finds what the journal holds now, as reading every file does.
void TestSearchIndex::writtenThroughAnotherName()
{
    QFETCH(QString, link);
    QFETCH(QString, write);
    QFETCH(QStringList, xyz);
    QFETCH(QStringList, abc);
    TestFolder dir;
    const QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    writeBytes("20241d3.dia", "T\r\nabc\r\n");
    writeBytes("20241d4.dia", "T\r\nabd\r\n");
    const QString other = link == "in the folder" ? inFolder("20241d3 (conflicted copy 2024-01-03 101010).dia")
                                                  : elsewhere.filePath("diary.txt");
    const auto makeLink = [&] {
        QCOMPARE(::link(nativeInFolder("20241d3.dia").constData(), QFile::encodeName(other).constData()), 0);
    };
    if (link.startsWith("before"))
        makeLink();
    // Older than the two seconds within which the index trusts no times, as
    // a diary's files are: only the journal's identity tells it changed. (A
    // second name made later changes the journal's change time, which keeps
    // it from being trusted for those two seconds anyway.)
    if (link.startsWith("before") && write == "in place")
        QTest::qSleep(2100);
    const QString index = searchIndexPath(quilmo::DataFolder(dir.path()));
    QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), index, "abd"), QStringList{"20241d4.dia:abd"}); // builds the index
    if (link == "before, restart" || link == "while stopped")
        closeSearchIndexes(); // the program ends
    if (link == "while stopped" || link == "in the folder")
        makeLink();
    QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), index, "abc"), plainHitsOf(quilmo::DataFolder(dir.path()), "abc"));
    QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), index, "abd"), QStringList{"20241d4.dia:abd"}); // the index warm
    if (write == "in place") {
        // The same size and modification time: only the change time differs.
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(other).constData(), &st), 0);
        writeBytes(other, "T\r\nxyz\r\n");
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(other).constData(), times, 0), 0);
    } else {
        writeBytes(other + ".tmp", "T\r\nxyz\r\n");
        QCOMPARE(::rename(QFile::encodeName(other + ".tmp").constData(), QFile::encodeName(other).constData()), 0);
    }
    QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), index, "xyz"), xyz);
    QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), index, "abc"), abc);
    for (const QString &word : {QStringLiteral("abc"), QStringLiteral("abd"), QStringLiteral("xyz")})
        QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), index, word),
                 plainHitsOf(quilmo::DataFolder(dir.path()), word));
}

// Files on another machine change without this one's system telling: a
// folder on a network file system is compared file by file at every update,
// the folder listed each time, and a file rewritten there in place with its
// size and modification time kept is read again.
void TestSearchIndex::remoteFolderComparedAtEachUpdate()
{
    setRemoteFolderCheckForTesting([](int) { return true; });
    const auto local = qScopeGuard([] { setRemoteFolderCheckForTesting(nullptr); });
    TestFolder dir;
    writeFixture();
    QTest::qSleep(2100); // older than the two seconds within which no times are trusted
    const QString path = searchIndexPath(quilmo::DataFolder(dir.path()));
    const std::atomic<bool> stop{false};
    SearchIndex index;
    QVERIFY(index.open(path));
    for (int round = 0; round < 2; ++round) {
        QVERIFY(index.update(quilmo::DataFolder(dir.path()), stop));
        QVERIFY(!index.lastUpdateWatched());
        QVERIFY(index.lastUpdateListed());
        QCOMPARE(index.filesRead(), round == 0 ? 8 : 0);
    }
    struct stat st {};
    QCOMPARE(::stat(nativeInFolder("20241d3.dia").constData(), &st), 0);
    const QByteArray before = readBytes("20241d3.dia");
    writeBytes("20241d3.dia", "T\r\nxyzxyz\r\nabd\r\n");
    QCOMPARE(readBytes("20241d3.dia").size(), before.size());
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    QCOMPARE(::utimensat(AT_FDCWD, nativeInFolder("20241d3.dia").constData(), times, 0), 0);
    QVERIFY(index.update(quilmo::DataFolder(dir.path()), stop));
    QVERIFY(!index.lastUpdateWatched());
    QVERIFY(index.lastUpdateListed());
    QCOMPARE(index.filesRead(), 1);
    QCOMPARE(index.candidates({QStringLiteral("xyzxyz")}), std::optional<QSet<QString>>({"20241d3.dia"}));
    // The search kept open between searches, too.
    QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), path, "abc"), plainHitsOf(quilmo::DataFolder(dir.path()), "abc"));
    writeBytes("20241d3.dia", "T\r\nxyzxyz\r\nabc\r\n");
    QCOMPARE(::utimensat(AT_FDCWD, nativeInFolder("20241d3.dia").constData(), times, 0), 0);
    QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), path, "abc"), plainHitsOf(quilmo::DataFolder(dir.path()), "abc"));
    QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), path, "abc"),
             QStringList({"20241d3.dia:abc", "20241d3 (conflicted copy 2024-01-03 101010).dia:ABC"}));
}

void TestSearchIndex::readsOnlyWhatChanged()
{
    TestFolder dir;
    writeFixture();
    const QString path = searchIndexPath(quilmo::DataFolder(dir.path()));
    const std::atomic<bool> stop{false};
    {
        SearchIndex index;
        QVERIFY(index.open(path));
        QVERIFY(index.update(quilmo::DataFolder(dir.path()), stop));
        QCOMPARE(index.filesRead(), 8); // the day files and the conflict copy
        QVERIFY(!index.lastUpdateWatched());
        // From then on only what the system tells of is read.
        QVERIFY(index.update(quilmo::DataFolder(dir.path()), stop));
        QCOMPARE(index.filesRead(), 0);
        QVERIFY(index.lastUpdateWatched());
        writeBytes("20241d2.dia", "T\r\nchanged\r\n");
        writeBytes("notes.txt", "changed\r\n"); // no day file
        QVERIFY(index.update(quilmo::DataFolder(dir.path()), stop));
        QCOMPARE(index.filesRead(), 1);
        QVERIFY(index.lastUpdateWatched());
        // The pairs of the file as it was are counted, to be cleared one day.
        QCOMPARE(forgottenIn(path), 1);
        // A search reads only the files the index names.
        SearchSummary summary;
        QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), path, "changed", &summary), QStringList{"20241d2.dia:changed"});
        QCOMPARE(summary.searched, 1);
    }
    // Changed while no program watched: found by comparing (with the files
    // just written, whose times are not trusted yet), counted too.
    const qint64 forgotten = forgottenIn(path);
    writeBytes("20241d3.dia", "T\r\nagain\r\n");
    SearchIndex index;
    QVERIFY(index.open(path));
    QVERIFY(index.update(quilmo::DataFolder(dir.path()), stop));
    QVERIFY(index.filesRead() >= 1);
    QCOMPARE(forgottenIn(path), forgotten + index.filesRead());
}

void TestSearchIndex::listsTheFolderOnlyWhenItChanged()
{
    TestFolder dir;
    writeFixture();
    // Older than the two seconds within which the index trusts no times, as
    // a diary's folder is.
    QTest::qSleep(2100);
    const QString path = searchIndexPath(quilmo::DataFolder(dir.path()));
    const std::atomic<bool> stop{false};
    const auto names = [](const QList<DayFile> &files) {
        QStringList list;
        for (const DayFile &file : files)
            list << file.name;
        return list;
    };
    // An update as the first after a start: whether it listed the folder, the
    // files it read, and the files it found.
    struct Update {
        bool listed = false;
        int read = 0;
        QStringList files;
    };
    const auto updateAfterStart = [&] {
        SearchIndex index;
        Update done;
        if (index.open(path) && index.update(quilmo::DataFolder(dir.path()), stop))
            done = {index.lastUpdateListed(), index.filesRead(), names(index.files())};
        return done;
    };
    const QStringList eight = names(listDayFiles(quilmo::DataFolder(dir.path()), SearchOptions{}));
    QCOMPARE(eight.size(), 8);
    Update update = updateAfterStart(); // built
    QVERIFY(update.listed);
    QCOMPARE(update.read, 8);
    QCOMPARE(update.files, eight);
    // Nothing changed: each recorded name is looked up, in the listing's order.
    update = updateAfterStart();
    QVERIFY(!update.listed);
    QCOMPARE(update.read, 0);
    QCOMPARE(update.files, eight);
    // Rewritten in place, the folder as it was: found by the file's identity.
    writeBytes("20241d2.dia", "T\r\nxyz\r\n");
    update = updateAfterStart();
    QVERIFY(!update.listed);
    QCOMPARE(update.read, 1);
    QCOMPARE(update.files, eight);
    // A name added or removed changes the folder, also once its times are
    // trusted again.
    writeBytes("20241d7.dia", "T\r\nxyz\r\n");
    QVERIFY(QFile::remove(inFolder("20241d1.dia")));
    QTest::qSleep(2100);
    update = updateAfterStart();
    QVERIFY(update.listed);
    QCOMPARE(update.read, 2); // the new file, and the rewritten one read again
    QCOMPARE(update.files, names(listDayFiles(quilmo::DataFolder(dir.path()), SearchOptions{})));
    QVERIFY(update.files.contains("20241d7.dia"));
    QVERIFY(!update.files.contains("20241d1.dia"));
    closeSearchIndexes();
    QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), path, "xyz"), plainHitsOf(quilmo::DataFolder(dir.path()), "xyz"));
    QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), path, "xyz").size(), 2);
}

// Thousands of records, read on one thread while others look their files
// up: the files still come in the listing's order, a record moved to the end
// by a change too.
void TestSearchIndex::manyRecordsComparedWhileRead()
{
    TestFolder dir;
    for (int year = 2000; year < 2010; ++year) {
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= 28; ++day)
                writeBytes(fileStem(year, month, day) + QStringLiteral(".dia"), "T\r\ncalm\r\n");
        }
    }
    QTest::qSleep(2100); // older than the two seconds within which no times are trusted
    const QString path = searchIndexPath(quilmo::DataFolder(dir.path()));
    const std::atomic<bool> stop{false};
    {
        SearchIndex index;
        QVERIFY(index.open(path));
        QVERIFY(index.update(quilmo::DataFolder(dir.path()), stop));
        QVERIFY(index.lastUpdateListed());
    }
    const QString changed = fileStem(2004, 6, 15) + QStringLiteral(".dia");
    writeBytes(changed, "T\r\nstorm\r\n"); // in place: the folder as it was
    {
        SearchIndex index;
        QVERIFY(index.open(path));
        QVERIFY(index.update(quilmo::DataFolder(dir.path()), stop));
        QVERIFY(!index.lastUpdateListed());
        QCOMPARE(index.filesRead(), 1);
    }
    // The next start finds the changed file's record last.
    SearchIndex index;
    QVERIFY(index.open(path));
    QVERIFY(index.update(quilmo::DataFolder(dir.path()), stop));
    QVERIFY(!index.lastUpdateListed());
    QStringList names;
    for (const DayFile &file : index.files())
        names << file.name;
    QStringList listed;
    for (const DayFile &file : listDayFiles(quilmo::DataFolder(dir.path()), SearchOptions{}))
        listed << file.name;
    QCOMPARE(listed.size(), 3360);
    QCOMPARE(names, listed);
    QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), path, "storm"), QStringList{changed + QStringLiteral(":storm")});
}

// Two conflict copies whose names differ only in bytes that are no UTF-8
// (the names read the same as text) are two files to the index too.
void TestSearchIndex::namesAlikeOnceDecoded()
{
    TestFolder dir;
    writeBytes("20241d3.dia", "T\r\nabc\r\n");
    // Named in bytes: a QString cannot hold them.
    const auto writeNamed = [&dir](const QByteArray &name, const QByteArray &bytes) {
        const int fd = ::open((QFile::encodeName(dir.path()) + '/' + name).constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
    };
    const QByteArray first = "20241d3 (\xFF's conflicted copy 2024-01-03).dia";
    const QByteArray second = "20241d3 (\xFE's conflicted copy 2024-01-03).dia";
    // Removed here: the test folder cannot remove what a QString cannot name.
    const auto removeNamed = qScopeGuard([&] {
        for (const QByteArray &name : {first, second})
            ::unlink((QFile::encodeName(dir.path()) + '/' + name).constData());
    });
    writeNamed(first, "T\r\nabc\r\n");
    writeNamed(second, "T\r\nxyz\r\n");
    QCOMPARE(listDayFiles(quilmo::DataFolder(dir.path()), SearchOptions{}).size(), 3);
    const std::atomic<bool> stop{false};
    SearchIndex index;
    QVERIFY(index.open(searchIndexPath(quilmo::DataFolder(dir.path()))));
    QVERIFY(index.update(quilmo::DataFolder(dir.path()), stop));
    QCOMPARE(index.files().size(), 3);
    QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), searchIndexPath(quilmo::DataFolder(dir.path())), "xyz").size(), 1);
    QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), searchIndexPath(quilmo::DataFolder(dir.path())), "abc").size(), 2);
}

// A journal of more different pairs of characters than the index keeps
// track of in one file still has every one of them indexed, the last too.
void TestSearchIndex::longFileOfManyTerms()
{
    TestFolder dir;
    // 20,000 kanji drawn from 2,632 (CP932 lead bytes 0x89-0x96, every trail
    // byte), about 19,000 different pairs; then "abc".
    QByteArray bytes = "T\r\n";
    quint32 random = 12345;
    for (int i = 0; i < 20000; ++i) {
        random = random * 1103515245u + 12345u;
        const int kanji = int((random >> 8) % (14 * 188));
        const int trail = kanji % 188;
        bytes += char(0x89 + kanji / 188);
        bytes += char(trail < 63 ? 0x40 + trail : 0x80 + trail - 63);
    }
    bytes += "\r\nabc\r\n";
    writeBytes("20241d5.dia", bytes);
    writeBytes("20241d6.dia", "T\r\nab\r\n");
    const QString index = searchIndexPath(quilmo::DataFolder(dir.path()));
    QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), index, "abc"), QStringList{"20241d5.dia:abc"}); // builds the index
    QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), index, "abc"), QStringList{"20241d5.dia:abc"}); // answers from it
    SearchSummary summary;
    QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), index, "bc", &summary), QStringList{"20241d5.dia:abc"});
    QCOMPARE(summary.searched, 1);
}

void TestSearchIndex::termsOfAText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QByteArray>>("firsts"); // the first characters of the terms, as UTF-8
    QTest::newRow("empty: the line break alone") << QString() << QList<QByteArray>{};
    QTest::newRow("each pair once") << QStringLiteral("abab") << QList<QByteArray>{"a", "b", "b"};
    QTest::newRow("two- and three-byte characters")
        << QStringLiteral("\u00e9\u53f0") << QList<QByteArray>{"\xC3\xA9", "\xE5\x8F\xB0"};
    QTest::newRow("a surrogate pair") << QStringLiteral("\U0002000B") << QList<QByteArray>{"\xF0\xA0\x80\x8B"};
    QTest::newRow("a surrogate alone") << QString(QChar(0xD800)) << QList<QByteArray>{"\xEF\xBF\xBD"};
    QTest::newRow("a NUL character") << QString(QChar(0)) << QList<QByteArray>{QByteArray(1, '\0')};
}

// A text's terms: each its first character's UTF-8 bytes and a bucket byte,
// one after another.
void TestSearchIndex::termsOfAText()
{
    QFETCH(QString, text);
    QFETCH(QList<QByteArray>, firsts);
    const QByteArray terms = indexTermsOf(text);
    qsizetype at = 0;
    for (const QByteArray &first : firsts) {
        QCOMPARE(terms.mid(at, first.size()), first);
        at += first.size();
        QVERIFY(at < terms.size());
        const char bucket = terms.at(at++);
        QVERIFY(bucket >= '0' && bucket < '0' + 64);
    }
    QCOMPARE(at, terms.size());
}

void TestSearchIndex::unreadableFileTriedAgain()
{
    if (::geteuid() == 0)
        QSKIP("root reads a file of mode 0000");
    TestFolder dir;
    writeFixture();
    const QString index = searchIndexPath(quilmo::DataFolder(dir.path()));
    const QByteArray file = nativeInFolder("20241d3.dia");
    QCOMPARE(::chmod(file.constData(), 0), 0);
    // Not found, and told unreadable, as reading every file tells it.
    SearchSummary indexed, plain;
    QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), index, "abc", &indexed),
             QStringList{"20241d3 (conflicted copy 2024-01-03 101010).dia:ABC"});
    hitsOf(quilmo::DataFolder(dir.path()), QString(), "abc", &plain);
    QCOMPARE(indexed.unreadable, 1);
    QCOMPARE(plain.unreadable, 1);
    // Readable again: found at the next search, whether the program kept
    // running or started again.
    QCOMPARE(::chmod(file.constData(), 0644), 0);
    QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), index, "abc"), plainHitsOf(quilmo::DataFolder(dir.path()), "abc"));
    QCOMPARE(::chmod(file.constData(), 0), 0);
    closeSearchIndexes();
    QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), index, "abc").size(), 1);
    QCOMPARE(::chmod(file.constData(), 0644), 0);
    closeSearchIndexes();
    QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), index, "abc"), plainHitsOf(quilmo::DataFolder(dir.path()), "abc"));
    removeSearchIndex(quilmo::DataFolder(dir.path()));
}

void TestSearchIndex::brokenIndexStillFindsEverything_data()
{
    QTest::addColumn<QString>("broken");
    QTest::newRow("damaged file") << "damaged";
    QTest::newRow("cache folder is a file") << "unwritable";
    QTest::newRow("another program writing") << "locked";
    QTest::newRow("no index at all") << "none";
}

void TestSearchIndex::brokenIndexStillFindsEverything()
{
    QFETCH(QString, broken);
    TestFolder dir;
    writeFixture();
    const TestFolder cache;
    QString index = cache.file("index.sqlite");
    sqlite3 *other = nullptr;
    if (broken == "damaged") {
        QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), index, "abc").size(), 2);
        QFile f(index);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(0);
        f.write(QByteArray(4096, '\xA5')); // the header and the first page
        f.close();
    } else if (broken == "unwritable") {
        writeBytes(cache.file("not-a-folder"), "x");
        index = cache.file("not-a-folder/index.sqlite");
    } else if (broken == "locked") {
        QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), index, "abc").size(), 2);
        QCOMPARE(sqlite3_open(QFile::encodeName(index).constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        writeBytes(dir.file("20241d7.dia"), "T\r\nabc again\r\n"); // a change the index cannot take now
    } else {
        index.clear();
    }
    for (const QString &query : {QStringLiteral("abc"), QStringLiteral("データ"), QStringLiteral("雨")})
        QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), index, query),
                 plainHitsOf(quilmo::DataFolder(dir.path()), query));
    if (other) {
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), index, "abc"),
                 plainHitsOf(quilmo::DataFolder(dir.path()), "abc"));
        QVERIFY(hitsOf(quilmo::DataFolder(dir.path()), index, "abc").contains("20241d7.dia:abc again"));
    }
}

void TestSearchIndex::privateAndOutsideTheFolder()
{
    TestFolder dir;
    writeFixture();
    const QStringList before = dir.entries();
    const QString index = searchIndexPath(quilmo::DataFolder(dir.path()));
    QVERIFY(!index.startsWith(dir.path()));
    QVERIFY(index.startsWith(qEnvironmentVariable("XDG_CACHE_HOME", QDir::homePath() + "/.cache")));
    QCOMPARE(hitsOf(quilmo::DataFolder(dir.path()), index, "abc").size(), 2);
    QCOMPARE(dir.entries(), before); // the diary folder gains no file
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(index).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
    QCOMPARE(::stat(QFile::encodeName(QFileInfo(index).absolutePath()).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0700));
    // Turned off, the index is gone.
    removeSearchIndex(quilmo::DataFolder(dir.path()));
    QVERIFY(!QFile::exists(index));
}

QTEST_GUILESS_MAIN(TestSearchIndex)
#include "tst_searchindex.moc"
