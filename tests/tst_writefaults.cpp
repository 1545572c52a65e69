// SPDX-License-Identifier: GPL-3.0-or-later
// Write faults as the user meets them: a full disk under the journal, health
// and user windows and under the converter, and an immutable file. Every
// failure names the system's reason and leaves the old file whole.
#include "FaultSupport.h"
#include "UiSupport.h"
#include "convert/window/ConvertWindow.h"
#include "convert/engine/Converter.h"
#include "windows/DayData.h"
#include "windows/FDocument.h"
#include "windows/FHealth.h"
#include "windows/UserInfo.h"

#include "store/diary/TextFile.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cerrno>
#include <cstring>

using namespace quilmo;
using namespace testsupport;

// Makes real writes fail, then checks the message shown and the bytes left on disk. Around each
// test, init builds a folder, a 64 KB file system and the main window, and cleanup takes them down
// in reverse. Tests whose names end in OnFullDisk run with the diary on that small file system;
// immutableJournal uses the default folder and locks a single file. The window tests look for the
// system's error text in the message boxes, while the converter test drives ConversionRun
// directly.
class TestWriteFaults : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void windowsOnFullDisk();
    void converterOnFullDisk();
    void immutableJournal();

private:
    TestFolder *base = nullptr;
    TinyFileSystem *tiny = nullptr;
    MainFixture *m = nullptr;
};

void TestWriteFaults::init()
{
    base = new TestFolder;
    tiny = new TinyFileSystem(base->path(), "64k");
    // The full-disk checks keep the diary on the tiny file system; the others do not.
    if (QByteArray(QTest::currentTestFunction()).endsWith("OnFullDisk")) {
        // Without the mount the diary would sit on a roomy disk and the writes would succeed, so
        // the test is skipped instead.
        if (!tiny->isMounted())
            QSKIP(::geteuid() == 0 ? "a tmpfs cannot be mounted here" : "mounting a tmpfs needs root");
        m = new MainFixture(tiny->path());
    } else {
        m = new MainFixture;
    }
}

void TestWriteFaults::cleanup()
{
    // The window goes first because it works on files in the small file system, which in turn was
    // set up inside base.
    delete m;
    // init can skip before it sets m. A stale pointer would then be deleted a second time here;
    // tiny and base are assigned anew on every init.
    m = nullptr;
    delete tiny;
    delete base;
}

void TestWriteFaults::windowsOnFullDisk()
{
    const QByteArray oldJournal = "old\r\n" + QByteArray(20000, 'j') + "\r\n";
    writeBytes("19986d5.dia", oldJournal);
    writeBytes("19986d5.hlt", "170\r\n");
    writeBytes("User.usr", "Diary UserData For Ver8\r\nTaro\r\n");
    MessageBoxWatcher watcher;

    m->openDay("1998", 6, 5);
    control<QPushButton>(m->window.dayWindow(), "bMenu(0)")->click();
    auto *journal = m->children<fDocument>().last();
    // 100000 one-byte characters exceed 64 KB (65536 bytes) on their own, so the save fails
    // whatever else is stored.
    const QString big(100000, u'x');
    control<QPlainTextEdit>(journal, "Document")->setPlainText(big);
    journal->save();
    QCOMPARE(watcher.boxes.size(), 1);
    // The expected reason comes from strerror, so the check holds in whatever language the system
    // reports errors.
    QVERIFY2(watcher.boxes[0].text.contains(QString::fromLocal8Bit(strerror(ENOSPC))),
             qPrintable(watcher.boxes[0].text));
    QCOMPARE(readBytes("19986d5.dia"), oldJournal);
    // After a failed save the editor still holds the full text, so the user can try again.
    QCOMPARE(control<QPlainTextEdit>(journal, "Document")->toPlainText().size(), big.size());

    control<QPushButton>(m->window.dayWindow(), "bMenu(1)")->click();
    auto *health = m->children<fHealth>().last();
    control<QPlainTextEdit>(health, "Data(7)")->setPlainText(big);
    control<QPushButton>(health, "Command1")->click();
    // The watcher's list grows through the whole test: the second failure is box 1, the third box
    // 2.
    QCOMPARE(watcher.boxes.size(), 2);
    QVERIFY(watcher.boxes[1].text.contains(QString::fromLocal8Bit(strerror(ENOSPC))));
    QCOMPARE(readBytes("19986d5.hlt"), QByteArray("170\r\n"));

    control<QAction>(&m->window, "mUserinfo")->trigger();
    UserInfo *info = m->window.userInfoWindow();
    control<QPlainTextEdit>(info, "Data(6)")->setPlainText(big);
    control<QPushButton>(info, "Command1")->click();
    QCOMPARE(watcher.boxes.size(), 3);
    QVERIFY(watcher.boxes[2].text.contains(QString::fromLocal8Bit(strerror(ENOSPC))));
    // The same window must still be there: a failed save does not close it.
    QCOMPARE(m->window.userInfoWindow(), info);
    QCOMPARE(readBytes("User.usr"), QByteArray("Diary UserData For Ver8\r\nTaro\r\n"));
    // Hidden files are listed too, since a temporary file left by a failed write could have a name
    // starting with a dot.
    for (const QString &name : QDir(inFolder(".")).entryList(QDir::Files | QDir::Hidden))
        QVERIFY2(!name.startsWith('.'), qPrintable(name));
}

