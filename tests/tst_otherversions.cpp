// SPDX-License-Identifier: GPL-3.0-or-later
// Other versions that sync tools leave when two computers changed one day:
// the three namings recognised on the day's own file name (and the copy a
// restore keeps beside a day's file when both are kept), the day list and
// the day window showing them, each opened read-only, search finding text in
// them, and nothing ever rewriting, renaming or removing them.
#include "UiSupport.h"
#include "convert/engine/Converter.h"
#include "windows/DayData.h"
#include "windows/OtherVersionWindow.h"
#include "windows/SearchWindow.h"

#include "store/diary/OtherVersions.h"
#include "store/search/Search.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace quilmo;
using namespace testsupport;

// Checks other versions of a day at two levels. The table tests give bare names to
// conflictCopyOriginal and restoredCopyName without touching a folder. The remaining tests put
// copies into a MainFixture's folder, look at them through the day list, the day window, the
// search and the converter, and then compare names or bytes with what was written.
class TestOtherVersions : public QObject {
    Q_OBJECT
private slots:
    void names_data();
    void names();
    void restoredCopyNames_data();
    void restoredCopyNames();
    void shownAndOpened();
    void restoredCopyShown();
    void searchedAndLeftAlone();

private:
    static void writeDay(MainFixture &m);
};

// Pairs a file name with the day file it is another version of. An empty original means the name
// must not be recognised, so such a file gets no mark in the day list.
void TestOtherVersions::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("original");
    QTest::newRow("Syncthing") << "19986d5.sync-conflict-20240605-101010-ABCDEFG.dia"
                               << "19986d5.dia";
    // A two-digit month and day with the health suffix: the suffix of the copy is carried over to
    // the original, so "199811d25….hlt" leads to "199811d25.hlt" and not to the journal of that
    // day.
    QTest::newRow("Syncthing, health") << "199811d25.sync-conflict-20240605-101010-XYZ1234.hlt"
                                       << "199811d25.hlt";
    QTest::newRow("Nextcloud") << "19986d5 (conflicted copy 2024-06-05 101010).dia"
                               << "19986d5.dia";
    QTest::newRow("Dropbox") << "19986d5 (Taro's conflicted copy 2024-06-05).dia"
                             << "19986d5.dia";
    // The typographic apostrophe U+2019 has to be taken as well as the ASCII one in the row above.
    QTest::newRow("Dropbox, typographic apostrophe")
        << QStringLiteral("19986d5 (Taro\u2019s conflicted copy 2024-06-05).hlt") << "19986d5.hlt";
    // The number has its own parentheses inside the outer pair, so a match that ended at the first
    // ")" would miss this name.
    QTest::newRow("Dropbox, numbered") << "19986d5 (Taro's conflicted copy 2024-06-05 (1)).dia"
                                       << "19986d5.dia";
    QTest::newRow("the day file itself") << "19986d5.dia"
                                         << "";
    // A well-formed mark is not enough: what stands before it must be a day's name, and "notes" is
    // not.
    QTest::newRow("not a day's file") << "notes (conflicted copy 2024-06-05 101010).txt"
                                      << "";
    QTest::newRow("user file") << "User.sync-conflict-20240605-101010-ABCDEFG.usr"
                               << "";
    // The stamp here has dashes in the date and neither time nor device part, unlike
    // "20240605-101010-ABCDEFG" above.
    QTest::newRow("malformed stamp") << "19986d5.sync-conflict-2024-06-05.dia"
                                     << "";
    // This name contains "19986d5.dia" in its middle, so the whole name has to match, not a part
    // of it.
    QTest::newRow("our temporary") << ".quilmo-save-19986d5.dia.0000000000000"
                                   << "";
    // The copy a restore keeps: "バックアップ", the archive's date and time.
    QTest::newRow("restore's copy") << QStringLiteral(
        "19986d5 (\u30D0\u30C3\u30AF\u30A2\u30C3\u30D7 2026-12-15 103000).dia")
                                    << "19986d5.dia";
    QTest::newRow("restore's copy, health")
        << QStringLiteral("199811d25 (\u30D0\u30C3\u30AF\u30A2\u30C3\u30D7 2026-12-15 103000).hlt") << "199811d25.hlt";
    QTest::newRow("restore's copy, numbered")
        << QStringLiteral("19986d5 (\u30D0\u30C3\u30AF\u30A2\u30C3\u30D7 2026-12-15 103000 (12)).dia") << "19986d5.dia";
    // Refused because restoredCopyName gives its first copy no number and starts counting at
    // "(2)". The "(1)" is accepted in the conflicted copy row above, so the rule belongs to the
    // restore's mark alone.
    QTest::newRow("restore's copy, numbered 1")
        << QStringLiteral("19986d5 (\u30D0\u30C3\u30AF\u30A2\u30C3\u30D7 2026-12-15 103000 (1)).dia") << "";
    // The time is a required part of the restore's mark; the date alone does not make a copy.
    QTest::newRow("restore's copy without the time")
        << QStringLiteral("19986d5 (\u30D0\u30C3\u30AF\u30A2\u30C3\u30D7 2026-12-15).dia") << "";
    QTest::newRow("restore's copy of the user file")
        << QStringLiteral("User (\u30D0\u30C3\u30AF\u30A2\u30C3\u30D7 2026-12-15 103000).usr") << "";
    QTest::newRow("restore's copy of no day's file")
        << QStringLiteral("notes (\u30D0\u30C3\u30AF\u30A2\u30C3\u30D7 2026-12-15 103000).dia") << "";
}

