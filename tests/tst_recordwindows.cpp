// SPDX-License-Identifier: GPL-3.0-or-later
// The health window, the user information window and the About window.
#include "UiSupport.h"
#include "convert/window/ConvertWindow.h"
#include "windows/DayData.h"
#include "windows/FHealth.h"
#include "windows/FVersion.h"
#include "windows/UserInfo.h"

#include <cstdio>

#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cerrno>
#include <cstring>

using namespace quilmo;
using namespace testsupport;

// Drives the health, user information and About windows through a real main window, as a user
// would, and compares the texts on screen with the bytes on disk. Controls are found by object
// name, then filled, clicked or sent keys. Most tests put a file in the folder first, open a
// window by its menu action or button, and read the file back after saving. Message boxes are
// answered and recorded by a MessageBoxWatcher, which has to exist before the click that raises
// the box. The windows read their files when opened, so the order of writing and opening matters
// throughout.
class TestRecordWindows : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and each data row, so every case starts with a
    // fixture of its own.
    void init() { m = new MainFixture; }
    // Runs after a failed check too, so the fixture is released even when a test returns early.
    void cleanup() { delete m; }

    void healthOpensWithRecord();
    void healthSaveEmptyAndTwoWindows();
    void healthKeepsItsDay();
    void healthUntouchedKeepsBytes();
    void healthAccessKeyAndMenu();
    void healthFailedSave();

    void userInfoFirstUse();
    void userInfoConvertedFile();
    void userInfoMenuWhileOpen();
    void userInfoOlderFormat();
    void userInfoFailedSave();
    void userInfoCannotCloseFromFrame();
    void userInfoChangedOnDisk();

    void aboutUserLine_data();
    void aboutUserLine();
    void aboutColours();
    void aboutWindow();

private:
    fHealth *openHealth(const QString &year, int month, int day);
    UserInfo *openUserInfo();
    MainFixture *m = nullptr;
};

// Opens the day, fills its title and presses the day window's health button. The newest window is
// taken from the end of the list, since several may be open at once; last() needs at least one, so
// this relies on the button having opened it.
fHealth *TestRecordWindows::openHealth(const QString &year, int month, int day)
{
    m->openDay(year, month, day);
    control<QLineEdit>(m->window.dayWindow(), "Title")->setText("T");
    control<QPushButton>(m->window.dayWindow(), "bMenu(1)")->click();
    return m->children<fHealth>().last();
}

void TestRecordWindows::healthOpensWithRecord()
{
    // Must be written before the window opens, since that is when the record is read. The final
    // CRLF ends the last field and is not part of its text.
    writeBytes("19986d5.hlt", "170\r\n60\r\n7\r\n36.5\r\n120\r\n80\r\n65\r\n\x8C\xB3\x8B\x43\r\nline2\r\n");
    fHealth *health = openHealth("1998", 6, 5);
    QCOMPARE(health->windowTitle(), QStringLiteral("今日の健康状態-1998/6/5"));
    QCOMPARE(health->texts(),
             (QStringList{"170", "60", "7", "36.5", "120", "80", "65", QStringLiteral("元気\r\nline2")}));
    QVERIFY(control<QLineEdit>(health, "Data(0)")->hasFocus());
    QCOMPARE(control<QLabel>(health, "Label4")->text(), QStringLiteral("体温(゜C)"));
    // The buddy link lets the label's access key move the focus into the notes box.
    QCOMPARE(control<QLabel>(health, "Label8")->buddy(), control<QPlainTextEdit>(health, "Data(7)"));
    QCOMPARE(control<QPushButton>(health, "Command1")->text(), QStringLiteral("保存(&S)"));
    // Tab moves the focus from Data(0) to Data(7), then to the button.
    for (int i = 1; i <= 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Data(0) already has the focus, so step 1 expects Data(1), step 7 the notes box and step
        // 8 the button. A QPlainTextEdit inserts a tab character by default, so step 8 also shows
        // that this one passes the focus on. The casts give the branches one common pointer type.
        QWidget *expected = i < 7 ? static_cast<QWidget *>(control<QLineEdit>(health, indexed("Data", i)))
            : i == 7              ? static_cast<QWidget *>(control<QPlainTextEdit>(health, "Data(7)"))
                                  : control<QPushButton>(health, "Command1");
        QCOMPARE(QApplication::focusWidget(), expected);
    }
}

