// SPDX-License-Identifier: GPL-3.0-or-later
// Searching the journal and health files: how a query is split, the loose
// comparison (width and case, never kana), the files that are searched and
// their order, what a hit reports, and the inputs that must not stop it.
#include "FaultSupport.h"
#include "TestSupport.h"
#include "store/calendar/DateKey.h"
#include "store/search/Search.h"

#include <QDir>
#include <QTest>

#include <sys/stat.h>

using namespace quilmo;
using namespace testsupport;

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
    void manyFilesInOrder();
    void badInput();
    void acrossPieces_data();
    void acrossPieces();
    void largeFiles();
};

namespace {
std::atomic<int> g_reads{0};
std::atomic<bool> *g_stopAfterReads = nullptr;
long countingRead(int fd, void *buffer, unsigned long size)
{
    if (++g_reads == 3 && g_stopAfterReads)
        *g_stopAfterReads = true; // a stop that comes in the middle of a file
    return long(::read(fd, buffer, size));
}
} // namespace

void TestSearch::queryWords_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("ascii spaces") << " rain  walk " << QStringList{"rain", "walk"};
    QTest::newRow("ideographic space") << QStringLiteral("雨\u3000散歩")
                                       << QStringList{QStringLiteral("雨"), QStringLiteral("散歩")};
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
    QTest::newRow("voiced half-width") << QStringLiteral("x\uFF83\uFF9E\uFF70\uFF80") << QStringLiteral("データ")
                                       << true << 1 << 4;
    QTest::newRow("full-width letter") << QStringLiteral("\uFF21BC") << "abc" << true << 0 << 3;
    QTest::newRow("full-width digit") << QStringLiteral("\u4F53\u91CD\uFF19") << "9" << true << 2 << 1;
    QTest::newRow("case") << "Rain"
                          << "rAIN" << true << 0 << 4;
    QTest::newRow("hiragana is not katakana") << QStringLiteral("あめ") << QStringLiteral("アメ") << true << -1 << 0;
    QTest::newRow("exact: width counts") << QStringLiteral("\uFF21") << "A" << false << -1 << 0;
    QTest::newRow("exact: case counts") << "Rain"
                                        << "rain" << false << -1 << 0;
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
    testsupport::TestFolder wd;
    for (const char *name : {"19986d5.dia", "19986d5.hlt", "199811d25.dia", "20261d1.hlt", "19986d31.dia", "notes.dia",
                             "19986D7.DIA", "199806d5.dia", "19986d5.dia.bak", "19986d05.dia", "019986d5.dia",
                             "1998+6d5.dia", "199800d5.dia", "19982d30.dia"})
        writeBytes(name, "x\r\n");
    makeFolder("19987d1.dia");
    const QList<DayFile> files = listDayFiles(quilmo::DataFolder(wd.path()), {});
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
    QCOMPARE(listDayFiles(quilmo::DataFolder(wd.path()), journalsOnly).size(), 3);
}

