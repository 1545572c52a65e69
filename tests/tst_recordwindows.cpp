// The health window, the user information window and the About window.
#include "UiSupport.h"
#include "convert/ConvertWindow.h"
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

class TestRecordWindows : public QObject {
    Q_OBJECT
private slots:
    void init() { m = new MainFixture; }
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

fHealth *TestRecordWindows::openHealth(const QString &year, int month, int day)
{
    m->openDay(year, month, day);
    m->window.dayWindow()->Title->setText("T");
    m->window.dayWindow()->bMenu[1]->click();
    return m->children<fHealth>().last();
}

void TestRecordWindows::healthOpensWithRecord()
{
    writeBytes("19986d5.hlt", "170\r\n60\r\n7\r\n36.5\r\n120\r\n80\r\n65\r\n\x8C\xB3\x8B\x43\r\nline2\r\n");
    fHealth *health = openHealth("1998", 6, 5);
    QCOMPARE(health->windowTitle(), QStringLiteral("今日の健康状態-1998/6/5"));
    QCOMPARE(health->texts(),
             (QStringList{"170", "60", "7", "36.5", "120", "80", "65", QStringLiteral("元気\r\nline2")}));
    QVERIFY(health->Data[0]->hasFocus());
    QCOMPARE(health->Labels[3]->text(), QStringLiteral("体温(゜C)"));
    QCOMPARE(health->Labels[7]->buddy(), health->Data7);
    QCOMPARE(health->Command1->text(), QStringLiteral("保存(&S)"));
    // Tab moves the focus from Data(0) to Data(7), then to the button.
    for (int i = 1; i <= 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *expected = i < 7 ? static_cast<QWidget *>(health->Data[i])
            : i == 7              ? static_cast<QWidget *>(health->Data7)
                                  : health->Command1;
        QCOMPARE(QApplication::focusWidget(), expected);
    }
}

void TestRecordWindows::healthSaveEmptyAndTwoWindows()
{
    fHealth *first = openHealth("1998", 6, 5);
    QCOMPARE(first->texts(), QStringList(8));
    first->Command1->click();
    QCOMPARE(readBytes("19986d5.hlt"), QByteArray("\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"));

    m->window.dayWindow()->bMenu[1]->click();
    fHealth *second = m->children<fHealth>().last();
    QVERIFY(first != second);
    first->Data[0]->setText("first");
    second->Data[0]->setText("second");
    second->Data7->setPlainText("a\nb\n");
    // The first save of two windows wins; the other asks before it replaces it.
    first->Command1->click();
    QCOMPARE(readBytes("19986d5.hlt"), QByteArray("first\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"));
    {
        MessageBoxWatcher cancel(QMessageBox::Cancel);
        second->Command1->click();
        QCOMPARE(cancel.boxes.size(), 1);
    }
    QCOMPARE(readBytes("19986d5.hlt"), QByteArray("first\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"));
    {
        MessageBoxWatcher overwrite(QMessageBox::Ok);
        second->fHSave->trigger();
        QCOMPARE(overwrite.boxes.size(), 1);
    }
    QCOMPARE(readBytes("19986d5.hlt"), QByteArray("second\r\n\r\n\r\n\r\n\r\n\r\n\r\na\r\nb\r\n\r\n"));
    m->window.dayWindow()->bMenu[1]->click();
    QCOMPARE(m->children<fHealth>().last()->Data7->toPlainText(), QStringLiteral("a\nb\n"));
}

void TestRecordWindows::healthUntouchedKeepsBytes()
{
    // A lone LF inside a one-line field and in the notes, codes of the NEC and
    // IBM rows: the window shows them and saves them back byte for byte.
    const QByteArray bytes = "1\n70\r\n\xFA\x5B\r\n\r\n\r\n\r\n\r\n\r\nnote\nmore \xED\x40\r\nend\r\n";
    writeBytes("19986d5.hlt", bytes);
    fHealth *health = openHealth("1998", 6, 5);
    QCOMPARE(health->Data[0]->text(), QStringLiteral("1\n70"));
    health->Command1->click();
    QCOMPARE(readBytes("19986d5.hlt"), bytes);
}

void TestRecordWindows::healthKeepsItsDay()
{
    fHealth *health = openHealth("1998", 6, 5);
    m->openDay("1998", 7, 1);
    health->Data[1]->setText(QStringLiteral(" 60,5kg "));
    const QString longText(40000, u'x');
    health->Data[6]->setText(longText);
    health->Command1->click();
    QCOMPARE(readBytes("19986d5.hlt"),
             QByteArray("\r\n 60,5kg \r\n\r\n\r\n\r\n\r\n") + longText.toLatin1() + "\r\n\r\n");
    QVERIFY(!QFile::exists("19987d1.hlt"));
}

void TestRecordWindows::healthAccessKeyAndMenu()
{
    fHealth *health = openHealth("1998", 6, 5);
    QCOMPARE(m->window.menuBar()->actions(), QList<QAction *>{health->fHSave});
    QCOMPARE(health->fHSave->text(), QStringLiteral("健康状態の保存(&S)"));
    health->Data[0]->setFocus();
    QTest::keyClicks(health->Data[0], "170");
    QTest::keyClick(health->Data[0], Qt::Key_S, Qt::AltModifier);
    QCOMPARE(readBytes("19986d5.hlt"), QByteArray("170\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"));
    QCOMPARE(health->Data[0]->text(), QStringLiteral("170"));
}

void TestRecordWindows::healthFailedSave()
{
    writeBytes("19986d5.hlt", "old\r\n");
    QFile::setPermissions("19986d5.hlt", QFileDevice::ReadOwner);
    fHealth *health = openHealth("1998", 6, 5);
    health->Data[0]->setText("new");
    MessageBoxWatcher watcher;
    health->Command1->click();
    QCOMPARE(watcher.boxes.size(), 1);
    QVERIFY(watcher.boxes[0].text.contains(QStringLiteral("読み取り専用")));
    QCOMPARE(health->Data[0]->text(), QStringLiteral("new"));
    QCOMPARE(readBytes("19986d5.hlt"), QByteArray("old\r\n"));

    // A character the file cannot hold is named with its field.
    QFile::setPermissions("19986d5.hlt", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    health->Data[0]->setText("ok");
    health->Data[4]->setText(QStringLiteral("120\U0001F600"));
    health->Command1->click();
    QCOMPARE(watcher.boxes.size(), 2);
    QVERIFY2(watcher.boxes[1].text.contains(QStringLiteral("「血圧(上)」")), qPrintable(watcher.boxes[1].text));
    QCOMPARE(readBytes("19986d5.hlt"), QByteArray("old\r\n"));
}

UserInfo *TestRecordWindows::openUserInfo()
{
    m->window.mUserinfo->trigger();
    return m->window.userInfoWindow();
}

void TestRecordWindows::userInfoFirstUse()
{
    UserInfo *info = openUserInfo();
    QVERIFY(info && info->isVisible());
    QCOMPARE(info->windowTitle(), QStringLiteral("ユーザー情報"));
    QVERIFY(info->Data[0]->hasFocus());
    for (QLineEdit *box : info->Data)
        QVERIFY(box->text().isEmpty());
    QTest::keyClick(info->Data[2], Qt::Key_Escape); // Esc saves and closes, as the button does
    QTRY_VERIFY(!m->window.userInfoWindow());
    QCOMPARE(readBytes("User.usr"), QByteArray("Diary UserData For Ver8\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"));
}

void TestRecordWindows::userInfoConvertedFile()
{
    writeBytes("User.usr", "Diary UserData For Ver8\r\n\x91\xBE\x98\x59\r\n");
    UserInfo *info = openUserInfo();
    QCOMPARE(info->Data[0]->text(), QStringLiteral("太郎"));
    QCOMPARE(info->Data[1]->text(), QString());
    // Closed without an edit, the file keeps its bytes; an edit writes every field.
    info->Command1->click();
    QTRY_VERIFY(!m->window.userInfoWindow());
    QCOMPARE(readBytes("User.usr"), QByteArray("Diary UserData For Ver8\r\n\x91\xBE\x98\x59\r\n"));
    info = openUserInfo();
    info->Data[1]->setText("x");
    info->Command1->click();
    QTRY_VERIFY(!m->window.userInfoWindow());
    QCOMPARE(readBytes("User.usr"),
             QByteArray("Diary UserData For Ver8\r\n\x91\xBE\x98\x59\r\nx\r\n\r\n\r\n\r\n\r\n\r\n"));
}

void TestRecordWindows::userInfoMenuWhileOpen()
{
    writeBytes("User.usr", "Diary UserData For Ver8\r\nname\r\naddr\r\n\r\n\r\n\r\n\r\nx\r\ny\r\n");
    UserInfo *info = openUserInfo();
    QCOMPARE(info->Data6->toPlainText(), QStringLiteral("x\ny"));
    info->Data[0]->setText("edited");
    info->Data6->setPlainText("edited too");
    m->window.mUserinfo->trigger(); // a current file replaces every box
    QCOMPARE(m->window.userInfoWindow(), info);
    QCOMPARE(info->Data[0]->text(), QStringLiteral("name"));
    QCOMPARE(info->Data6->toPlainText(), QStringLiteral("x\ny"));

    QFile::remove("User.usr");
    info->Data[1]->setText("kept");
    m->window.mUserinfo->trigger(); // no profile yet: the boxes stay
    QCOMPARE(info->Data[1]->text(), QStringLiteral("kept"));
    QCOMPARE(m->children<UserInfo>().size(), 1);
}

void TestRecordWindows::userInfoOlderFormat()
{
    const QByteArray older("\"Taro\r\nTokyo\"\r\n");
    writeBytes("User.usr", older);
    MessageBoxWatcher watcher;
    m->window.mUserinfo->trigger();
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].text, QStringLiteral("まず最初に日記データの変換をしてください。"));
    QCOMPARE(watcher.boxes[0].title, QStringLiteral("データ変換"));
    QCOMPARE(watcher.boxes[0].icon, QMessageBox::Warning);
    QCOMPARE(watcher.boxes[0].buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    QVERIFY(m->window.convertWindow() && m->window.convertWindow()->isVisible());
    QVERIFY(m->children<UserInfo>().isEmpty());
    QCOMPARE(readBytes("User.usr"), older);
}

void TestRecordWindows::userInfoFailedSave()
{
    UserInfo *info = openUserInfo();
    info->Data[0]->setText(QStringLiteral("Zo\u00EB"));
    info->Data6->setPlainText("notes");
    MessageBoxWatcher watcher;
    info->Command1->click();
    QCOMPARE(watcher.boxes.size(), 1);
    QVERIFY2(watcher.boxes[0].text.contains(QStringLiteral("「名前」")), qPrintable(watcher.boxes[0].text));
    QCOMPARE(m->window.userInfoWindow(), info);
    QCOMPARE(info->Data[0]->text(), QStringLiteral("Zo\u00EB"));
    QVERIFY(!QFile::exists("User.usr"));

    QDir().mkdir("User.usr"); // a folder in the way: the system's reason is shown
    info->Data[0]->setText("Zoe");
    info->Command1->click();
    QCOMPARE(watcher.boxes.size(), 2);
    QVERIFY(watcher.boxes[1].text.contains(QString::fromLocal8Bit(strerror(EISDIR))));
    QCOMPARE(m->window.userInfoWindow(), info);
}

void TestRecordWindows::userInfoCannotCloseFromFrame()
{
    UserInfo *info = openUserInfo();
    auto *frame = qobject_cast<QMdiSubWindow *>(info->parentWidget());
    QVERIFY(!(frame->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(frame->windowFlags() & Qt::WindowMinMaxButtonsHint));
    QVERIFY(!frame->systemMenu());
    frame->close();
    QCoreApplication::processEvents();
    QCOMPARE(m->window.userInfoWindow(), info);
    QVERIFY(!QFile::exists("User.usr"));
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
    QTest::newRow("older format shows line 2") << QByteArray("\"Taro\r\nHanako\r\n") << QStringLiteral("Hanako さん");
}

void TestRecordWindows::aboutUserLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, line);
    if (bytes != "<none>")
        writeBytes("User.usr", bytes);
    QCOMPARE(User(), line);
    m->window.mVersion->trigger();
    QCOMPARE(m->window.versionWindow()->UserName1->text(), line);
}