void TestRecordWindows::healthSaveEmptyAndTwoWindows()
{
    fHealth *first = openHealth("1998", 6, 5);
    QCOMPARE(first->texts(), QStringList(8));
    // Saving an untouched, empty record still creates the file when there was none.
    control<QPushButton>(first, "Command1")->click();
    QCOMPARE(readBytes("19986d5.hlt"), QByteArray("\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"));

    // The first window stays open after its save, so this gives two windows on the same day that
    // both loaded the same empty record.
    control<QPushButton>(m->window.dayWindow(), "bMenu(1)")->click();
    fHealth *second = m->children<fHealth>().last();
    QVERIFY(first != second);
    control<QLineEdit>(first, "Data(0)")->setText("first");
    control<QLineEdit>(second, "Data(0)")->setText("second");
    // The editor uses LF. In the file "a\nb\n" becomes "a\r\nb\r\n" and then the CRLF that ends
    // the field, hence the double break expected below.
    control<QPlainTextEdit>(second, "Data(7)")->setPlainText("a\nb\n");
    // The first save of two windows wins; the other asks before it replaces it.
    control<QPushButton>(first, "Command1")->click();
    QCOMPARE(readBytes("19986d5.hlt"), QByteArray("first\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"));
    {
        // Each watcher lives in its own block, so the one that answers Cancel is gone before the
        // one that answers Ok is created.
        MessageBoxWatcher cancel(QMessageBox::Cancel);
        control<QPushButton>(second, "Command1")->click();
        QCOMPARE(cancel.boxes.size(), 1);
    }
    QCOMPARE(readBytes("19986d5.hlt"), QByteArray("first\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"));
    {
        MessageBoxWatcher overwrite(QMessageBox::Ok);
        // The same save is reached through the menu action this time. The question comes again,
        // because Cancel did not make the second window accept the newer file.
        control<QAction>(second, "fHSave")->trigger();
        QCOMPARE(overwrite.boxes.size(), 1);
    }
    QCOMPARE(readBytes("19986d5.hlt"), QByteArray("second\r\n\r\n\r\n\r\n\r\n\r\n\r\na\r\nb\r\n\r\n"));
    // A third window loads what the second one saved and must show the break at the end of the
    // notes again.
    control<QPushButton>(m->window.dayWindow(), "bMenu(1)")->click();
    QCOMPARE(control<QPlainTextEdit>(m->children<fHealth>().last(), "Data(7)")->toPlainText(),
             QStringLiteral("a\nb\n"));
}

void TestRecordWindows::healthUntouchedKeepsBytes()
{
    // A lone LF inside a one-line field and in the notes, codes of the NEC and
    // IBM rows: the window shows them and saves them back byte for byte.
    const QByteArray bytes = "1\n70\r\n\xFA\x5B\r\n\r\n\r\n\r\n\r\n\r\nnote\nmore \xED\x40\r\nend\r\n";
    // Several of these codes share one character with another code in the Windows form of
    // Shift_JIS, so encoding the shown text afresh could give different bytes. An unedited record
    // must therefore come back exactly as it was.
    writeBytes("19986d5.hlt", bytes);
    fHealth *health = openHealth("1998", 6, 5);
    // A field ends at CRLF, so a lone LF stays inside the field and the one-line box must carry
    // it.
    QCOMPARE(control<QLineEdit>(health, "Data(0)")->text(), QStringLiteral("1\n70"));
    control<QPushButton>(health, "Command1")->click();
    QCOMPARE(readBytes("19986d5.hlt"), bytes);
}