void TestWriteFaults::converterOnFullDisk()
{
    // Ten files of 5 KB (two pages each) on 128 KB: the backup copies fill the
    // disk on the way.
    makeFolder(m->dir.file("c"));
    TinyFileSystem disk(m->dir.file("c"), "128k");
    QVERIFY(disk.isMounted());
    const TestFolder onDisk(disk.path());
    QMap<QString, QByteArray> originals;
    for (int d = 1; d <= 10; ++d) {
        const QString name = QStringLiteral("19986d%1.dia").arg(d);
        // The fill letter runs from b for file 1 to k for file 10, so a mix-up between files would
        // show in the comparison.
        originals[name] = "\"title " + QByteArray::number(d) + "\r\n" + QByteArray(5000, 'a' + d) + "\"\r\n";
        writeBytes(name, originals[name]);
    }
    writeBytes("User.usr", "\"Taro\"\r\n");
    ConversionRun run(disk.path());
    int converted = 0;
    for (const QString &name : run.journalFiles())
        converted += run.convertJournal(name);
    // The originals take about 80 KB and their backups would need 80 KB more, beyond the 128 KB.
    // Both bounds matter: with none or all ten converted, the disk did not fill midway and the
    // test would prove little.
    QVERIFY2(converted > 0 && converted < 10, qPrintable(QString::number(converted)));
    QVERIFY(!run.unconverted().isEmpty());
    const QDir backup(run.backupFolder());
    for (auto it = originals.cbegin(); it != originals.cend(); ++it) {
        // Only two states are allowed for a file: its old bytes, or the complete new text. A
        // half-written file matches neither.
        const QByteArray now = readBytes(it.key());
        if (now == it.value())
            continue; // left as it was
        // The text between the quotes, then CR LF.
        QCOMPARE(now, it.value().mid(1, it.value().size() - 4) + "\r\n");
        // A file may be converted only once its backup holds the full original.
        QCOMPARE(readBytes(backup.filePath(it.key())), it.value());
    }
}

void TestWriteFaults::immutableJournal()
{
    writeBytes("19986d5.dia", "old\r\n");
    if (!setImmutable(m->dir.file("19986d5.dia"), true))
        QSKIP(immutableSkipReason());
    m->openDay("1998", 6, 5);
    control<QPushButton>(m->window.dayWindow(), "bMenu(0)")->click();
    auto *journal = m->children<fDocument>().last();
    control<QPlainTextEdit>(journal, "Document")->setPlainText("new");
    MessageBoxWatcher watcher;
    journal->save();
    // The flag comes off before the first check, because a failing check returns at once and would
    // leave a file that cannot be deleted with its folder.
    setImmutable(m->dir.file("19986d5.dia"), false);
    QCOMPARE(watcher.boxes.size(), 1);
    QVERIFY2(watcher.boxes[0].text.contains(QString::fromLocal8Bit(strerror(EPERM))),
             qPrintable(watcher.boxes[0].text));
    QCOMPARE(readBytes("19986d5.dia"), QByteArray("old\r\n"));
}

QTEST_MAIN(TestWriteFaults)
#include "tst_writefaults.moc"
