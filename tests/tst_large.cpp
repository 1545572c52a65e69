// SPDX-License-Identifier: GPL-3.0-or-later
// Large inputs open, show and save whole: a 100 MB journal of a million lines,
// a 10 MB first line, and a folder of 50,000 files. Speed is measured in the
// benchmarks; here every byte must come back.
#include "UiSupport.h"
#include "windows/DayData.h"
#include "windows/FDocument.h"

#include "store/diary/TextFile.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace quilmo;
using namespace testsupport;

class TestLarge : public QObject {
    Q_OBJECT
private slots:
    void hundredMegabytesOfAMillionLines();
    void tenMegabyteFirstLine();
    void fiftyThousandFiles();
    void twoGigabyteTitleIsNotReadWhole();
};

void TestLarge::hundredMegabytesOfAMillionLines()
{
    MainFixture m;
    // A Japanese title and 1,000,000 lines of 100 bytes each.
    QByteArray bytes("\x93\xFA\x8B\x4C\r\n");
    const QByteArray line =
        QByteArray("\x8D\xA1\x93\xFA\x82\xCD\x90\xB0\x82\xEA\x81\x42 ") + QByteArray(85, 'x') + "\r\n";
    bytes.reserve(line.size() * 1000000 + 10);
    for (int i = 0; i < 1000000; ++i)
        bytes += line;
    QCOMPARE(line.size(), 100);
    writeBytes("19986d5.dia", bytes);

    m.goTo("1998", 6);
    QCOMPARE(control<quilmo::DayListWidget>(m.panel(), "DayList")->item(5)->text(), QStringLiteral("5:日記"));
    m.openDay("1998", 6, 5);
    control<QPushButton>(m.window.dayWindow(), "bMenu(0)")->click();
    auto *journal = m.children<fDocument>().last();
    QCOMPARE(control<QPlainTextEdit>(journal, "Document")->blockCount(), 1000000);
    journal->save();
    QVERIFY(readBytes("19986d5.dia") == bytes);
}

void TestLarge::tenMegabyteFirstLine()
{
    MainFixture m;
    const QByteArray title(10 * 1024 * 1024, 't');
    writeBytes("19986d6.dia", title + "\r\nbody\r\n");
    m.goTo("1998", 6);
    QVERIFY(control<quilmo::DayListWidget>(m.panel(), "DayList")->item(6)->text().startsWith("6:ttt"));
    m.openDay("1998", 6, 6);
    QCOMPARE(control<QLineEdit>(m.window.dayWindow(), "Title")->text().size(), title.size());
    control<QPushButton>(m.window.dayWindow(), "bMenu(0)")->click();
    auto *journal = m.children<fDocument>().last();
    QCOMPARE(journal->caption().size(), 9 + title.size());
    QVERIFY(journal->windowTitle().size() < 1000);
    QCOMPARE(control<QPlainTextEdit>(journal, "Document")->toPlainText(), QStringLiteral("body"));
    journal->save();
    QVERIFY(readBytes("19986d6.dia") == title + "\r\nbody\r\n");
}

void TestLarge::twoGigabyteTitleIsNotReadWhole()
{
    // A sparse file whose first line is 2 GB: the day list shows its
    // beginning, the day window shows it without letting it be edited or the
    // journal be opened with a cut title, and the file stays as it is.
    MainFixture m;
    const qint64 size = 2LL * 1024 * 1024 * 1024;
    {
        QFile f(inFolder("19986d7.dia"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Long ");
        QVERIFY(f.resize(size));
    }
    m.goTo("1998", 6);
    const QString entry = control<quilmo::DayListWidget>(m.panel(), "DayList")->item(7)->text();
    QVERIFY(entry.startsWith("7:Long "));
    QCOMPARE(entry.size(), 2 + 1000 + 1); // "7:", the shown characters, "…"
    m.openDay("1998", 6, 7);
    DayData *day = m.window.dayWindow();
    QVERIFY(control<QLineEdit>(day, "Title")->isReadOnly());
    QVERIFY(control<QLineEdit>(day, "Title")->text().startsWith("Long "));
    QVERIFY(control<QLineEdit>(day, "Title")->text().size() <= 1001);
    QVERIFY(!control<QLineEdit>(day, "Title")->accessibleDescription().isEmpty());
    QVERIFY(!control<QPushButton>(day, "bMenu(0)")->isEnabled());
    QVERIFY(control<QPushButton>(day, "bMenu(1)")->isEnabled());
    QCOMPARE(QFileInfo(inFolder("19986d7.dia")).size(), size);
    // Another day makes the box editable again.
    m.openDay("1998", 6, 8);
    QVERIFY(!control<QLineEdit>(day, "Title")->isReadOnly());
}

void TestLarge::fiftyThousandFiles()
{
    MainFixture m;
    for (int i = 0; i < 50000; ++i) {
        QFile f(inFolder(QStringLiteral("%1%2d%3.dia").arg(1000 + i / 372).arg(i / 31 % 12 + 1).arg(i % 31 + 1)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Title " + QByteArray::number(i) + "\r\n");
    }
    QCOMPARE(ListDir(m.dir.path() + "/*.dia").size(), 50000);
    m.goTo("1100", 3);
    QCOMPARE(control<quilmo::DayListWidget>(m.panel(), "DayList")->item(1)->text(), QStringLiteral("1:Title 37262"));
}

QTEST_MAIN(TestLarge)
#include "tst_large.moc"
