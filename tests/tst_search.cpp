// Searching the journal and health files: how a query is split, the loose
// comparison (width and case, never kana), the files that are searched and
// their order, what a hit reports, and the inputs that must not stop it.
#include "FaultSupport.h"
#include "TestSupport.h"
#include "store/Search.h"

#include <QDir>
#include <QTest>

#include <sys/stat.h>

using namespace quilmo;
using testsupport::writeBytes;

class TestSearch : public QObject {
    Q_OBJECT
private slots:
    void queryWords_data();
    void queryWords();
    void matching_data();
    void matching();
    void dayFilesAndOrder();
    void fileHits_data();
    void fileHits();
    void folderSearch();
    void badInput();
};

void TestSearch::queryWords_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("ascii spaces") << " rain  walk " << QStringList{"rain", "walk"};
    QTest::newRow("ideographic space") << QStringLiteral("雨\u3000散歩") << QStringList{QStringLiteral("雨"), QStringLiteral("散歩")};
    QTest::newRow("only spaces") << QStringLiteral(" \u3000 ") << QStringList();
    QTest::newRow("empty") << "" << QStringList();
}

void TestSearch::queryWords()
{
    QFETCH(QString, query);
    QFETCH(QStringList, words);
    QCOMPARE(quilmo::queryWords(query), words);
}

void TestSearch::matching_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("loose");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("length");
    // Half-width katakana, full-width letters and digits, case: alike when loose.
    QTest::newRow("half-width katakana") << QStringLiteral("\uFF71\uFF72") << QStringLiteral("アイ") << true << 0 << 2;
    QTest::newRow("voiced half-width") << QStringLiteral("x\uFF83\uFF9E\uFF70\uFF80") << QStringLiteral("データ") << true << 1 << 4;
    QTest::newRow("full-width letter") << QStringLiteral("\uFF21BC") << "abc" << true << 0 << 3;
    QTest::newRow("full-width digit") << QStringLiteral("\u4F53\u91CD\uFF19") << "9" << true << 2 << 1;
    QTest::newRow("case") << "Rain" << "rAIN" << true << 0 << 4;
    QTest::newRow("hiragana is not katakana") << QStringLiteral("あめ") << QStringLiteral("アメ") << true << -1 << 0;
    QTest::newRow("exact: width counts") << QStringLiteral("\uFF21") << "A" << false << -1 << 0;
    QTest::newRow("exact: case counts") << "Rain" << "rain" << false << -1 << 0;
    QTest::newRow("exact: same text") << QStringLiteral("雨の日") << QStringLiteral("の日") << false << 1 << 2;
    QTest::newRow("after a wide character") << QStringLiteral("\U0001F600\uFF21") << "a" << true << 2 << 1;
}

void TestSearch::matching()
{
    QFETCH(QString, line);
    QFETCH(QString, word);
    QFETCH(bool, loose);
    QFETCH(int, offset);
    QFETCH(int, length);
    const Found found = findFirst(line, {word}, loose);
    QCOMPARE(found.offset, qsizetype(offset));
    if (offset >= 0)
        QCOMPARE(found.length, qsizetype(length));
}

void TestSearch::dayFilesAndOrder()
{
    testsupport::WorkingDir wd;
    for (const char *name : {"19986d5.dia", "19986d5.hlt", "199811d25.dia", "20261d1.hlt", "19986d31.dia",
                             "notes.dia", "19986D7.DIA", "199806d5.dia", "19986d5.dia.bak"})
        writeBytes(name, "x\r\n");
    QDir().mkdir("19987d1.dia");
    const QList<DayFile> files = listDayFiles(wd.path(), {});
    QStringList names;
    for (const DayFile &f : files)
        names << f.name;
    // "199806d5" is how the program names 5 June 19980; "199811d25" takes the
    // four-digit year.
    QCOMPARE(names, (QStringList{"199806d5.dia", "20261d1.hlt", "199811d25.dia", "19986d5.dia", "19986d5.hlt"}));
    QCOMPARE(files[2].year, 1998);
    QCOMPARE(files[2].month, 11);
    QCOMPARE(files[2].day, 25);
    SearchOptions journalsOnly;
    journalsOnly.health = false;
    QCOMPARE(listDayFiles(wd.path(), journalsOnly).size(), 3);
}

