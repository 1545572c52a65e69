// SPDX-License-Identifier: GPL-3.0-or-later
// Other versions that sync tools leave when two computers changed one day:
// the three namings recognised on the day's own file name, the day list and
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

class TestOtherVersions : public QObject {
    Q_OBJECT
private slots:
    void names_data();
    void names();
    void shownAndOpened();
    void searchedAndLeftAlone();

private:
    static void writeDay(MainFixture &m);
};

void TestOtherVersions::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("original");
    QTest::newRow("Syncthing") << "19986d5.sync-conflict-20240605-101010-ABCDEFG.dia"
                               << "19986d5.dia";
    QTest::newRow("Syncthing, health") << "199811d25.sync-conflict-20240605-101010-XYZ1234.hlt"
                                       << "199811d25.hlt";
    QTest::newRow("Nextcloud") << "19986d5 (conflicted copy 2024-06-05 101010).dia"
                               << "19986d5.dia";
    QTest::newRow("Dropbox") << "19986d5 (Taro's conflicted copy 2024-06-05).dia"
                             << "19986d5.dia";
    QTest::newRow("Dropbox, typographic apostrophe")
        << QStringLiteral("19986d5 (Taro\u2019s conflicted copy 2024-06-05).hlt") << "19986d5.hlt";
    QTest::newRow("Dropbox, numbered") << "19986d5 (Taro's conflicted copy 2024-06-05 (1)).dia"
                                       << "19986d5.dia";
    QTest::newRow("the day file itself") << "19986d5.dia"
                                         << "";
    QTest::newRow("not a day's file") << "notes (conflicted copy 2024-06-05 101010).txt"
                                      << "";
    QTest::newRow("user file") << "User.sync-conflict-20240605-101010-ABCDEFG.usr"
                               << "";
    QTest::newRow("malformed stamp") << "19986d5.sync-conflict-2024-06-05.dia"
                                     << "";
    QTest::newRow("our temporary") << ".quilmo-save-19986d5.dia.0000000000000"
                                   << "";
}

void TestOtherVersions::names()
{
    QFETCH(QString, name);
    QFETCH(QString, original);
    QCOMPARE(conflictCopyOriginal(name), original);
}

void TestOtherVersions::writeDay(MainFixture &m)
{
    Q_UNUSED(m);
    writeBytes("19986d5.dia", "Here\r\nthis computer\r\n");
    writeBytes("19986d5.sync-conflict-20240605-101010-ABCDEFG.dia", "There\r\nthe other computer wrote this\r\n");
    writeBytes("19986d5 (conflicted copy 2024-06-05 101010).dia", "Cloud\r\ncloud text\r\n");
    writeBytes("19986d7 (Taro's conflicted copy 2024-06-07).hlt", "170\r\n62.5\r\n");
}

void TestOtherVersions::shownAndOpened()
{
    MainFixture m;
    writeDay(m);
    const QStringList before = m.dir.entries();
    m.goTo("1998", 6);
    QListWidgetItem *fifth = control<quilmo::DayListWidget>(m.panel(), "DayList")->item(5);
    QCOMPARE(fifth->text(), QStringLiteral("5:Here"));
    QVERIFY(!fifth->icon().isNull());
    QCOMPARE(fifth->toolTip(), QStringLiteral("別の版があります"));
    QCOMPARE(fifth->data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("別の版があります"));
    QCOMPARE(control<quilmo::DayListWidget>(m.panel(), "DayList")->item(7)->text(), QStringLiteral("7:"));
    QVERIFY(!control<quilmo::DayListWidget>(m.panel(), "DayList")->item(7)->icon().isNull());
    QVERIFY(control<quilmo::DayListWidget>(m.panel(), "DayList")->item(6)->icon().isNull());

    m.openDay("1998", 6, 5);
    auto *other = m.window.dayWindow()->findChild<QPushButton *>("bOther");
    QCOMPARE(other->text(), QStringLiteral("別の版を表示(&V)"));
    QVERIFY(other->isEnabled());
    other->click();
    QList<OtherVersionWindow *> windows = m.children<OtherVersionWindow>();
    QCOMPARE(windows.size(), 2);
    QStringList captions;
    for (OtherVersionWindow *w : windows) {
        captions << w->windowTitle();
        auto *text = w->findChild<QPlainTextEdit *>("Document");
        QVERIFY(text->isReadOnly());
    }
    captions.sort();
    QCOMPARE(captions,
             (QStringList{"別の版: 19986d5 (conflicted copy 2024-06-05 101010).dia",
                          "別の版: 19986d5.sync-conflict-20240605-101010-ABCDEFG.dia"}));
    QCOMPARE(windows.last()->findChild<QPlainTextEdit *>("Document")->toPlainText(),
             QStringLiteral("There\nthe other computer wrote this"));
    // A day without copies: the button cannot be pressed.
    m.openDay("1998", 6, 6);
    QVERIFY(!other->isEnabled());
    // A health copy shows its fields with their captions.
    QCOMPARE(otherVersionText(QStringLiteral("19986d7 (Taro's conflicted copy 2024-06-07).hlt"),
                              QByteArray("170\r\n62.5\r\n"))
                 .section(u'\n', 0, 1),
             QStringLiteral("身長(cm): 170\n体重(kg): 62.5"));
    QCOMPARE(m.dir.entries(), before);
}

void TestOtherVersions::searchedAndLeftAlone()
{
    MainFixture m;
    writeDay(m);
    const QStringList before = m.dir.entries();
    std::atomic<bool> stop = false;
    QList<SearchHit> hits;
    searchFolder(quilmo::DataFolder(m.dir.path()), {"computer"}, {}, stop, [&](const SearchHit &h) { hits << h; });
    QCOMPARE(hits.size(), 2);
    QVERIFY(!hits[0].otherVersion);
    QCOMPARE(hits[0].fileName, QStringLiteral("19986d5.dia"));
    QVERIFY(hits[1].otherVersion);
    QCOMPARE(hits[1].day, 5);
    QVERIFY(SearchWindow::rowText(hits[1]).contains(QStringLiteral("（別の版）")));

    // The converter, even in a folder that asks for conversion, leaves them.
    writeBytes("User.usr", "\"Taro\"\r\n");
    writeBytes("19986d5 (Taro's conflicted copy 2024-06-05).dia", "\"old\"\r\n");
    ConversionRun run(m.dir.path());
    for (const QString &name : run.journalFiles())
        run.convertJournal(name);
    QCOMPARE(readBytes("19986d5 (Taro's conflicted copy 2024-06-05).dia"), QByteArray("\"old\"\r\n"));
    QCOMPARE(readBytes("19986d5.sync-conflict-20240605-101010-ABCDEFG.dia"),
             QByteArray("There\r\nthe other computer wrote this\r\n"));
    int copies = 0;
    for (const Unconverted &u : run.unconverted())
        copies += u.why == Unconverted::Why::ConflictCopy;
    QCOMPARE(copies, 3);
    for (const QString &name : before)
        QVERIFY2(QFileInfo::exists(inFolder(name)), qPrintable(name));
}

QTEST_MAIN(TestOtherVersions)
#include "tst_otherversions.moc"