void TestSearch::fileHits_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("journal");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("marked"); // the part of the line shown as the match
    // 晴れ 90 B0 82 EA, 公園 8C F6 89 80, 雨が 89 4A 82 AA, 散歩 8E 55 95 E0, ６２ 82 55 82 51.
    const QByteArray journal = "\x90\xB0\x82\xEA\r\n\x8C\xF6\x89\x80\r\n\x89\x4A\x82\xAA \x8E\x55\x95\xE0\r\n";
    QTest::newRow("word in the text") << journal << true << QStringLiteral("散歩") << true << QStringLiteral("晴れ")
                                      << QStringLiteral("雨が 散歩") << QStringLiteral("散歩");
    QTest::newRow("every word needed") << journal << true << QStringLiteral("散歩 雪") << false << ""
                                       << ""
                                       << "";
    QTest::newRow("words on two lines") << journal << true << QStringLiteral("散歩 晴れ") << true
                                        << QStringLiteral("晴れ") << QStringLiteral("晴れ") << QStringLiteral("晴れ");
    const QByteArray health = "170\r\n\x82\x55\x82\x51\r\n7\r\n\r\n\r\n\r\n\r\n\x8E\x55\x95\xE0\r\n";
    QTest::newRow("health field by caption") << health << false << "62" << true << QStringLiteral("体重(kg)")
                                             << QStringLiteral("６２") << QStringLiteral("６２");
    QTest::newRow("health notes") << health << false << QStringLiteral("散歩") << true
                                  << QStringLiteral("今日の体調、その他") << QStringLiteral("散歩")
                                  << QStringLiteral("散歩");
    QTest::newRow("invalid bytes do not stop it") << QByteArray("T\r\n\x80\xFF ok rain\r\n") << true << "rain" << true
                                                  << "T" << QStringLiteral("\uFFFD\uFFFD ok rain") << "rain";
    // A line of plain letters and kana is matched where it stands; one that
    // folds otherwise (ＡＢＣ 82 60 82 61 82 62, ﾃﾞｰﾀ C3 DE B0 C0) through its folded copy.
    QTest::newRow("case in a plain line") << QByteArray("T\r\nWalk in the RAIN\r\n") << true << "rain" << true << "T"
                                          << "Walk in the RAIN"
                                          << "RAIN";
    QTest::newRow("full-width letters") << QByteArray("T\r\nx \x82\x60\x82\x61\x82\x62 y\r\n") << true << "abc" << true
                                        << "T" << QStringLiteral("x ＡＢＣ y") << QStringLiteral("ＡＢＣ");
    QTest::newRow("half-width voiced katakana")
        << QByteArray("T\r\n\x8C\xF6\xC3\xDE\xB0\xC0\r\n") << true << QStringLiteral("データ") << true << "T"
        << QStringLiteral("公\uFF83\uFF9E\uFF70\uFF80") << QStringLiteral("\uFF83\uFF9E\uFF70\uFF80");
}

void TestSearch::fileHits()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, journal);
    QFETCH(QString, query);
    QFETCH(bool, matches);
    QFETCH(QString, what);
    QFETCH(QString, line);
    QFETCH(QString, marked);
    DayFile file{"19986d5", "19986d5", 1998, 6, 5, journal ? SearchHit::Kind::Journal : SearchHit::Kind::Health};
    SearchHit hit;
    QCOMPARE(matchFile(bytes, file, quilmo::queryWords(query), true, hit), matches);
    if (!matches)
        return;
    QCOMPARE(hit.what, what);
    QCOMPARE(hit.line, line);
    QCOMPARE(hit.line.mid(hit.found.offset, hit.found.length), marked);
}

void TestSearch::folderSearch()
{
    testsupport::TestFolder wd;
    for (int d = 1; d <= 20; ++d)
        writeBytes(QStringLiteral("20255d%1.dia").arg(d), "Day " + QByteArray::number(d) + "\r\nrain and wind\r\n");
    writeBytes("20255d3.hlt", "\r\n\r\n\r\n\r\n\r\n\r\n\r\nRAIN\r\n");
    std::atomic<bool> stop = false;
    QList<SearchHit> hits;
    const SearchSummary all =
        searchFolder(quilmo::DataFolder(wd.path()), {"rain"}, {}, stop, [&](const SearchHit &h) { hits << h; });
    QCOMPARE(all.hits, 21);
    QCOMPARE(hits.first().day, 20);
    QCOMPARE(hits[17].day, 3);
    QCOMPARE(hits[18].kind, SearchHit::Kind::Health);
    QCOMPARE(all.unreadable, 0);

    // A file that vanishes during the search is counted, and the search goes on.
    hits.clear();
    bool removed = false;
    const SearchSummary vanished = searchFolder(
        quilmo::DataFolder(wd.path()), {"wind"}, {}, stop, [&](const SearchHit &h) { hits << h; },
        [&](int, int) {
            if (!removed)
                removed = QFile::remove(inFolder("20255d1.dia"));
        });
    QCOMPARE(vanished.unreadable, 1);
    QCOMPARE(vanished.hits, 19);

    // Stopped after the first hit.
    int seen = 0;
    const SearchSummary stopped =
        searchFolder(quilmo::DataFolder(wd.path()), {"wind"}, {}, stop, [&](const SearchHit &) {
            ++seen;
            stop = true;
        });
    QVERIFY(stopped.stopped);
    QCOMPARE(seen, 1);
}