void TestRecordWindows::aboutColours()
{
    fVersion window;
    window.Timer1->stop();
    const QColor before = window.Label1->palette().color(QPalette::WindowText);
    QCOMPARE(before, window.palette().color(QPalette::WindowText));
    const QMap<int, int> expected{{1, 5}, {2, 58}, {3, 211}, {72, 250}, {73, 197}, {74, 5}};
    for (int tick = 1; tick <= 74; ++tick) {
        window.colourStep();
        if (expected.contains(tick)) {
            const int c = expected[tick];
            QCOMPARE(window.Label1->palette().color(QPalette::WindowText), QColor(c, 255 - c, c));
        }
        if (tick == 73)
            QCOMPARE(window.counter(), 0);
    }
    QCOMPARE(window.counter(), 5);
}

void TestRecordWindows::aboutWindow()
{
    writeBytes("User.usr", "Diary UserData For Ver8\r\nTaro\r\n");
    m->window.mVersion->trigger();
    fVersion *about = m->window.versionWindow();
    QVERIFY(about->isWindow());
    QCOMPARE(about->windowTitle(), QStringLiteral("このソフトについて"));
    QVERIFY(!(about->windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint)));
    QCOMPARE(about->minimumSize(), about->maximumSize());
    QVERIFY(about->Timer1->isActive());
    QCOMPARE(about->Timer1->interval(), 100);
    QVERIFY(about->Label1->font().families().contains(QStringLiteral("ＭＳ Ｐゴシック")));
    QCOMPARE(about->Label1->font().pointSizeF(), 18.0);
    QVERIFY(about->Author->isReadOnly());
    QVERIFY(!about->Mail->isReadOnly() && !about->Url->isReadOnly());
    QVERIFY(about->Command1->isDefault());
    QVERIFY(QTest::qWaitForWindowActive(about));
    QCOMPARE(QApplication::focusWidget(), about->Command1);
    for (QWidget *next : {static_cast<QWidget *>(about->Mail), static_cast<QWidget *>(about->Url),
                          static_cast<QWidget *>(about->Author), static_cast<QWidget *>(about->Command1)}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }

    // Opening again while open keeps the window and its user line.
    writeBytes("User.usr", "Diary UserData For Ver8\r\nHanako\r\n");
    m->window.mVersion->trigger();
    QCOMPARE(m->window.versionWindow(), about);
    QCOMPARE(about->UserName1->text(), QStringLiteral("Taro さん"));

    // Enter in a box presses OK, which closes the window.
    about->Mail->setFocus();
    QTest::keyClick(about->Mail, Qt::Key_Return);
    QTRY_VERIFY(!m->window.versionWindow());
    m->window.mVersion->trigger();
    QCOMPARE(m->window.versionWindow()->UserName1->text(), QStringLiteral("Hanako さん"));
}

