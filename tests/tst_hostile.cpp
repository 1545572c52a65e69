// SPDX-License-Identifier: GPL-3.0-or-later
// Files that try to break the program: data files of 40 GB (sparse, taking no
// disk) opened through every window that reads them. Each window shows the
// file's beginning read-only and says why, the file stays as it was, and the
// unsaved text of another open window is still there.
#include "UiSupport.h"
#include "convert/window/ConvertWindow.h"
#include "convert/window/FolderList.h"
#include "store/exchange/Backup.h"
#include "store/exchange/Export.h"
#include "store/search/SameDay.h"
#include "store/search/Search.h"
#include "store/search/SearchIndex.h"
#include "windows/DayData.h"
#include "windows/FDocument.h"
#include "windows/FHealth.h"
#include "windows/FVersion.h"
#include "windows/UserInfo.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <unistd.h>

using namespace quilmo;
using namespace testsupport;

class TestHostile : public QObject {
    Q_OBJECT
private slots:
    void hugeFileOpensPartly_data();
    void hugeFileOpensPartly();
    void hugeUserFileElsewhere();
    void linkOutOfFolderIsNeverRead();
};

namespace {
constexpr qint64 kHuge = 40LL * 1024 * 1024 * 1024;

void writeSparse(const QString &name, const QByteArray &head)
{
    QFile f(inFolder(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(head);
    QVERIFY(f.resize(kHuge));
}
} // namespace

void TestHostile::hugeFileOpensPartly_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("head");
    QTest::newRow("journal") << "19986d5.dia" << QByteArray("Title\r\nfirst line of the body\r\n");
    QTest::newRow("health record") << "19986d5.hlt" << QByteArray("170\r\n62.5\r\n");
    QTest::newRow("user file") << "User.usr" << QByteArray("Diary UserData For Ver8\r\nTaro\r\n");
}

void TestHostile::hugeFileOpensPartly()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, head);
    MainFixture m;
    writeBytes("19986d1.dia", "Other\r\nbody\r\n");
    writeBytes("19986d5.dia", "Title\r\n");
    writeSparse(file, head);

    // Another day's journal, edited and not saved.
    m.openDay("1998", 6, 1);
    m.window.dayWindow()->findChild<QPushButton *>("bMenu(0)")->click();
    auto *other = m.children<fDocument>().last();
    auto *otherText = other->findChild<QPlainTextEdit *>("Document");
    otherText->setPlainText("unsaved words");

    MessageBoxWatcher watcher;
    QWidget *opened = nullptr;
    const QString tag = QTest::currentDataTag();
    if (tag == "user file") {
        control<QAction>(&m.window, "mUserinfo")->trigger();
        opened = m.window.userInfoWindow();
    } else {
        m.openDay("1998", 6, 5);
        m.window.dayWindow()->findChild<QPushButton *>(tag == "journal" ? "bMenu(0)" : "bMenu(1)")->click();
        if (tag == "journal")
            opened = m.children<fDocument>().last();
        else
            opened = m.children<fHealth>().last();
    }
    QVERIFY(opened && opened != other);
    QTRY_COMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].title, QStringLiteral("大きすぎるファイル"));
    QVERIFY2(watcher.boxes[0].text.contains(file) && watcher.boxes[0].text.contains("40 GB"),
             qPrintable(watcher.boxes[0].text));

    // The beginning is shown, read-only; nothing saves it.
    if (tag == "journal") {
        auto *text = opened->findChild<QPlainTextEdit *>("Document");
        QVERIFY(text->isReadOnly());
        QVERIFY(text->toPlainText().startsWith("first line of the body\n"));
        QVERIFY(!opened->findChild<QPushButton *>("bDMenu(0)")->isEnabled());
        QVERIFY(!opened->findChild<QAction *>("mDsave")->isEnabled());
    } else {
        auto *first = opened->findChild<QLineEdit *>("Data(0)");
        QVERIFY(first->isReadOnly());
        QCOMPARE(first->text(), tag == "user file" ? QStringLiteral("Taro") : QStringLiteral("170"));
        if (tag == "health record") {
            QVERIFY(!opened->findChild<QPushButton *>("Command1")->isEnabled());
            QVERIFY(!opened->findChild<QAction *>("fHSave")->isEnabled());
        } else {
            // Its close button closes it without writing.
            opened->findChild<QPushButton *>("Command1")->click();
            QTRY_VERIFY(!m.window.userInfoWindow());
        }
    }
    QCOMPARE(QFileInfo(inFolder(file)).size(), kHuge);
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(otherText->toPlainText(), QStringLiteral("unsaved words"));
}

