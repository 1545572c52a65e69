// SPDX-License-Identifier: GPL-3.0-or-later
// Drafts seen from the main window: the day list's row of marks (別の版,
// then 下書き) and what it tells a screen reader, ﾌｧｲﾙ → 「保存していない下書き」
// and the day it opens, the drafts kept when the main window closes or 終了
// ends the program, and the real program killed with SIGKILL while a journal
// holds unsaved text: the draft is there, whole, and the next start offers it;
// ended by SIGTERM, it keeps what was typed a moment before.
#include "DraftSupport.h"
#include "PictureSupport.h"
#include "ProgramRun.h"

#include "windows/DraftKeeper.h"
#include "windows/DraftsWindow.h"
#include "windows/FDocument.h"
#include "windows/FHealth.h"
#include "windows/Messages.h"

#include "store/calendar/DateKey.h"
#include "store/diary/UserSettings.h"
#include "store/pictures/Pictures.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <csignal>

using namespace quilmo;
using namespace testsupport;

namespace {

QPlainTextEdit *textOf(fDocument *window) { return control<QPlainTextEdit>(window, "Document"); }

QListWidgetItem *entry(MainFixture &f, int day) { return control<DayListWidget>(f.panel(), "DayList")->item(day); }

// One slot of the row of marks (16 x 16 from x), as an image.
QImage slot(const QIcon &icon, int x)
{
    // The row has room for each of the four kinds of mark, 2 pixels apart.
    const QPixmap row = icon.pixmap(QSize(70, 16), 1.0);
    return row.toImage().convertToFormat(QImage::Format_ARGB32).copy(x, 0, 16, 16);
}

QImage mark(const char *resource)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QIcon(QLatin1String(resource)).paint(&painter, QRect(0, 0, 16, 16));
    return image;
}

bool blank(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

// A command line tool, or why the test cannot run without it.
QString tool(const char *name) { return QStandardPaths::findExecutable(QLatin1String(name)); }

// Runs xdotool with the arguments; its output.
QByteArray xdotool(const QString &display, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(environment);
    process.start(tool("xdotool"), arguments);
    if (!process.waitForFinished(15000))
        process.kill();
    return process.readAllStandardOutput();
}

} // namespace

class TestDraftList : public QObject {
    Q_OBJECT
private slots:
    void dayListMarks();
    void marksInFixedOrder();
    void draftsWindowListsAndOpens();
    void draftsMenuAccessKeys();
    void mainWindowCloseKeepsDrafts_data();
    void mainWindowCloseKeepsDrafts();
    void killedProgramKeepsDraft();
};

void TestDraftList::dayListMarks()
{
    MainFixture f;
    writeBytes("20241d1.dia", "New year\r\n\r\n");
    writeBytes("20241d1.sync-conflict-20240101-101010-ABCDEFG.dia", "Other\r\n\r\n");
    writeBytes("20241d2.dia", "Second\r\n\r\n");
    f.goTo("2024", 1);
    QCOMPARE(entry(f, 2)->data(Qt::AccessibleDescriptionRole).toString(), QString());
    QVERIFY(entry(f, 2)->icon().isNull());
    // A window's first draft marks its day at once; a save takes it away.
    fDocument *second = f.window.openJournal({2024, 1, 2}, QStringLiteral("Second"));
    QTest::keyClicks(textOf(second), QStringLiteral("unsaved"));
    second->keepDraftNow();
    QTRY_COMPARE_WITH_TIMEOUT(entry(f, 2)->data(Qt::AccessibleDescriptionRole).toString(),
                              QStringLiteral("保存していない下書きあり"), kWriterWait);
    QCOMPARE(entry(f, 2)->toolTip(), QStringLiteral("保存していない下書きあり"));
    QVERIFY(!entry(f, 2)->icon().isNull());
    // The holiday first, then 別の版, then 下書き.
    fDocument *first = f.window.openJournal({2024, 1, 1}, QStringLiteral("New year"));
    QTest::keyClicks(textOf(first), QStringLiteral("unsaved"));
    first->keepDraftNow();
    QTRY_COMPARE_WITH_TIMEOUT(entry(f, 1)->data(Qt::AccessibleDescriptionRole).toString(),
                              QStringLiteral("元日\u3000別の版があります\u3000保存していない下書きあり"), kWriterWait);
    // A health window's draft marks the day too.
    fHealth *health = f.window.openHealth({2024, 1, 3});
    QTest::keyClicks(control<QLineEdit>(health, "Data(0)"), QStringLiteral("170"));
    health->keepDraftNow();
    QTRY_COMPARE_WITH_TIMEOUT(entry(f, 3)->data(Qt::AccessibleDescriptionRole).toString(),
                              QStringLiteral("保存していない下書きあり"), kWriterWait);
    // Saved: the mark goes, the entry shows the title.
    control<QPushButton>(second, "bDMenu(0)")->click();
    QTRY_COMPARE_WITH_TIMEOUT(entry(f, 2)->data(Qt::AccessibleDescriptionRole).toString(), QString(), kWriterWait);
    QVERIFY(entry(f, 2)->icon().isNull());
    QCOMPARE(entry(f, 2)->text(), QStringLiteral("2:Second"));
    // The marks stay when the month is shown again.
    f.goTo("2024", 2);
    f.goTo("2024", 1);
    QCOMPARE(entry(f, 3)->data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("保存していない下書きあり"));
}