// A search of many files, searched a piece at a time on several threads:
// the hits still come newest first, each once, and a stop or a vanished file
// is told as with a few.
void TestSearch::manyFilesInOrder()
{
    testsupport::TestFolder wd;
    QStringList expected; // the days holding "wind", newest first
    for (int month = 12; month >= 1; --month) {
        for (int day = 28; day >= 1; --day) {
            const bool wind = (month * 31 + day) % 3 == 0;
            const QString name = quilmo::fileStem(2024, month, day) + QStringLiteral(".dia");
            writeBytes(name, "T\r\n" + QByteArray(wind ? "wind" : "calm") + "\r\n");
            if (wind)
                expected << name;
        }
    }
    QCOMPARE(expected.size(), 112);
    std::atomic<bool> stop = false;
    QStringList hits;
    int lastDone = -1;
    const SearchSummary all = searchFolder(
        quilmo::DataFolder(wd.path()), {"wind"}, {}, stop, [&](const SearchHit &h) { hits << h.fileName; },
        [&](int done, int total) {
            QVERIFY(done >= lastDone);
            QCOMPARE(total, 336);
            lastDone = done;
        });
    QCOMPARE(hits, expected);
    QCOMPARE(all.hits, 112);
    QCOMPARE(all.searched, 336);
    QCOMPARE(lastDone, 336);
    QVERIFY(!all.stopped);

    // A file near the end vanishes before it is read; the rest is found.
    hits.clear();
    bool removed = false;
    const SearchSummary vanished = searchFolder(
        quilmo::DataFolder(wd.path()), {"wind"}, {}, stop, [&](const SearchHit &h) { hits << h.fileName; },
        [&](int, int) {
            if (!removed)
                removed = QFile::remove(inFolder(expected.at(100)));
        });
    QVERIFY(removed);
    QCOMPARE(vanished.unreadable, 1);
    expected.removeAt(100);
    QCOMPARE(hits, expected);

    // Stopped at the fortieth hit: the first forty, and nothing after.
    hits.clear();
    const SearchSummary stopped =
        searchFolder(quilmo::DataFolder(wd.path()), {"wind"}, {}, stop, [&](const SearchHit &h) {
            hits << h.fileName;
            stop = hits.size() == 40;
        });
    QVERIFY(stopped.stopped);
    QCOMPARE(hits, expected.mid(0, 40));
}

void TestSearch::badInput()
{
    testsupport::TestFolder wd;
    writeBytes("20255d1.dia", "T\r\nrain\r\n");
    std::atomic<bool> stop = false;
    int hits = 0;
    auto count = [&](const SearchHit &) { ++hits; };
    // Only spaces, a character CP932 cannot hold, a very long query.
    QCOMPARE(searchFolder(quilmo::DataFolder(wd.path()), quilmo::queryWords("   "), {}, stop, count).hits, 0);
    QCOMPARE(searchFolder(quilmo::DataFolder(wd.path()), {QStringLiteral("\U0001F600")}, {}, stop, count).hits, 0);
    QCOMPARE(searchFolder(quilmo::DataFolder(wd.path()), {QString(10000, u'r')}, {}, stop, count).hits, 0);
    QCOMPARE(hits, 0);
    // A folder that cannot be read says so.
    const SearchSummary missing = searchFolder(quilmo::DataFolder(wd.file("nowhere")), {"rain"}, {}, stop, count);
    QVERIFY(missing.folderUnreadable);
}