void TestSearch::fileHits_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("journal");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("line");
    // 晴れ 90 B0 82 EA, 公園 8C F6 89 80, 雨が 89 4A 82 AA, 散歩 8E 55 95 E0, ６２ 82 55 82 51.
    const QByteArray journal = "\x90\xB0\x82\xEA\r\n\x8C\xF6\x89\x80\r\n\x89\x4A\x82\xAA \x8E\x55\x95\xE0\r\n";
    QTest::newRow("word in the text") << journal << true << QStringLiteral("散歩") << true << QStringLiteral("晴れ")
                                      << QStringLiteral("雨が 散歩");
    QTest::newRow("every word needed") << journal << true << QStringLiteral("散歩 雪") << false << "" << "";
    QTest::newRow("words on two lines") << journal << true << QStringLiteral("散歩 晴れ") << true
                                        << QStringLiteral("晴れ") << QStringLiteral("晴れ");
    const QByteArray health = "170\r\n\x82\x55\x82\x51\r\n7\r\n\r\n\r\n\r\n\r\n\x8E\x55\x95\xE0\r\n";
    QTest::newRow("health field by caption") << health << false << "62" << true << QStringLiteral("体重(kg)") << "";
    QTest::newRow("health notes") << health << false << QStringLiteral("散歩") << true
                                  << QStringLiteral("今日の体調、その他") << QStringLiteral("散歩");
    QTest::newRow("invalid bytes do not stop it") << QByteArray("T\r\n\x80\xFF ok rain\r\n") << true << "rain" << true
                                                  << "T" << QStringLiteral("\uFFFD\uFFFD ok rain");
}

void TestSearch::fileHits()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, journal);
    QFETCH(QString, query);
    QFETCH(bool, matches);
    QFETCH(QString, what);
    QFETCH(QString, line);
    DayFile file{"19986d5", "19986d5", 1998, 6, 5, journal ? SearchHit::Kind::Journal : SearchHit::Kind::Health};
    SearchHit hit;
    QCOMPARE(matchFile(bytes, file, quilmo::queryWords(query), true, hit), matches);
    if (!matches)
        return;
    QCOMPARE(hit.what, what);
    if (!line.isEmpty())
        QCOMPARE(hit.line, line);
    QVERIFY(hit.found.offset >= 0);
}

void TestSearch::folderSearch()
{
    testsupport::WorkingDir wd;
    for (int d = 1; d <= 20; ++d)
        writeBytes(QStringLiteral("20255d%1.dia").arg(d), "Day " + QByteArray::number(d) + "\r\nrain and wind\r\n");
    writeBytes("20255d3.hlt", "\r\n\r\n\r\n\r\n\r\n\r\n\r\nRAIN\r\n");
    std::atomic<bool> stop = false;
    QList<SearchHit> hits;
    const SearchSummary all = searchFolder(wd.path(), {"rain"}, {}, stop, [&](const SearchHit &h) { hits << h; });
    QCOMPARE(all.hits, 21);
    QCOMPARE(hits.first().day, 20);
    QCOMPARE(hits[17].day, 3);
    QCOMPARE(hits[18].kind, SearchHit::Kind::Health);
    QCOMPARE(all.unreadable, 0);

    // A file that vanishes during the search is counted, and the search goes on.
    hits.clear();
    bool removed = false;
    const SearchSummary vanished = searchFolder(wd.path(), {"wind"}, {}, stop, [&](const SearchHit &h) { hits << h; },
                                                [&](int, int) {
                                                    if (!removed)
                                                        removed = QFile::remove("20255d1.dia");
                                                });
    QCOMPARE(vanished.unreadable, 1);
    QCOMPARE(vanished.hits, 19);

    // Stopped after the first hit.
    int seen = 0;
    const SearchSummary stopped = searchFolder(wd.path(), {"wind"}, {}, stop, [&](const SearchHit &) {
        ++seen;
        stop = true;
    });
    QVERIFY(stopped.stopped);
    QCOMPARE(seen, 1);
}

void TestSearch::badInput()
{
    testsupport::WorkingDir wd;
    writeBytes("20255d1.dia", "T\r\nrain\r\n");
    std::atomic<bool> stop = false;
    int hits = 0;
    auto count = [&](const SearchHit &) { ++hits; };
    // Only spaces, a character CP932 cannot hold, a very long query.
    QCOMPARE(searchFolder(wd.path(), quilmo::queryWords("   "), {}, stop, count).hits, 0);
    QCOMPARE(searchFolder(wd.path(), {QStringLiteral("\U0001F600")}, {}, stop, count).hits, 0);
    QCOMPARE(searchFolder(wd.path(), {QString(10000, u'r')}, {}, stop, count).hits, 0);
    QCOMPARE(hits, 0);
    // A folder that cannot be read says so.
    const SearchSummary missing = searchFolder(wd.file("nowhere"), {"rain"}, {}, stop, count);
    QVERIFY(missing.folderUnreadable);
}

QTEST_GUILESS_MAIN(TestSearch)
#include "tst_search.moc"