void TestDraftList::marksInFixedOrder()
{
    MainFixture f;
    writeBytes("19986d5.dia", "Here\r\n\r\n");
    writeBytes("19986d5.sync-conflict-20240605-101010-ABCDEFG.dia", "There\r\n\r\n");
    f.goTo("1998", 6);
    const QImage other = mark(":/othercopy.svg");
    const QImage draft = mark(":/draft.svg");
    QCOMPARE(slot(entry(f, 5)->icon(), 0), other);
    QVERIFY(blank(slot(entry(f, 5)->icon(), 18)));
    fDocument *journal = f.window.openJournal({1998, 6, 5}, QStringLiteral("Here"));
    QTest::keyClicks(textOf(journal), QStringLiteral("x"));
    journal->keepDraftNow();
    QTRY_VERIFY_WITH_TIMEOUT(slot(entry(f, 5)->icon(), 18) == draft, kWriterWait);
    QCOMPARE(slot(entry(f, 5)->icon(), 0), other);
    QVERIFY(blank(slot(entry(f, 5)->icon(), 36)));
    // Pictures of the day: their mark stands third, and tells how many.
    QVERIFY(addPictureData(diary(), {1998, 6, 5}, QStringLiteral("a.png"), encoded(quarters(), "png")).ok());
    QVERIFY(addPictureData(diary(), {1998, 6, 5}, QStringLiteral("b.png"), encoded(quarters(), "png")).ok());
    QTRY_COMPARE(slot(entry(f, 5)->icon(), 36), mark(":/picture.svg"));
    QCOMPARE(slot(entry(f, 5)->icon(), 18), draft);
    QCOMPARE(entry(f, 5)->data(Qt::AccessibleDescriptionRole).toString(),
             QStringLiteral("別の版があります\u3000保存していない下書きあり\u3000写真 2枚"));
    // A day with a draft alone: the draft's mark stands first.
    fDocument *sixth = f.window.openJournal({1998, 6, 6}, QString());
    QTest::keyClicks(textOf(sixth), QStringLiteral("x"));
    sixth->keepDraftNow();
    QTRY_VERIFY_WITH_TIMEOUT(!entry(f, 6)->icon().isNull(), kWriterWait);
    QCOMPARE(slot(entry(f, 6)->icon(), 0), draft);
    QVERIFY(blank(slot(entry(f, 6)->icon(), 18)));
    // A health record alone, with a draft of its journal: the draft's mark,
    // then the health record's.
    writeBytes("19986d6.hlt", "170\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(slot(entry(f, 6)->icon(), 18) == mark(":/health.svg"), 5000);
    QCOMPARE(slot(entry(f, 6)->icon(), 0), draft);
    QVERIFY(blank(slot(entry(f, 6)->icon(), 36)));
}

void TestDraftList::draftsWindowListsAndOpens()
{
    MainFixture f;
    writeBytes("19986d5.dia", "Rain\r\nbefore\r\n");
    // A closed window's draft, a damaged draft, and an open window's draft.
    fDocument *closed = f.window.openJournal({1998, 6, 5}, QStringLiteral("Rain"));
    closed->findChild<QPlainTextEdit *>("Document")->selectAll();
    QTest::keyClicks(textOf(closed), QStringLiteral("written, then closed"));
    closeByFrame(closed);
    DraftStore::of(diary())->waitUntilDone();
    QTest::qWait(15);
    QVERIFY(QDir().mkpath(draftsPath()));
    QFile damaged(draftsPath() + "/1998-06-07.journal.damaged000001.draft");
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a draft");
    damaged.close();
    fHealth *open = f.window.openHealth({1998, 6, 6});
    QTest::keyClicks(control<QLineEdit>(open, "Data(0)"), QStringLiteral("170"));
    open->keepDraftNow();
    DraftStore::of(diary())->waitUntilDone();

    control<QAction>(&f.window, "mDrafts")->trigger();
    DraftsWindow *window = f.window.draftsWindow();
    QVERIFY(window);
    QCOMPARE(f.children<DraftsWindow>().size(), 1);
    QCOMPARE(window->windowTitle(), QStringLiteral("保存していない下書き"));
    QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(qobject_cast<QMdiSubWindow *>(window->parentWidget()));
    auto *list = control<QTreeWidget>(window, "DraftList");
    QCOMPARE(list->topLevelItemCount(), 3);
    // Newest first: the open window's, the damaged one (by its file's time), the closed window's.
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("1998年6月6日(土)"));
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("健康状態"));
    QVERIFY(list->topLevelItem(0)->text(3).startsWith(QStringLiteral("（開いているウィンドウ）")));
    QCOMPARE(list->topLevelItem(1)->text(3), QStringLiteral("（読めない下書き）"));
    QVERIFY(list->topLevelItem(1)->toolTip(0).contains(damaged.fileName()));
    QCOMPARE(list->topLevelItem(2)->text(0), QStringLiteral("1998年6月5日(金)"));
    QCOMPARE(list->topLevelItem(2)->text(1), QStringLiteral("日記"));
    QCOMPARE(list->topLevelItem(2)->text(2), draftTime(window->drafts().at(2).written));
    QCOMPARE(list->topLevelItem(2)->text(3), QStringLiteral("written, then closed"));
    QVERIFY(control<QLabel>(window, "Summary")->text().contains(draftsPath()));
    // Enter on the closed window's draft opens its day's journal with the offer.
    list->setCurrentItem(list->topLevelItem(2));
    QTest::keyClick(list, Qt::Key_Return);
    QList<fDocument *> journals = f.children<fDocument>();
    QCOMPARE(journals.size(), 1);
    QCOMPARE(journals.first()->windowTitle(), QStringLiteral("1998/6/5-Rain"));
    QVERIFY(control<QToolButton>(journals.first(), "bDraft")->isVisibleTo(journals.first()));
    QCOMPARE(control<CalendarPanel>(&f.window, "Picture1")->selectedDate(), QDate(1998, 6, 5));
    // The open window's draft brings that window to the front.
    f.window.showDrafts();
    list->setCurrentItem(list->topLevelItem(0));
    control<QPushButton>(window, "bOpen")->click();
    QCOMPARE(f.children<fHealth>().size(), 1);
    QCOMPARE(control<QMdiArea>(&f.window, "childArea")->activeSubWindow()->widget(), open);
    // The list follows the drafts: a save takes the row away.
    control<QPushButton>(open, "Command1")->click();
    QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 2, kWriterWait);
    // Esc closes it.
    QPointer<DraftsWindow> gone(window);
    f.window.showDrafts();
    QTest::keyClick(list, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), kWriterWait);
}