void TestHostile::hugeUserFileElsewhere()
{
    // The About window and the converter's folder check read the user file
    // too: a 40 GB one gives the name and the older-format check at once.
    MainFixture m;
    writeSparse("User.usr", "Older\r\nTaro\r\n");
    control<QAction>(&m.window, "mVersion")->trigger();
    QVERIFY(m.window.versionWindow());
    QCOMPARE(m.window.versionWindow()->findChild<QLabel *>("UserName1")->text(), QStringLiteral("Taro さん"));
    m.window.versionWindow()->close();

    control<QAction>(&m.window, "mConvert")->trigger();
    Convert *convert = m.window.convertWindow();
    QVERIFY(!control<QPushButton>(convert, "Start")->isEnabled());
    makeFolder("sub");
    control<quilmo::FolderList>(convert, "Dir1")->setPath(m.dir.path() + "/sub");
    control<quilmo::FolderList>(convert, "Dir1")->setPath(m.dir.path());
    QVERIFY(control<QPushButton>(convert, "Start")->isEnabled());
    QCOMPARE(QFileInfo(inFolder("User.usr")).size(), kHuge);
}

void TestHostile::linkOutOfFolderIsNeverRead()
{
    // A synced folder brought day files that are links to a file of the
    // user's outside the diary: no reader of the program reads it.
    QTemporaryDir outside;
    const QString secret = outside.filePath("secret.txt");
    writeBytes(secret, "Secret title\r\nSECRETWORD\r\n");
    MainFixture m;
    writeBytes("19986d5.dia", "Own title\r\nown body\r\n");
    for (const char *name : {"19986d5.hlt", "19986d6.dia", "19976d6.dia"})
        QCOMPARE(::symlink(QFile::encodeName(secret).constData(), nativeInFolder(name).constData()), 0);
    const DataFolder folder = diary();

    // The day list and the day window show nothing of it.
    m.goTo("1998", 6);
    QCOMPARE(control<QListWidget>(m.panel(), "DayList")->item(6)->text(), QStringLiteral("6:"));
    m.openDay("1998", 6, 6);
    QCOMPARE(m.window.dayWindow()->title(), QString());

    // The health window of a day whose record is such a link opens empty,
    // read-only, and says why.
    MessageBoxWatcher watcher;
    m.openDay("1998", 6, 5);
    m.window.dayWindow()->findChild<QPushButton *>("bMenu(1)")->click();
    auto *health = m.children<fHealth>().last();
    QTRY_COMPARE(watcher.boxes.size(), 1);
    QVERIFY2(watcher.boxes[0].text.contains("19986d5.hlt") && watcher.boxes[0].text.contains("リンク"),
             qPrintable(watcher.boxes[0].text));
    QCOMPARE(health->findChild<QLineEdit *>("Data(0)")->text(), QString());
    QVERIFY(health->findChild<QLineEdit *>("Data(0)")->isReadOnly());
    QVERIFY(!health->findChild<QPushButton *>("Command1")->isEnabled());

    // Search (with and without the index), the same day across the years,
    // export and backup pass it over and name it where they sum up.
    const std::atomic<bool> stop{false};
    QStringList hits;
    const SearchSummary searched =
        searchFolder(folder, {"SECRETWORD"}, {}, stop, [&](const SearchHit &h) { hits << h.fileName; });
    QCOMPARE(hits, QStringList());
    QCOMPARE(searched.outsideLinks, (QStringList{"19976d6.dia", "19986d5.hlt", "19986d6.dia"}));
    const SearchSummary indexed = searchFolderIndexed(folder, searchIndexPath(folder), {"SECRETWORD"}, {}, stop,
                                                      [&](const SearchHit &h) { hits << h.fileName; });
    QCOMPARE(hits, QStringList());
    QCOMPARE(indexed.outsideLinks, searched.outsideLinks);
    QCOMPARE(sameDayEntries(folder, 6, 6, YearSpan{1990, 2000}).size(), 0);
    QTemporaryDir out;
    const ExportSummary exported = exportText(folder, ExportOptions{}, out.filePath("e.md"), stop);
    QVERIFY(exported.result.ok());
    QVERIFY(!readBytes(out.filePath("e.md")).contains("SECRET"));
    QCOMPARE(exported.outsideLinks, (QStringList{"19976d6.dia", "19986d5.hlt", "19986d6.dia"}));
    QVERIFY(exportSummaryText(exported).contains("19986d6.dia"));
    QList<QByteArray> members;
    for (const BackupMember &member : backupMembers(folder))
        members << member.name;
    QCOMPARE(members, QList<QByteArray>{"19986d5.dia"});
    QCOMPARE(readBytes(secret), QByteArray("Secret title\r\nSECRETWORD\r\n"));
}

QTEST_MAIN(TestHostile)
#include "tst_hostile.moc"
