// SPDX-License-Identifier: GPL-3.0-or-later
// The day list follows the folder: a journal saved by another program,
// replaced by a sync tool (renamed over), written in place or removed shows
// within a second, with the selected day, the scroll position and the focus
// kept; thousands of files at once cause a few looks, never one per file.
#include "UiSupport.h"
#include "app/CenteredLabel.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>

#include <sys/stat.h>

using namespace quilmo;
using namespace testsupport;

class TestFollow : public QObject {
    Q_OBJECT
private slots:
    void changesShowWithinASecond_data();
    void changesShowWithinASecond();
    void manyFilesAtOnce();
    void healthAloneIsMarked();
};

void TestFollow::changesShowWithinASecond_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("entry");
    QTest::newRow("renamed over, as sync tools do") << "rename"
                                                    << "20:Synced";
    QTest::newRow("written in place") << "in place"
                                      << "20:Edited";
    QTest::newRow("created") << "create"
                             << "21:New";
    QTest::newRow("removed") << "remove"
                             << "20:";
    // The copy's name only begins like the journal's, so the day keeps its own text and gains a
    // tooltip.
    QTest::newRow("conflict copy arrives") << "copy"
                                           << "20:Before";
}

void TestFollow::changesShowWithinASecond()
{
    QFETCH(QString, how);
    QFETCH(QString, entry);
    MainFixture m;
    writeBytes("19986d20.dia", "Before\r\n");
    m.goTo("1998", 6);
    DayListWidget *list = control<quilmo::DayListWidget>(m.panel(), "DayList");
    // The selection is on a row that no case changes, and the list is scrolled to its end, so a
    // rebuild that reset either would show.
    list->setCurrentRow(25);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    const int scrolled = list->verticalScrollBar()->value();
    list->setFocus();
    QSignalSpy refreshed(m.panel(), &CalendarPanel::dayListRefreshed);
    const int day = how == "create" ? 21 : 20;
    if (how == "rename") {
        writeBytes(".sync-tmp", "Synced\r\n");
        // The C rename replaces an existing target in one step, whereas QFile::rename refuses to
        // overwrite.
        QCOMPARE(::rename(nativeInFolder(".sync-tmp").constData(), nativeInFolder("19986d20.dia").constData()), 0);
    } else if (how == "in place") {
        QFile f(inFolder("19986d20.dia"));
        // ReadWrite does not truncate, and the new text is as long as the old (8 bytes), so the
        // file's size stays the same.
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.write("Edited\r\n");
    } else if (how == "create") {
        writeBytes("19986d21.dia", "New\r\n");
    } else if (how == "remove") {
        QVERIFY(QFile::remove(inFolder("19986d20.dia")));
    } else {
        writeBytes("19986d20.sync-conflict-20240605-101010-ABCDEFG.dia", "Other\r\n");
    }
    QTRY_VERIFY_WITH_TIMEOUT(refreshed.size() == 1, 1000);
    QCOMPARE(list->item(day)->text(), entry);
    if (how == "copy")
        QCOMPARE(list->item(day)->toolTip(), QStringLiteral("別の版があります"));
    QCOMPARE(list->currentRow(), 25);
    QCOMPARE(list->verticalScrollBar()->value(), scrolled);
    QCOMPARE(QApplication::focusWidget(), list);
    QCOMPARE(control<QLabel>(m.panel(), "Selected")->text(), QStringLiteral("1998年6月25日(木)"));
}

void TestFollow::manyFilesAtOnce()
{
    // 10,000 files of other months, then 10,000 more among which the shown
    // month's: no rebuild for the first, a few for the second.
    MainFixture m;
    m.goTo("1998", 6);
    QSignalSpy refreshed(m.panel(), &CalendarPanel::dayListRefreshed);
    // Years run from 1000 to 1026, so 1998 is never touched, and days stop at 28 to be valid in
    // every month. For example, i = 400 gives 10011d9.dia.
    for (int i = 0; i < 10000; ++i)
        writeBytes(QStringLiteral("%1%2d%3.dia").arg(1000 + i / 372).arg(i / 31 % 12 + 1).arg(i % 28 + 1), "T\r\n");
    QTest::qWait(600);
    QCOMPARE(refreshed.size(), 0);
    for (int i = 0; i < 10000; ++i) {
        writeBytes(QStringLiteral("%1%2d%3.hlt").arg(1000 + i / 372).arg(i / 31 % 12 + 1).arg(i % 28 + 1), "1\r\n");
        if (i % 1000 == 0)
            writeBytes(QStringLiteral("19986d%1.dia").arg(i / 1000 + 1),
                       "Day " + QByteArray::number(i / 1000 + 1) + "\r\n");
    }
    QTRY_COMPARE_WITH_TIMEOUT(control<quilmo::DayListWidget>(m.panel(), "DayList")->item(10)->text(),
                              QStringLiteral("10:Day 10"), 2000);
    // Leaves time for late refreshes, so that the upper bound below counts them too.
    QTest::qWait(600);
    QVERIFY2(refreshed.size() >= 1 && refreshed.size() <= 10, qPrintable(QString::number(refreshed.size())));
    QCOMPARE(control<quilmo::DayListWidget>(m.panel(), "DayList")->item(1)->text(), QStringLiteral("1:Day 1"));
}

void TestFollow::healthAloneIsMarked()
{
    // A day with a health record and no journal has a mark and says so; the
    // health file is not read (one no one may read is marked all the same).
    // A day with both, or with a journal alone, has no such mark.
    MainFixture m;
    writeBytes("19986d3.hlt", "170\r\n62.5\r\n");
    QCOMPARE(::chmod(nativeInFolder("19986d3.hlt").constData(), 0), 0);
    writeBytes("19986d4.hlt", "170\r\n");
    writeBytes("19986d4.dia", "Both\r\n");
    writeBytes("19986d6.dia", "Journal\r\n");
    m.goTo("1998", 6);
    DayListWidget *list = control<quilmo::DayListWidget>(m.panel(), "DayList");
    const QString health = DayListWidget::markDescription(DayMark::HealthOnly);
    QCOMPARE(health, QStringLiteral("健康状態あり"));
    QCOMPARE(list->item(3)->text(), QStringLiteral("3:"));
    QCOMPARE(list->item(3)->data(Qt::AccessibleDescriptionRole).toString(), health);
    QVERIFY(!list->item(3)->icon().isNull());
    for (int day : {4, 5, 6})
        QVERIFY2(!list->item(day)->data(Qt::AccessibleDescriptionRole).toString().contains(health),
                 qPrintable(list->item(day)->text()));
    // A health record that arrives is marked as the list follows the folder;
    // a journal written beside it takes the mark away.
    QSignalSpy refreshed(m.panel(), &CalendarPanel::dayListRefreshed);
    writeBytes("19986d5.hlt", "170\r\n");
    QVERIFY(refreshed.wait(5000));
    QCOMPARE(list->item(5)->data(Qt::AccessibleDescriptionRole).toString(), health);
    writeBytes("19986d3.dia", "Written\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(list->item(3)->text(), QStringLiteral("3:Written"), 5000);
    QVERIFY(!list->item(3)->data(Qt::AccessibleDescriptionRole).toString().contains(health));
}

QTEST_MAIN(TestFollow)
#include "tst_follow.moc"