// The expected names are bytes, since the test compares them after QFile::encodeName. Number 1
// adds nothing to the name, while 2 and 10 add " (2)" and " (10)" before the closing parenthesis.
void TestOtherVersions::restoredCopyNames_data()
{
    QTest::addColumn<QString>("original");
    QTest::addColumn<int>("number");
    QTest::addColumn<QByteArray>("name");
    // "バックアップ" in UTF-8, as the file system holds the name.
    const QByteArray mark("\xE3\x83\x90\xE3\x83\x83\xE3\x82\xAF\xE3\x82\xA2\xE3\x83\x83\xE3\x83\x97");
    QTest::newRow("first") << "19986d5.dia" << 1 << "19986d5 (" + mark + " 2026-12-15 103000).dia";
    QTest::newRow("health") << "199811d25.hlt" << 1 << "199811d25 (" + mark + " 2026-12-15 103000).hlt";
    QTest::newRow("second") << "19986d5.dia" << 2 << "19986d5 (" + mark + " 2026-12-15 103000 (2)).dia";
    QTest::newRow("tenth") << "19986d5.dia" << 10 << "19986d5 (" + mark + " 2026-12-15 103000 (10)).dia";
}

// Every name a restore gives its copy is one the recogniser takes back.
void TestOtherVersions::restoredCopyNames()
{
    QFETCH(QString, original);
    QFETCH(int, number);
    QFETCH(QByteArray, name);
    // The fixed moment 10:30:00 on 15 December 2026 becomes "2026-12-15 103000", the time without
    // separators.
    const QString made = restoredCopyName(original, QDateTime(QDate(2026, 12, 15), QTime(10, 30, 0)), number);
    QCOMPARE(QFile::encodeName(made), name);
    QCOMPARE(conflictCopyOriginal(made), original);
    // This check takes the encoded bytes, not the decoded name, and must not turn away a name that
    // conflictCopyOriginal accepts.
    QVERIFY(mayBeOtherVersion(name));
}

void TestOtherVersions::names()
{
    QFETCH(QString, name);
    QFETCH(QString, original);
    QCOMPARE(conflictCopyOriginal(name), original);
}