void TestSearch::acrossPieces_data()
{
    // A file is searched a megabyte at a time: words that stand across the
    // boundary between two pieces are found all the same.
    QTest::addColumn<QByteArray>("before"); // bytes the file begins with, before the padding
    QTest::addColumn<QByteArray>("around"); // bytes that stand across the first megabyte's end
    QTest::addColumn<int>("split"); // how many bytes of them stand before it
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("marked"); // the match as the hit's line holds it
    QTest::newRow("ASCII word") << QByteArray("T\r\n") << QByteArray("needle") << 3 << "needle"
                                << "needle";
    // 日記 split between its two characters (93 FA | 8B 4C).
    QTest::newRow("kanji word") << QByteArray("T\r\n") << QByteArray("\x93\xFA\x8B\x4C") << 2 << QStringLiteral("日記")
                                << QStringLiteral("日記");
    // ﾃﾞｰﾀ with the voiced mark in the next piece: loose search composes it.
    QTest::newRow("half-width mark in the next piece")
        << QByteArray("T\r\n") << QByteArray("\xC3\xDE\xB0\xC0") << 1 << QStringLiteral("データ")
        << QStringLiteral("\uFF83\uFF9E\uFF70\uFF80");
    // CR | LF: the line ends once, so the word is on line 3 of the health record.
    QTest::newRow("CR LF split") << QByteArray("1\r\n") << QByteArray("\r\nxyzzy\r\n") << 1 << "xyzzy"
                                 << "xyzzy";
}

void TestSearch::acrossPieces()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, around);
    QFETCH(int, split);
    QFETCH(QString, query);
    QFETCH(QString, marked);
    testsupport::TestFolder wd;
    constexpr int kPiece = 1024 * 1024;
    const bool health = QByteArray(QTest::currentDataTag()) == "CR LF split";
    QByteArray bytes = before + QByteArray(kPiece - before.size() - split, 'x') + around + "\r\n";
    writeBytes(health ? "20255d1.hlt" : "20255d1.dia", bytes);
    std::atomic<bool> stop = false;
    QList<SearchHit> hits;
    const SearchSummary summary = searchFolder(quilmo::DataFolder(wd.path()), quilmo::queryWords(query), {}, stop,
                                               [&](const SearchHit &h) { hits << h; });
    QCOMPARE(summary.hits, 1);
    const SearchHit &hit = hits.first();
    QCOMPARE(hit.line.mid(hit.found.offset, hit.found.length), marked);
    // The line shown is a readable piece around the match, not the megabyte.
    QVERIFY2(hit.line.size() < 400, qPrintable(QString::number(hit.line.size())));
    if (health)
        QCOMPARE(hit.what, QString::fromUtf16(u"睡眠時間(h)"));
    else
        QCOMPARE(hit.what, QStringLiteral("T"));
}

void TestSearch::largeFiles()
{
    // Sparse files of 2 GB: a file whose match and title come first is not
    // read to its end, and a stop in the middle of a file ends the search
    // there and says so.
    testsupport::TestFolder wd;
    const qint64 size = 2LL * 1024 * 1024 * 1024;
    {
        QFile f(inFolder("20255d2.dia"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Big\r\nfirst line holds the needle\r\n");
        QVERIFY(f.resize(size));
    }
    std::atomic<bool> stop = false;
    QList<SearchHit> hits;
    g_reads = 0;
    quilmo::setReadFunctionForTesting(&countingRead);
    const SearchSummary found =
        searchFolder(quilmo::DataFolder(wd.path()), {"needle"}, {}, stop, [&](const SearchHit &h) { hits << h; });
    QCOMPARE(found.hits, 1);
    QCOMPARE(hits.first().what, QStringLiteral("Big"));
    QCOMPARE(hits.first().line, QStringLiteral("first line holds the needle"));
    QVERIFY2(g_reads < 5, "the rest of the file is not read");

    // Not found: the search would read on; a stop after the third read ends it.
    writeBytes("20255d1.dia", "Small\r\nhay\r\n");
    g_reads = 0;
    g_stopAfterReads = &stop;
    const SearchSummary stopped =
        searchFolder(quilmo::DataFolder(wd.path()), {"absent"}, {}, stop, [&](const SearchHit &h) { hits << h; });
    g_stopAfterReads = nullptr;
    quilmo::setReadFunctionForTesting(nullptr);
    QVERIFY(stopped.stopped);
    QVERIFY2(g_reads <= 4, qPrintable(QString::number(g_reads)));
    QCOMPARE(stopped.searched, 0);
}

QTEST_GUILESS_MAIN(TestSearch)
#include "tst_search.moc"