void TestRecordWindows::healthKeepsItsDay()
{
    fHealth *health = openHealth("1998", 6, 5);
    // Moves the main window to another day while the health window of 5 June is open; the save
    // below must still go to the day it was opened for.
    m->openDay("1998", 7, 1);
    control<QLineEdit>(health, "Data(1)")->setText(QStringLiteral(" 60,5kg "));
    // QLineEdit cuts text at 32767 characters by default, so 40000 shows that the box has a higher
    // limit and that the save keeps it all.
    const QString longText(40000, u'x');
    control<QLineEdit>(health, "Data(6)")->setText(longText);
    control<QPushButton>(health, "Command1")->click();
    QCOMPARE(readBytes("19986d5.hlt"),
             QByteArray("\r\n 60,5kg \r\n\r\n\r\n\r\n\r\n") + longText.toLatin1() + "\r\n\r\n");
    // No file may appear for 1 July, the day now open in the main window.
    QVERIFY(!QFile::exists(inFolder("19987d1.hlt")));
}

void TestRecordWindows::healthAccessKeyAndMenu()
{
    fHealth *health = openHealth("1998", 6, 5);
    // While the health window is in front, the main menu bar holds its save action and nothing
    // else.
    QCOMPARE(m->window.menuBar()->actions(), QList<QAction *>{control<QAction>(health, "fHSave")});
    QCOMPARE(control<QAction>(health, "fHSave")->text(), QStringLiteral("健康状態の保存(&S)"));
    control<QLineEdit>(health, "Data(0)")->setFocus();
    QTest::keyClicks(control<QLineEdit>(health, "Data(0)"), "170");
    // The button and the menu entry both have S as access key; Alt+S pressed inside a text box
    // must still lead to a save.
    QTest::keyClick(control<QLineEdit>(health, "Data(0)"), Qt::Key_S, Qt::AltModifier);
    QCOMPARE(readBytes("19986d5.hlt"), QByteArray("170\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"));
    // The key must not reach the box as text, which would leave "170s" there.
    QCOMPARE(control<QLineEdit>(health, "Data(0)")->text(), QStringLiteral("170"));
}