// Gives 5 June 1998 its own file and two copies, and 7 June a health copy without a file of its
// own. The fixture argument is not read; writeBytes is given names alone.
void TestOtherVersions::writeDay(MainFixture &m)
{
    Q_UNUSED(m);
    // The word "computer" stands in this file and in the sync-conflict copy but not in the "Cloud"
    // one. searchedAndLeftAlone counts on that for its two hits.
    writeBytes("19986d5.dia", "Here\r\nthis computer\r\n");
    writeBytes("19986d5.sync-conflict-20240605-101010-ABCDEFG.dia", "There\r\nthe other computer wrote this\r\n");
    writeBytes("19986d5 (conflicted copy 2024-06-05 101010).dia", "Cloud\r\ncloud text\r\n");
    writeBytes("19986d7 (Taro's conflicted copy 2024-06-07).hlt", "170\r\n62.5\r\n");
}

void TestOtherVersions::shownAndOpened()
{
    MainFixture m;
    writeDay(m);
    // Taken once the copies are written, so that the comparison at the end notices a file that
    // viewing created, renamed or removed.
    const QStringList before = m.dir.entries();
    m.goTo("1998", 6);
    // Rows are addressed by day number: item(5) is the entry whose text starts with "5:".
    QListWidgetItem *fifth = control<quilmo::DayListWidget>(m.panel(), "DayList")->item(5);
    QCOMPARE(fifth->text(), QStringLiteral("5:Here"));
    QVERIFY(!fifth->icon().isNull());
    QCOMPARE(fifth->toolTip(), QStringLiteral("別の版があります"));
    QCOMPARE(fifth->data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("別の版があります"));
    // Day 7 has a copy but no file of its own, so its entry has no title and still gets the icon.
    // Day 6 has neither and shows that the icon is not put on plain days.
    QCOMPARE(control<quilmo::DayListWidget>(m.panel(), "DayList")->item(7)->text(), QStringLiteral("7:"));
    QVERIFY(!control<quilmo::DayListWidget>(m.panel(), "DayList")->item(7)->icon().isNull());
    QVERIFY(control<quilmo::DayListWidget>(m.panel(), "DayList")->item(6)->icon().isNull());

    m.openDay("1998", 6, 5);
    auto *other = m.window.dayWindow()->findChild<QPushButton *>("bOther");
    QCOMPARE(other->text(), QStringLiteral("別の版を表示(&V)"));
    QVERIFY(other->isEnabled());
    // One click opens a window for each copy, here two.
    other->click();
    QList<OtherVersionWindow *> windows = m.children<OtherVersionWindow>();
    QCOMPARE(windows.size(), 2);
    QStringList captions;
    for (OtherVersionWindow *w : windows) {
        captions << w->windowTitle();
        auto *text = w->findChild<QPlainTextEdit *>("Document");
        QVERIFY(text->isReadOnly());
    }
    // Sorted so that the list of captions can be compared whatever order the windows come in; the
    // space in "19986d5 (" sorts before the dot in "19986d5.".
    captions.sort();
    QCOMPARE(captions,
             (QStringList{"別の版: 19986d5 (conflicted copy 2024-06-05 101010).dia",
                          "別の版: 19986d5.sync-conflict-20240605-101010-ABCDEFG.dia"}));
    // This line does depend on the window order: the last one has to be the sync-conflict copy.
    // Its text includes the first line, "There", which the journal window leaves out of its
    // document.
    QCOMPARE(windows.last()->findChild<QPlainTextEdit *>("Document")->toPlainText(),
             QStringLiteral("There\nthe other computer wrote this"));
    // A day without copies: the button cannot be pressed.
    m.openDay("1998", 6, 6);
    // The button found for day 5 is asked again after day 6 is opened, so the day window must keep
    // the same button when it changes days.
    QVERIFY(!other->isEnabled());
    // A health copy shows its fields with their captions.
    QCOMPARE(otherVersionText(QStringLiteral("19986d7 (Taro's conflicted copy 2024-06-07).hlt"),
                              QByteArray("170\r\n62.5\r\n"))
                 .section(u'\n', 0, 1),
             QStringLiteral("身長(cm): 170\n体重(kg): 62.5"));
    QCOMPARE(m.dir.entries(), before);
}