void TestDraftList::draftsMenuAccessKeys()
{
    MainFixture f;
    auto *file = control<QMenu>(&f.window, "mFile");
    QAction *drafts = control<QAction>(&f.window, "mDrafts");
    QVERIFY(file->actions().contains(drafts));
    QCOMPARE(drafts->text(), QStringLiteral("保存していない下書き(&D)"));
    // Every item of ﾌｧｲﾙ has an access key of its own.
    QStringList keys;
    for (const QAction *item : file->actions()) {
        if (item->isSeparator())
            continue;
        const QString key = QKeySequence::mnemonic(item->text()).toString();
        QVERIFY2(!key.isEmpty(), qPrintable(item->text()));
        QVERIFY2(!keys.contains(key), qPrintable(item->text()));
        keys << key;
    }
    // Alt+F, D opens it.
    f.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    QTest::keyClick(&f.window, Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(file->isVisible(), kWriterWait);
    QTest::keyClick(file, Qt::Key_D);
    QTRY_VERIFY_WITH_TIMEOUT(f.window.draftsWindow(), kWriterWait);
}

void TestDraftList::mainWindowCloseKeepsDrafts_data()
{
    QTest::addColumn<bool>("exit");
    QTest::newRow("the main window's close box") << false;
    QTest::newRow("終了") << true;
}

void TestDraftList::mainWindowCloseKeepsDrafts()
{
    QFETCH(bool, exit);
    MainFixture f;
    writeBytes("19986d5.dia", "Rain\r\nbefore\r\n");
    writeBytes("19986d5.hlt", "170\r\n");
    const QMap<QString, QByteArray> before = folderBytes(f.dir.path());
    fDocument *journal = f.window.openJournal({1998, 6, 5}, QStringLiteral("Rain"));
    fHealth *health = f.window.openHealth({1998, 6, 5});
    textOf(journal)->moveCursor(QTextCursor::End);
    QTest::keyClicks(textOf(journal), QStringLiteral(" and the last words"));
    QTest::keyClicks(control<QLineEdit>(health, "Data(1)"), QStringLiteral("62.5"));
    // No time for the delay: the end of the program writes them, and waits.
    MessageBoxWatcher boxes;
    if (exit)
        control<QAction>(&f.window, "mExit")->trigger();
    else
        f.window.close();
    QCOMPARE(draftFiles().size(), 2);
    QCOMPARE(folderBytes(f.dir.path()), before);
    QVERIFY(boxes.boxes.isEmpty());
    QStringList beginnings;
    for (const DraftSummary &draft : listedDrafts())
        beginnings << draft.beginnings.join(u'|');
    beginnings.sort();
    QCOMPARE(beginnings, QStringList({"170|62.5||||||", "before and the last words"}));
}

void TestDraftList::killedProgramKeepsDraft()
{
    for (const char *needed : {"Xvfb", "xdotool"}) {
        if (tool(needed).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/install-deps.sh --test installs it)")
                                 .arg(QLatin1String(needed))));
    }
    QTemporaryDir work;
    const QString diaryPath = work.filePath("diary");
    const QString dataHome = work.filePath("data");
    QVERIFY(QDir().mkpath(diaryPath));
    // Day 1 of this month: the entry the day list selects at start.
    const QDate today = QDate::currentDate();
    const QString name = fileStem(today.year(), today.month(), 1) + QStringLiteral(".dia");
    TestFolder folder(diaryPath);
    writeBytes(name, "Kill\r\nbefore\r\n");
    const QString drafts = dataHome + "/quilmo/drafts/" + folderKey(DataFolder(diaryPath));

    QProcess xvfb;
    xvfb.start(tool("Xvfb"), {"-displayfd", "1", "-screen", "0", "1280x900x24", "-nolisten", "tcp", "-noreset"});
    QVERIFY(xvfb.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(xvfb.canReadLine(), 10000);
    const QString display = u':' + QString::fromLatin1(xvfb.readLine().trimmed());
    const auto run = [&](ProgramRun &program) {
        program.addEnvironment("DISPLAY=" + display.toLatin1());
        program.addEnvironment("QT_QPA_PLATFORM=xcb");
        program.addEnvironment("XDG_DATA_HOME=" + QFile::encodeName(dataHome));
        program.addEnvironment("XDG_CONFIG_HOME=" + QFile::encodeName(work.filePath("config")));
        program.addEnvironment("XDG_CACHE_HOME=" + QFile::encodeName(work.filePath("cache")));
        program.addEnvironment("XDG_RUNTIME_DIR=" + QFile::encodeName(work.path()));
        QVERIFY(program.start());
        QByteArray window;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(window = xdotool(display, {"search", "--onlyvisible", "--name", "^Quilmo Ver8$"}).split('\n').first())
                 .isEmpty(),
            20000);
        xdotool(display, {"windowfocus", "--sync", QString::fromLatin1(window)});
        QTest::qWait(300);
    };
    {
        // Typed into the day's journal, kept as a draft, then killed outright.
        ProgramRun program(QUILMO_PROGRAM, {}, diaryPath);
        run(program);
        // The focus starts on the year's first button; three Tabs reach the day list.
        xdotool(display, {"key", "--delay", "100", "Tab", "Tab", "Tab", "Return"});
        QTest::qWait(700);
        xdotool(display, {"key", "alt+d"});
        QTest::qWait(700);
        xdotool(display, {"key", "ctrl+End"});
        xdotool(display, {"type", "--delay", "20", " typed and killed"});
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(drafts).entryList({"*.draft"}, QDir::Files).isEmpty(), kDraftDelay + 5000);
        QCOMPARE(::kill(program.pid(), SIGKILL), 0);
        QVERIFY(program.wait());
        QCOMPARE(program.signal(), SIGKILL);
    }
    QCOMPARE(readBytes(name), QByteArray("Kill\r\nbefore\r\n"));
    const QList<DraftSummary> kept = DraftStore(drafts, folderKey(DataFolder(diaryPath))).list();
    QCOMPARE(kept.size(), 1);
    QVERIFY(!kept.first().damaged());
    QCOMPARE(kept.first().beginnings.first(), QStringLiteral("before typed and killed"));
    {
        // The next start offers it: ﾌｧｲﾙ → 保存していない下書き, Enter, 下書きを戻す, Ctrl+S.
        ProgramRun program(QUILMO_PROGRAM, {}, diaryPath);
        run(program);
        xdotool(display, {"key", "--delay", "300", "alt+f", "d"});
        QTest::qWait(700);
        xdotool(display, {"key", "Return"});
        QTest::qWait(700);
        xdotool(display, {"key", "alt+r"});
        QTest::qWait(500);
        xdotool(display, {"key", "ctrl+s"});
        QTRY_COMPARE_WITH_TIMEOUT(readBytes(name), QByteArray("Kill\r\nbefore typed and killed\r\n"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(QDir(drafts).entryList({"*.draft"}, QDir::Files).isEmpty(), 10000);
        // Ended by SIGTERM (a shutdown) right after typing: the program ends
        // as 終了 does, the words are kept, and it ends as the signal ends it.
        xdotool(display, {"type", "--delay", "20", " and ended"});
        QTest::qWait(200);
        QCOMPARE(::kill(program.pid(), SIGTERM), 0);
        QVERIFY(program.wait());
        QCOMPARE(program.signal(), SIGTERM);
    }
    QCOMPARE(readBytes(name), QByteArray("Kill\r\nbefore typed and killed\r\n"));
    const QList<DraftSummary> ended = DraftStore(drafts, folderKey(DataFolder(diaryPath))).list();
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().beginnings.first(), QStringLiteral("before typed and killed and ended"));
    xvfb.terminate();
    QVERIFY(xvfb.waitForFinished(10000));
}

QTEST_MAIN(TestDraftList)
#include "tst_draftlist.moc"