void TestRecordWindows::healthFailedSave()
{
    writeBytes("19986d5.hlt", "old\r\n");
    // The file can still be read, so the window opens normally and the failure comes at the save.
    QFile::setPermissions(inFolder("19986d5.hlt"), QFileDevice::ReadOwner);
    fHealth *health = openHealth("1998", 6, 5);
    control<QLineEdit>(health, "Data(0)")->setText("new");
    // One watcher serves the whole test, so its list grows: the first failure is box 0 and the
    // second box 1.
    MessageBoxWatcher watcher;
    control<QPushButton>(health, "Command1")->click();
    QCOMPARE(watcher.boxes.size(), 1);
    QVERIFY(watcher.boxes[0].text.contains(QStringLiteral("読み取り専用")));
    // A failed save leaves the typed text in the window and the old bytes on disk, so nothing is
    // lost on either side.
    QCOMPARE(control<QLineEdit>(health, "Data(0)")->text(), QStringLiteral("new"));
    QCOMPARE(readBytes("19986d5.hlt"), QByteArray("old\r\n"));

    // A character the file cannot hold is named with its field.
    QFile::setPermissions(inFolder("19986d5.hlt"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // This field could be written. The file must still keep its old bytes, because one bad
    // character in Data(4) stops the whole save, not just its field.
    control<QLineEdit>(health, "Data(0)")->setText("ok");
    control<QLineEdit>(health, "Data(4)")->setText(QStringLiteral("120\U0001F600"));
    control<QPushButton>(health, "Command1")->click();
    QCOMPARE(watcher.boxes.size(), 2);
    // The message names the field by its caption on screen, not by its index 4.
    QVERIFY2(watcher.boxes[1].text.contains(QStringLiteral("「血圧(上)」")), qPrintable(watcher.boxes[1].text));
    QCOMPARE(readBytes("19986d5.hlt"), QByteArray("old\r\n"));
}

// Returns the main window's current user information window. The tests also read that accessor to
// see whether the window has closed, when it gives null.
UserInfo *TestRecordWindows::openUserInfo()
{
    control<QAction>(&m->window, "mUserinfo")->trigger();
    return m->window.userInfoWindow();
}

void TestRecordWindows::userInfoFirstUse()
{
    UserInfo *info = openUserInfo();
    QVERIFY(info && info->isVisible());
    QCOMPARE(info->windowTitle(), QStringLiteral("ユーザー情報"));
    QVERIFY(control<QLineEdit>(info, "Data(0)")->hasFocus());
    // Data(0) to Data(5) are one-line boxes; Data(6) is a multi-line one, so this loop leaves it
    // out.
    for (int i = 0; i < 6; ++i)
        QVERIFY(control<QLineEdit>(info, indexed("Data", i))->text().isEmpty());
    QTest::keyClick(control<QLineEdit>(info, "Data(2)"), Qt::Key_Escape); // Esc saves and closes, as the button does
    // Keeps checking while events are processed, as the window may go away some time after the key
    // press.
    QTRY_VERIFY(!m->window.userInfoWindow());
    // With no file yet, closing writes a complete empty profile although nothing was typed: the
    // header and seven empty fields.
    QCOMPARE(readBytes("User.usr"), QByteArray("Diary UserData For Ver8\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"));
}

void TestRecordWindows::userInfoConvertedFile()
{
    writeBytes("User.usr", "Diary UserData For Ver8\r\n\x91\xBE\x98\x59\r\n");
    UserInfo *info = openUserInfo();
    QCOMPARE(control<QLineEdit>(info, "Data(0)")->text(), QStringLiteral("太郎"));
    QCOMPARE(control<QLineEdit>(info, "Data(1)")->text(), QString());
    // Closed without an edit, the file keeps its bytes; an edit writes every field.
    control<QPushButton>(info, "Command1")->click();
    QTRY_VERIFY(!m->window.userInfoWindow());
    // A full save would add the missing fields as empty lines, so the unchanged two lines show
    // that nothing was written.
    QCOMPARE(readBytes("User.usr"), QByteArray("Diary UserData For Ver8\r\n\x91\xBE\x98\x59\r\n"));
    // The earlier window has closed, so the pointer has to be fetched again before use.
    info = openUserInfo();
    control<QLineEdit>(info, "Data(1)")->setText("x");
    control<QPushButton>(info, "Command1")->click();
    QTRY_VERIFY(!m->window.userInfoWindow());
    // After the name and "x" come five empty fields, which makes up the seven of a full profile.
    QCOMPARE(readBytes("User.usr"),
             QByteArray("Diary UserData For Ver8\r\n\x91\xBE\x98\x59\r\nx\r\n\r\n\r\n\r\n\r\n\r\n"));
}

void TestRecordWindows::userInfoMenuWhileOpen()
{
    writeBytes("User.usr", "Diary UserData For Ver8\r\nname\r\naddr\r\n\r\n\r\n\r\n\r\nx\r\ny\r\n");
    UserInfo *info = openUserInfo();
    QCOMPARE(control<QPlainTextEdit>(info, "Data(6)")->toPlainText(), QStringLiteral("x\ny"));
    // Both kinds of box are edited, so the reload has to overwrite one-line and multi-line texts
    // alike.
    control<QLineEdit>(info, "Data(0)")->setText("edited");
    control<QPlainTextEdit>(info, "Data(6)")->setPlainText("edited too");
    control<QAction>(&m->window, "mUserinfo")->trigger(); // a current file replaces every box
    // The menu action reuses the open window, and the edits that were not saved give way to the
    // file.
    QCOMPARE(m->window.userInfoWindow(), info);
    QCOMPARE(control<QLineEdit>(info, "Data(0)")->text(), QStringLiteral("name"));
    QCOMPARE(control<QPlainTextEdit>(info, "Data(6)")->toPlainText(), QStringLiteral("x\ny"));

    // Without a file there is no profile to load, which is a different case from a current file
    // with empty fields: that one would clear the boxes.
    QFile::remove(inFolder("User.usr"));
    control<QLineEdit>(info, "Data(1)")->setText("kept");
    control<QAction>(&m->window, "mUserinfo")->trigger(); // no profile yet: the boxes stay
    QCOMPARE(control<QLineEdit>(info, "Data(1)")->text(), QStringLiteral("kept"));
    QCOMPARE(m->children<UserInfo>().size(), 1);
}

void TestRecordWindows::userInfoOlderFormat()
{
    // The first line is neither empty nor the expected header, so the file counts as an older
    // format.
    const QByteArray older("\"Taro\r\nTokyo\"\r\n");
    writeBytes("User.usr", older);
    MessageBoxWatcher watcher;
    control<QAction>(&m->window, "mUserinfo")->trigger();
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].text, QStringLiteral("まず最初に日記データの変換をしてください。"));
    QCOMPARE(watcher.boxes[0].title, QStringLiteral("データ変換"));
    QCOMPARE(watcher.boxes[0].icon, QMessageBox::Warning);
    QCOMPARE(watcher.boxes[0].buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    // The converter opens in place of the user information window, and the file is not touched
    // until the user converts it.
    QVERIFY(m->window.convertWindow() && m->window.convertWindow()->isVisible());
    QVERIFY(m->children<UserInfo>().isEmpty());
    QCOMPARE(readBytes("User.usr"), older);
}

void TestRecordWindows::userInfoFailedSave()
{
    UserInfo *info = openUserInfo();
    // The letter has no code in the file's encoding, so the save must fail and name the field by
    // its caption.
    control<QLineEdit>(info, "Data(0)")->setText(QStringLiteral("Zo\u00EB"));
    control<QPlainTextEdit>(info, "Data(6)")->setPlainText("notes");
    MessageBoxWatcher watcher;
    control<QPushButton>(info, "Command1")->click();
    QCOMPARE(watcher.boxes.size(), 1);
    QVERIFY2(watcher.boxes[0].text.contains(QStringLiteral("「名前」")), qPrintable(watcher.boxes[0].text));
    QCOMPARE(m->window.userInfoWindow(), info);
    QCOMPARE(control<QLineEdit>(info, "Data(0)")->text(), QStringLiteral("Zo\u00EB"));
    // The encoding failure comes before anything reaches the disk: not even an empty file is left.
    QVERIFY(!QFile::exists(inFolder("User.usr")));

    makeFolder("User.usr"); // a folder in the way: the system's reason is shown
    control<QLineEdit>(info, "Data(0)")->setText("Zoe");
    control<QPushButton>(info, "Command1")->click();
    QCOMPARE(watcher.boxes.size(), 2);
    // The expected text is taken from strerror at run time, so the check holds in whatever
    // language the system reports its errors.
    QVERIFY(watcher.boxes[1].text.contains(QString::fromLocal8Bit(strerror(EISDIR))));
    QCOMPARE(m->window.userInfoWindow(), info);
}

void TestRecordWindows::userInfoCannotCloseFromFrame()
{
    UserInfo *info = openUserInfo();
    // The window sits inside an MDI subwindow, which owns the title bar and its buttons; the flags
    // to check are therefore those of the parent.
    auto *frame = qobject_cast<QMdiSubWindow *>(info->parentWidget());
    QVERIFY(!(frame->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(frame->windowFlags() & Qt::WindowMinMaxButtonsHint));
    QVERIFY(!frame->systemMenu());
    // Removing the button does not stop a close that arrives by other ways, such as this call, so
    // the window has to refuse it as well.
    frame->close();
    // Lets any deferred closing or deletion take place, so that the check below cannot pass too
    // early.
    QCoreApplication::processEvents();
    QCOMPARE(m->window.userInfoWindow(), info);
    QVERIFY(!QFile::exists(inFolder("User.usr")));
}

void TestRecordWindows::aboutUserLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("line");
    const QString everyone = QStringLiteral("現在はみんなのもの");
    QTest::newRow("no file") << QByteArray("<none>") << everyone;
    QTest::newRow("header only") << QByteArray("Diary UserData For Ver8\r\n") << everyone;
    QTest::newRow("empty second line") << QByteArray("Diary UserData For Ver8\r\n\r\nx\r\n") << everyone;
    QTest::newRow("current with a name") << QByteArray("Diary UserData For Ver8\r\n\x91\xBE\x98\x59\r\n")
                                         << QStringLiteral("太郎 さん");
    // An older file still gives its second line as the name, without the conversion notice that
    // the user information window shows for it.
    QTest::newRow("older format shows line 2") << QByteArray("\"Taro\r\nHanako\r\n") << QStringLiteral("Hanako さん");
}

void TestRecordWindows::aboutUserLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, line);
    if (bytes != "<none>")
        writeBytes("User.usr", bytes);
    // The text is checked twice, as the function returns it and as the label shows it once the
    // window is open.
    QCOMPARE(User(m->dir.folder()), line);
    control<QAction>(&m->window, "mVersion")->trigger();
    QCOMPARE(control<QLabel>(m->window.versionWindow(), "UserName1")->text(), line);
}