void TestRecordWindows::userInfoChangedOnDisk()
{
    // The other computer's profile arrives by rename while the window is
    // open: closing asks before overwriting it; キャンセル keeps the window
    // open with its texts and the file as it came.
    writeBytes("User.usr", "Diary UserData For Ver8\r\nTaro\r\n");
    UserInfo *info = openUserInfo();
    info->Data[1]->setText("here");
    writeBytes(".sync-tmp", "Diary UserData For Ver8\r\nHanako\r\n");
    QCOMPARE(::rename(".sync-tmp", "User.usr"), 0);
    {
        MessageBoxWatcher cancel(QMessageBox::Cancel);
        info->Command1->click();
        QCOMPARE(cancel.boxes.size(), 1);
        QVERIFY(cancel.boxes[0].text.contains(QStringLiteral("上書きしますか？")));
    }
    QVERIFY(m->window.userInfoWindow());
    QCOMPARE(info->Data[1]->text(), QStringLiteral("here"));
    QCOMPARE(readBytes("User.usr"), QByteArray("Diary UserData For Ver8\r\nHanako\r\n"));
    {
        MessageBoxWatcher overwrite(QMessageBox::Ok); // the first button, 上書き
        info->Command1->click();
        QCOMPARE(overwrite.boxes.size(), 1);
    }
    QTRY_VERIFY(!m->window.userInfoWindow());
    QCOMPARE(readBytes("User.usr"), QByteArray("Diary UserData For Ver8\r\nTaro\r\nhere\r\n\r\n\r\n\r\n\r\n\r\n"));
}

QTEST_MAIN(TestRecordWindows)
#include "tst_recordwindows.moc"