// The copy a restore kept shows in the day window as another version.
void TestOtherVersions::restoredCopyShown()
{
    MainFixture m;
    writeBytes("19986d5.dia", "Here\r\nnow\r\n");
    const QByteArray copy("19986d5 (\xE3\x83\x90\xE3\x83\x83\xE3\x82\xAF\xE3\x82\xA2\xE3\x83\x83\xE3\x83\x97"
                          " 2026-12-15 103000).dia");
    // Decoded from the file system's bytes, so the name on disk and the caption expected below
    // come from the same value.
    writeBytes(QFile::decodeName(copy), "Then\r\nbefore\r\n");
    m.goTo("1998", 6);
    QCOMPARE(control<quilmo::DayListWidget>(m.panel(), "DayList")->item(5)->toolTip(),
             QStringLiteral("別の版があります"));
    m.openDay("1998", 6, 5);
    m.window.dayWindow()->findChild<QPushButton *>("bOther")->click();
    const QList<OtherVersionWindow *> windows = m.children<OtherVersionWindow>();
    QCOMPARE(windows.size(), 1);
    QCOMPARE(windows.first()->windowTitle(), QStringLiteral("別の版: ") + QFile::decodeName(copy));
    QCOMPARE(windows.first()->findChild<QPlainTextEdit *>("Document")->toPlainText(), QStringLiteral("Then\nbefore"));
}

// Runs the search and then the converter over a folder with copies. The search must tell a hit in
// a copy from one in the day's own file, and the converter must leave the copies as they are.
void TestOtherVersions::searchedAndLeftAlone()
{
    MainFixture m;
    writeDay(m);
    const QStringList before = m.dir.entries();
    // Stays false, so the search runs to its end.
    std::atomic<bool> stop = false;
    QList<SearchHit> hits;
    searchFolder(quilmo::DataFolder(m.dir.path()), {"computer"}, {}, stop, [&](const SearchHit &h) { hits << h; });
    QCOMPARE(hits.size(), 2);
    // The order matters here: the day's own file has to be reported before its copy. The hit in
    // the copy still carries day 5, the day it is a version of.
    QVERIFY(!hits[0].otherVersion);
    QCOMPARE(hits[0].fileName, QStringLiteral("19986d5.dia"));
    QVERIFY(hits[1].otherVersion);
    QCOMPARE(hits[1].day, 5);
    QVERIFY(SearchWindow::rowText(hits[1]).contains(QStringLiteral("（別の版）")));

    // The converter, even in a folder that asks for conversion, leaves them.
    writeBytes("User.usr", "\"Taro\"\r\n");
    // Quoted like the user file above, so that a converter taking this copy for a journal would
    // have something to change.
    writeBytes("19986d5 (Taro's conflicted copy 2024-06-05).dia", "\"old\"\r\n");
    ConversionRun run(m.dir.path());
    for (const QString &name : run.journalFiles())
        run.convertJournal(name);
    // Compared byte for byte, quotes and line ends included.
    QCOMPARE(readBytes("19986d5 (Taro's conflicted copy 2024-06-05).dia"), QByteArray("\"old\"\r\n"));
    QCOMPARE(readBytes("19986d5.sync-conflict-20240605-101010-ABCDEFG.dia"),
             QByteArray("There\r\nthe other computer wrote this\r\n"));
    int copies = 0;
    for (const Unconverted &u : run.unconverted())
        copies += u.why == Unconverted::Why::ConflictCopy;
    // Three is the number of .dia copies of day 5, the one just written included. The folder also
    // holds the .hlt copy of day 7, which this count leaves out.
    QCOMPARE(copies, 3);
    // Asks just that the earlier files still exist. The whole listing cannot be compared here as
    // in shownAndOpened, because files were added after it was taken.
    for (const QString &name : before)
        QVERIFY2(QFileInfo::exists(inFolder(name)), qPrintable(name));
}

// QTEST_MAIN creates the application object that the windows in these tests need.
QTEST_MAIN(TestOtherVersions)
#include "tst_otherversions.moc"