void TestRecordWindows::aboutColours()
{
    const TestFolder folder;
    fVersion window(folder.folder());
    // Stops the automatic steps, so that the counter moves just by the calls in the loop and tick
    // numbers are exact.
    control<QTimer>(&window, "Timer1")->stop();
    const QColor before = control<QLabel>(&window, "Label1")->palette().color(QPalette::WindowText);
    // Before the first step the label has the window's normal text colour; the colours begin with
    // step 1.
    QCOMPARE(before, window.palette().color(QPalette::WindowText));
    // Maps a tick to the value used for red and blue, with green as its complement: tick 2 gives
    // 58, so the colour is (58, 197, 58). Tick 74 repeats tick 1, which shows that the cycle is 73
    // steps long.
    const QMap<int, int> expected{{1, 5}, {2, 58}, {3, 211}, {72, 250}, {73, 197}, {74, 5}};
    for (int tick = 1; tick <= 74; ++tick) {
        window.colourStep();
        if (expected.contains(tick)) {
            const int c = expected[tick];
            QCOMPARE(control<QLabel>(&window, "Label1")->palette().color(QPalette::WindowText), QColor(c, 255 - c, c));
        }
        // The counter is back at 0 after this step although the colour shown is still 197; the
        // next step then gives 5 again.
        if (tick == 73)
            QCOMPARE(window.counter(), 0);
    }
    QCOMPARE(window.counter(), 5);
}

void TestRecordWindows::aboutWindow()
{
    writeBytes("User.usr", "Diary UserData For Ver8\r\nTaro\r\n");
    control<QAction>(&m->window, "mVersion")->trigger();
    fVersion *about = m->window.versionWindow();
    // Unlike the user information window, this one is a top-level window and not a child in the
    // MDI area.
    QVERIFY(about->isWindow());
    QCOMPARE(about->windowTitle(), QStringLiteral("このソフトについて"));
    QVERIFY(!(about->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint)));
    // Equal minimum and maximum sizes are what keeps the window from being resized.
    QCOMPARE(about->minimumSize(), about->maximumSize());
    QVERIFY(control<QTimer>(about, "Timer1")->isActive());
    QCOMPARE(control<QTimer>(about, "Timer1")->interval(), 100);
    // font() reports the families asked for, not the one the system found, so this holds without
    // the font being installed.
    QVERIFY(control<QLabel>(about, "Label1")->font().families().contains(QStringLiteral("ＭＳ Ｐゴシック")));
    QCOMPARE(control<QLabel>(about, "Label1")->font().pointSizeF(), 18.0);
    QVERIFY(control<QLineEdit>(about, "Author")->isReadOnly());
    QVERIFY(!control<QLineEdit>(about, "Mail")->isReadOnly() && !control<QLineEdit>(about, "Url")->isReadOnly());
    QVERIFY(control<QPushButton>(about, "Command1")->isDefault());
    // Keyboard focus is given to widgets of the active window, so the focus checks have to wait
    // for activation.
    QVERIFY(QTest::qWaitForWindowActive(about));
    QCOMPARE(QApplication::focusWidget(), control<QPushButton>(about, "Command1"));
    // The list goes once round the window and ends at the button it started from. Author is
    // read-only but still takes its turn.
    for (QWidget *next : {static_cast<QWidget *>(control<QLineEdit>(about, "Mail")),
                          static_cast<QWidget *>(control<QLineEdit>(about, "Url")),
                          static_cast<QWidget *>(control<QLineEdit>(about, "Author")),
                          static_cast<QWidget *>(control<QPushButton>(about, "Command1"))}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }

    // Opening again while open keeps the window and its user line.
    writeBytes("User.usr", "Diary UserData For Ver8\r\nHanako\r\n");
    control<QAction>(&m->window, "mVersion")->trigger();
    QCOMPARE(m->window.versionWindow(), about);
    // The line was read when the window opened; a second trigger does not read the changed file.
    QCOMPARE(control<QLabel>(about, "UserName1")->text(), QStringLiteral("Taro さん"));

    // Enter in a box presses OK, which closes the window.
    control<QLineEdit>(about, "Mail")->setFocus();
    // A line edit passes Return on to the dialog, which presses its default button, checked above
    // to be Command1.
    QTest::keyClick(control<QLineEdit>(about, "Mail"), Qt::Key_Return);
    QTRY_VERIFY(!m->window.versionWindow());
    control<QAction>(&m->window, "mVersion")->trigger();
    // Once the window has closed, the next trigger builds a new one, which reads the file again
    // and shows the new name.
    QCOMPARE(control<QLabel>(m->window.versionWindow(), "UserName1")->text(), QStringLiteral("Hanako さん"));
}

void TestRecordWindows::userInfoChangedOnDisk()
{
    // The other computer's profile arrives by rename while the window is
    // open: closing asks before overwriting it; キャンセル keeps the window
    // open with its texts and the file as it came.
    writeBytes("User.usr", "Diary UserData For Ver8\r\nTaro\r\n");
    UserInfo *info = openUserInfo();
    control<QLineEdit>(info, "Data(1)")->setText("here");
    writeBytes(".sync-tmp", "Diary UserData For Ver8\r\nHanako\r\n");
    // rename puts a different file under the name in one step, so the window meets a replaced file
    // and not one rewritten in place.
    QCOMPARE(::rename(nativeInFolder(".sync-tmp").constData(), nativeInFolder("User.usr").constData()), 0);
    {
        MessageBoxWatcher cancel(QMessageBox::Cancel);
        control<QPushButton>(info, "Command1")->click();
        QCOMPARE(cancel.boxes.size(), 1);
        QVERIFY(cancel.boxes[0].text.contains(QStringLiteral("上書きしますか？")));
    }
    QVERIFY(m->window.userInfoWindow());
    QCOMPARE(control<QLineEdit>(info, "Data(1)")->text(), QStringLiteral("here"));
    QCOMPARE(readBytes("User.usr"), QByteArray("Diary UserData For Ver8\r\nHanako\r\n"));
    {
        MessageBoxWatcher overwrite(QMessageBox::Ok); // the first button, 上書き
        control<QPushButton>(info, "Command1")->click();
        QCOMPARE(overwrite.boxes.size(), 1);
    }
    QTRY_VERIFY(!m->window.userInfoWindow());
    // The window's own texts win as a whole: the name goes back to Taro, which it had loaded, and
    // the two versions are not merged.
    QCOMPARE(readBytes("User.usr"), QByteArray("Diary UserData For Ver8\r\nTaro\r\nhere\r\n\r\n\r\n\r\n\r\n\r\n"));
}

// Widgets need a QApplication, which this main creates, unlike the guiless one.
QTEST_MAIN(TestRecordWindows)
#include "tst_recordwindows.moc"
