// SPDX-License-Identifier: GPL-3.0-or-later
// The day window and the journal window: opening a day, the title, opening,
// laying out, saving, the menus and the access keys.
#include "FaultSupport.h"
#include "UiSupport.h"
#include "app/DayListWidget.h"
#include "app/QtTranslations.h"
#include "windows/DayData.h"
#include "windows/FDocument.h"
#include "windows/FHealth.h"

#include "platform/Twips.h"

#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <optional>

#include <cerrno>
#include <cstring>

using namespace quilmo;
using namespace testsupport;

// Drives the main window as a user would and checks the captions, the enabled buttons, the message
// boxes and the bytes left in the diary folder. A test usually writes a day's file, opens that
// day, and goes from the day window's title and buttons to a journal window, which it then edits
// and saves. The tests share the fixture pointer m, which init() and cleanup() renew around each
// test and each data row, so no window or file carries over. Message boxes are answered by a
// MessageBoxWatcher, which has to exist before the action that raises the box.
class TestDayWindows : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each row of a data-driven test too, not just once per function.
    void init() { m = new MainFixture; }
    // Runs after a failed test as well, so the windows of a failure do not reach the next one.
    void cleanup() { delete m; }

    void doubleClickOpensDay();
    void navigationEntriesOpenNothing();
    void titleEnablesButtons_data();
    void titleEnablesButtons();
    void retargetAndReopen();
    void journalOpensWithCaptionAndText();
    void twoJournalWindowsSecondSaveAsks();
    void titleWithDash();
    void savingRebuildsShownMonth();
    void contextMenuInJapanese();
    void savedBytesHaveCrLf();
    void longTitleIsNotCut();
    void layoutOnResize();
    void menusFollowActiveWindow();
    void accessKeys();
    void failedSave_data();
    void failedSave();
    void sharedNameOpensNothing();
    void folderMovedSaveIsRefused();

private:
    fDocument *openJournal(const QString &year, int month, int day, const QString &title);
    MainFixture *m = nullptr;
};

// Takes the user's route: open the day, enter the title, press the journal button. The title must
// not be empty, since the button would then be disabled, click() would do nothing and there might
// be no window to return. setText() replaces a title loaded from the file, so the journal window
// gets the caller's title. The last child found is taken as the newest window.
fDocument *TestDayWindows::openJournal(const QString &year, int month, int day, const QString &title)
{
    m->openDay(year, month, day);
    DayData *dayWindow = m->window.dayWindow();
    control<QLineEdit>(dayWindow, "Title")->setText(title);
    control<QPushButton>(dayWindow, "bMenu(0)")->click();
    return m->children<fDocument>().last();
}

void TestDayWindows::doubleClickOpensDay()
{
    writeBytes("19986d5.dia", "Rain\r\nbody\r\n");
    m->goTo("1998", 6);
    DayListWidget *list = control<quilmo::DayListWidget>(m->panel(), "DayList");
    // Row 5 is the 5th of the month, as row 0 is a navigation entry. The rectangle is in the
    // viewport's coordinates, so the mouse events below go to the viewport and not to the list
    // itself.
    const QPoint at = list->visualItemRect(list->item(5)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    DayData *day = m->window.dayWindow();
    QVERIFY(day);
    QCOMPARE(day->windowTitle(), QStringLiteral("1998/6/5"));
    QCOMPARE(control<QLineEdit>(day, "Title")->text(), QStringLiteral("Rain"));
    QVERIFY(control<QPushButton>(day, "bMenu(0)")->isEnabled() && control<QPushButton>(day, "bMenu(1)")->isEnabled());
    QCOMPARE(control<QPushButton>(day, "bMenu(0)")->text(), QStringLiteral("日記の表示(&D)"));
    QCOMPARE(control<QPushButton>(day, "bMenu(1)")->text(), QStringLiteral("健康状態の表示(&H)"));
    QCOMPARE(day->size(), twipsSize(5250, 750));
    QCOMPARE(control<QMdiArea>(&m->window, "childArea")->activeSubWindow()->widget(), day);

    // The same window is turned to the new day, so the pointer taken above stays usable and there
    // is still a single day window.
    m->openDay("1998", 11, 25);
    QCOMPARE(day->windowTitle(), QStringLiteral("1998/11/25"));
    QCOMPARE(m->children<DayData>().size(), 1);
}

// The first and last rows of the list move to another month instead of naming a day. Opening the
// selection on one of them must leave the day window as it was.
void TestDayWindows::navigationEntriesOpenNothing()
{
    m->openDay("1998", 6, 5);
    DayListWidget *list = control<quilmo::DayListWidget>(m->panel(), "DayList");
    for (int row : {0, list->count() - 1}) {
        // Select the entry without running the navigation, as the double click
        // handling sees it.
        {
            // The blocker's scope ends before openSelectedDay(), so only the change of selection
            // is silent and the opening itself runs with signals on.
            const QSignalBlocker block(list);
            list->setCurrentRow(row);
        }
        m->window.openSelectedDay();
        // Had row 0 or the last row been taken for a day, the caption would no longer be that of
        // the 5th.
        QCOMPARE(m->window.dayWindow()->windowTitle(), QStringLiteral("1998/6/5"));
    }
}

// Empty bytes stand for no file, and an empty typed text sends no keys, so those rows check the
// state right after loading. The title is the file's first line: a file with a body but an empty
// first line still gives no title. A single space counts as a title, as nothing is trimmed.
void TestDayWindows::titleEnablesButtons_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("no file") << QByteArray() << QString() << false;
    QTest::newRow("no file, one character typed") << QByteArray() << "x" << true;
    QTest::newRow("empty first line with a body") << QByteArray("\r\nbody\r\n") << QString() << false;
    QTest::newRow("title of one space") << QByteArray() << " " << true;
}

void TestDayWindows::titleEnablesButtons()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, typed);
    QFETCH(bool, enabled);
    if (!file.isEmpty())
        writeBytes("19986d5.dia", file);
    m->openDay("1998", 6, 5);
    DayData *day = m->window.dayWindow();
    // In all rows the field starts empty, so whatever enables the buttons later is the typing.
    QCOMPARE(control<QLineEdit>(day, "Title")->text(), QString());
    QVERIFY(!control<QPushButton>(day, "bMenu(0)")->isEnabled());
    QTest::keyClicks(control<QLineEdit>(day, "Title"), typed);
    QCOMPARE(control<QPushButton>(day, "bMenu(0)")->isEnabled(), enabled);
    QCOMPARE(control<QPushButton>(day, "bMenu(1)")->isEnabled(), enabled);
    // At most one character was typed, so one Backspace empties the field again and both buttons
    // have to go back to disabled.
    QTest::keyClick(control<QLineEdit>(day, "Title"), Qt::Key_Backspace);
    QVERIFY(!control<QPushButton>(day, "bMenu(0)")->isEnabled() && !control<QPushButton>(day, "bMenu(1)")->isEnabled());
}

// Follows one day window through a reload of its day, a change of day and a close, beside a
// journal window that must not be affected.
void TestDayWindows::retargetAndReopen()
{
    writeBytes("19986d5.dia", "Five\r\n");
    fDocument *journal = openJournal("1998", 6, 5, "Five");
    DayData *day = m->window.dayWindow();
    control<QLineEdit>(day, "Title")->setText("edited");
    m->openDay("1998", 6, 5); // re-opening the same day reloads the title
    QCOMPARE(control<QLineEdit>(day, "Title")->text(), QStringLiteral("Five"));
    m->openDay("1998", 6, 6);
    QCOMPARE(day->windowTitle(), QStringLiteral("1998/6/6"));
    // The journal window keeps the day and title it was opened with, although the day window has
    // moved on to the 6th.
    QCOMPARE(journal->windowTitle(), QStringLiteral("1998/6/5-Five"));

    // Closing the day window and opening a day again gives a fresh window.
    qobject_cast<QMdiSubWindow *>(day->parentWidget())->close();
    // The window may go away only some time after close(), so this runs the event loop until the
    // pointer is null. The local pointer to the old window must not be used from here on, which is
    // why the lines below ask for dayWindow() again.
    QTRY_VERIFY(!m->window.dayWindow());
    m->openDay("1998", 6, 5);
    QVERIFY(m->window.dayWindow());
    QCOMPARE(control<QLineEdit>(m->window.dayWindow(), "Title")->text(), QStringLiteral("Five"));
    QVERIFY(control<QPushButton>(m->window.dayWindow(), "bMenu(0)")->isEnabled());
}

void TestDayWindows::journalOpensWithCaptionAndText()
{
    writeBytes("19986d5.dia", "Rain\r\nline one\r\nline two\r\n");
    fDocument *journal = openJournal("1998", 6, 5, "Rain");
    QCOMPARE(journal->windowTitle(), QStringLiteral("1998/6/5-Rain"));
    // The first line has become the caption and is left out of the text. CR LF turns into a plain
    // line feed, and the break that ends the file does not add an empty last line.
    QCOMPARE(control<QPlainTextEdit>(journal, "Document")->toPlainText(), QStringLiteral("line one\nline two"));
    QCOMPARE(control<QPlainTextEdit>(journal, "Document")->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(control<QPushButton>(journal, "bDMenu(0)")->text(), QStringLiteral("保存(&S)"));
    QCOMPARE(control<QPushButton>(journal, "bDMenu(1)")->text(), QStringLiteral("印刷(&P)"));
    QVERIFY(control<QPlainTextEdit>(journal, "Document")->hasFocus());

    // Closing with unsaved edits asks nothing and leaves the file as it was.
    control<QPlainTextEdit>(journal, "Document")->setPlainText("changed");
    // The frame is closed rather than the journal widget, as the MDI area wraps each window in a
    // QMdiSubWindow.
    qobject_cast<QMdiSubWindow *>(journal->parentWidget())->close();
    QCOMPARE(readBytes("19986d5.dia"), QByteArray("Rain\r\nline one\r\nline two\r\n"));
}

void TestDayWindows::twoJournalWindowsSecondSaveAsks()
{
    // Two windows of one day: the second save never silently replaces the
    // first one's; it asks, キャンセル the default.
    fDocument *first = openJournal("1998", 6, 5, "T");
    // The day still has no file when both windows open. The file that the first save creates is
    // therefore already a change from the second window's point of view.
    control<QPushButton>(m->window.dayWindow(), "bMenu(0)")->click();
    fDocument *second = m->children<fDocument>().last();
    QVERIFY(first != second);
    QCOMPARE(first->windowTitle(), second->windowTitle());
    control<QPlainTextEdit>(first, "Document")->setPlainText("first");
    control<QPlainTextEdit>(second, "Document")->setPlainText("second");
    first->save();
    QCOMPARE(readBytes("19986d5.dia"), QByteArray("T\r\nfirst\r\n"));
    {
        MessageBoxWatcher cancel(QMessageBox::Cancel);
        // The watcher answers the box while save() is waiting for it. It lives in its own block,
        // so that it is gone before the next one is set up with another answer.
        second->save();
        QCOMPARE(cancel.boxes.size(), 1);
        QCOMPARE(cancel.boxes[0].text,
                 QStringLiteral("ファイル「19986d5.dia」は、このウィンドウで開いた後に変更されています。"
                                "上書きすると、その変更は失われます。上書きしますか？"));
        QCOMPARE(cancel.boxes[0].defaultButton, QMessageBox::Cancel);
    }
    QCOMPARE(readBytes("19986d5.dia"), QByteArray("T\r\nfirst\r\n"));
    // After a cancel the window still holds its text, so the same save can be tried again, as
    // happens next.
    QCOMPARE(control<QPlainTextEdit>(second, "Document")->toPlainText(), QStringLiteral("second"));
    {
        MessageBoxWatcher overwrite(QMessageBox::Ok); // no such button: the first, 上書き
        second->save();
        QCOMPARE(overwrite.boxes.size(), 1);
    }
    QCOMPARE(readBytes("19986d5.dia"), QByteArray("T\r\nsecond\r\n"));
    // Saved once more, the second window's own version is the one on disk.
    control<QPlainTextEdit>(second, "Document")->setPlainText("second again");
    // No watcher is alive here: the save has to pass without a question, because overwriting made
    // the file on disk the version this window knows.
    second->save();
    QCOMPARE(readBytes("19986d5.dia"), QByteArray("T\r\nsecond again\r\n"));
    // Saving from one window does not refresh the other, which goes on showing its own text.
    QCOMPARE(control<QPlainTextEdit>(first, "Document")->toPlainText(), QStringLiteral("first"));
}

// The caption joins date and title with a dash, so a title with a dash of its own must still reach
// the file whole.
void TestDayWindows::titleWithDash()
{
    fDocument *journal = openJournal("1998", 6, 5, "A-B");
    QCOMPARE(journal->windowTitle(), QStringLiteral("1998/6/5-A-B"));
    // A title edited in the day window later does not reach this window.
    control<QLineEdit>(m->window.dayWindow(), "Title")->setText("other");
    journal->save();
    // An empty body is still written as a line: the title with its CR LF, then nothing with its CR
    // LF.
    QCOMPARE(readBytes("19986d5.dia"), QByteArray("A-B\r\n\r\n"));
}

void TestDayWindows::savingRebuildsShownMonth()
{
    fDocument *journal = openJournal("1998", 6, 5, "June");
    // The shown month: the entry shows the saved title.
    journal->save();
    QCOMPARE(control<quilmo::DayListWidget>(m->panel(), "DayList")->item(5)->text(), QStringLiteral("5:June"));
    // Rebuilding the list puts the selection on the 1st, not on the day that was saved.
    QCOMPARE(m->panel()->dayIndex(), 1);
    // Another month shown: the file is written, the list shows that month.
    m->goTo("1999", 2);
    control<quilmo::DayListWidget>(m->panel(), "DayList")->setCurrentRow(10);
    control<QPlainTextEdit>(journal, "Document")->setPlainText("again");
    // Created after goTo(), which may rebuild the list itself, so that only the rebuild caused by
    // the save is counted.
    QSignalSpy rebuilt(m->panel(), &CalendarPanel::dayListRebuilt);
    journal->save();
    QCOMPARE(rebuilt.count(), 1);
    QCOMPARE(m->panel()->yearCaption(), QStringLiteral("1999"));
    QCOMPARE(m->panel()->monthIndex(), 2);
    // Row 10 was selected above, so an index of 1 shows that the rebuild really reset the
    // selection.
    QCOMPARE(m->panel()->dayIndex(), 1);
    QCOMPARE(readBytes("19986d5.dia"), QByteArray("June\r\nagain\r\n"));
}

void TestDayWindows::savedBytesHaveCrLf()
{
    fDocument *journal = openJournal("1998", 6, 5, QStringLiteral("日記"));
    control<QPlainTextEdit>(journal, "Document")->setFocus();
    QTest::keyClicks(control<QPlainTextEdit>(journal, "Document"), "ab");
    QTest::keyClick(control<QPlainTextEdit>(journal, "Document"), Qt::Key_Return);
    QTest::keyClick(control<QPlainTextEdit>(journal, "Document"), Qt::Key_Return);
    QTest::keyClicks(control<QPlainTextEdit>(journal, "Document"), "c");
    QTest::keyClick(control<QPlainTextEdit>(journal, "Document"), Qt::Key_Return);
    journal->save();
    // The body "ab", empty line, "c" and a final break is written with one more CR LF at its end.
    // Reading takes exactly one off again, so the text's own trailing break survives: "c\n" is
    // stored as c CR LF CR LF and comes back as "c\n".
    QCOMPARE(readBytes("19986d5.dia"), QByteArray("\x93\xFA\x8B\x4C\r\nab\r\n\r\nc\r\n\r\n"));
    // Opened again, the text comes back with its trailing line break.
    control<QPushButton>(m->window.dayWindow(), "bMenu(0)")->click();
    QCOMPARE(control<QPlainTextEdit>(m->children<fDocument>().last(), "Document")->toPlainText(),
             QStringLiteral("ab\n\nc\n"));
}

void TestDayWindows::longTitleIsNotCut()
{
    // A QLineEdit holds 32,767 characters by default, so a title of 40,000 would be cut unless the
    // field allows more.
    const QString title(40000, u't');
    m->openDay("1998", 6, 5);
    control<QLineEdit>(m->window.dayWindow(), "Title")->setText(title);
    QCOMPARE(control<QLineEdit>(m->window.dayWindow(), "Title")->text().size(), 40000);
    control<QPushButton>(m->window.dayWindow(), "bMenu(0)")->click();
    m->children<fDocument>().last()->save();
    // The title is plain ASCII, for which Latin-1 and CP932 give the same bytes. The second CR LF
    // is that of the empty body.
    QCOMPARE(readBytes("19986d5.dia"), title.toLatin1() + "\r\n\r\n");
}

void TestDayWindows::layoutOnResize()
{
    fDocument *journal = openJournal("1998", 6, 5, "T");
    QPushButton *save = control<QPushButton>(journal, "bDMenu(0)");
    QPushButton *print = control<QPushButton>(journal, "bDMenu(1)");
    const QSize button = twipsSize(1155, 375);
    // The design size.
    journal->resize(twipsSize(6060, 4695));
    // The text takes the full width and all the height except one row of buttons at the bottom.
    QCOMPARE(control<QPlainTextEdit>(journal, "Document")->geometry(),
             QRect(QPoint(0, 0), QSize(journal->width(), journal->height() - button.height())));
    // The two buttons are aligned to the right edge: saving starts two button widths from it,
    // printing one.
    QCOMPARE(save->pos(),
             QPoint(journal->width() - 2 * button.width(), control<QPlainTextEdit>(journal, "Document")->height()));
    QCOMPARE(print->pos(),
             QPoint(journal->width() - button.width(), control<QPlainTextEdit>(journal, "Document")->height()));
    // Lower than a button: the text keeps its last valid height and the
    // buttons stay right under it; the width still follows.
    const int lastHeight = control<QPlainTextEdit>(journal, "Document")->height();
    // Subtracting the button's height here would give the text a height of -5, which is the case
    // the kept height is for.
    journal->resize(200, button.height() - 5);
    QCOMPARE(control<QPlainTextEdit>(journal, "Document")->height(), lastHeight);
    QCOMPARE(control<QPlainTextEdit>(journal, "Document")->width(), 200);
    // The buttons now lie below the window's bottom edge; they keep their place under the text and
    // their size rather than being squeezed into view.
    QCOMPARE(save->y(), lastHeight);
    QCOMPARE(save->size(), button);
    QCOMPARE(print->x(), 200 - button.width());
    // A larger size again restores the layout.
    journal->resize(500, 400);
    // The height is computed from the new size, so nothing of the kept height remains.
    QCOMPARE(control<QPlainTextEdit>(journal, "Document")->size(), QSize(500, 400 - button.height()));
    QCOMPARE(print->pos(), QPoint(500 - button.width(), 400 - button.height()));
}

// The menu bar shows the entries of whichever child window is active, and the main window's own
// menus when that window brings none.
void TestDayWindows::menusFollowActiveWindow()
{
    QMenuBar *bar = m->window.menuBar();
    fDocument *journal = openJournal("1998", 6, 5, "T");
    // Compares the action objects themselves and not just their texts, so these are the journal
    // window's own actions and no copies of them.
    QCOMPARE(bar->actions(),
             (QList<QAction *>{control<QAction>(journal, "mDsave"), control<QAction>(journal, "mDPrint")}));
    QCOMPARE(control<QAction>(journal, "mDsave")->text(), QStringLiteral("日記の保存(&S)"));
    QCOMPARE(control<QAction>(journal, "mDPrint")->text(), QStringLiteral("日記の印刷(&P)"));
    auto *dayFrame = qobject_cast<QMdiSubWindow *>(m->window.dayWindow()->parentWidget());
    control<QMdiArea>(&m->window, "childArea")->setActiveSubWindow(dayFrame);
    QCOMPARE(bar->actions().size(), 2);
    QCOMPARE(bar->actions()[0]->text(), QStringLiteral("ﾌｧｲﾙ(&F)"));
    // The new health window becomes the active one, and its single action replaces the menus.
    control<QPushButton>(m->window.dayWindow(), "bMenu(1)")->click();
    fHealth *health = m->children<fHealth>().last();
    QCOMPARE(bar->actions(), QList<QAction *>{control<QAction>(health, "fHSave")});
    qobject_cast<QMdiSubWindow *>(health->parentWidget())->close();
    qobject_cast<QMdiSubWindow *>(journal->parentWidget())->close();
    // With both windows closed only the day window is left, and the main menus return. The change
    // may come after close() returns, hence the waiting comparison.
    QTRY_COMPARE(bar->actions()[0]->text(), QStringLiteral("ﾌｧｲﾙ(&F)"));
}

void TestDayWindows::accessKeys()
{
    fDocument *journal = openJournal("1998", 6, 5, "T");
    QSignalSpy saved(journal, &fDocument::saved);
    control<QPlainTextEdit>(journal, "Document")->setFocus();
    // The button and the menu entry both carry the letter S. Qt could find that ambiguous, or both
    // could act, so a press has to give exactly one save. The second press shows that the key goes
    // on working after the first.
    QTest::keyClick(control<QPlainTextEdit>(journal, "Document"), Qt::Key_S, Qt::AltModifier);
    QCOMPARE(saved.count(), 1);
    QTest::keyClick(control<QPlainTextEdit>(journal, "Document"), Qt::Key_S, Qt::AltModifier);
    QCOMPARE(saved.count(), 2);
    QCOMPARE(control<QPlainTextEdit>(journal, "Document")->toPlainText(), QString()); // nothing typed

    // With the day window active, Alt+H presses its button, not the Help menu.
    auto *dayFrame = qobject_cast<QMdiSubWindow *>(m->window.dayWindow()->parentWidget());
    control<QMdiArea>(&m->window, "childArea")->setActiveSubWindow(dayFrame);
    control<QLineEdit>(m->window.dayWindow(), "Title")->setFocus();
    QTest::keyClick(control<QLineEdit>(m->window.dayWindow(), "Title"), Qt::Key_H, Qt::AltModifier);
    // One health window has opened, and the unchanged title shows that the key was not typed into
    // the field as well.
    QCOMPARE(m->children<fHealth>().size(), 1);
    QCOMPARE(control<QLineEdit>(m->window.dayWindow(), "Title")->text(), QStringLiteral("T"));
    // ... and Alt+D opens one more journal window.
    control<QMdiArea>(&m->window, "childArea")->setActiveSubWindow(dayFrame);
    // The day window had to be made active again first, because the health window opened by Alt+H
    // had taken its place.
    QTest::keyClick(control<QLineEdit>(m->window.dayWindow(), "Title"), Qt::Key_D, Qt::AltModifier);
    QCOMPARE(m->children<fDocument>().size(), 2);

    // Alt+P prints once: with no printer, exactly one failure message.
    qputenv("CUPS_SERVER", "/nonexistent/quilmo-test.sock");
    fDocument *second = m->children<fDocument>().last();
    MessageBoxWatcher watcher;
    QTest::keyClick(control<QPlainTextEdit>(second, "Document"), Qt::Key_P, Qt::AltModifier);
    // P is likewise on both the button and the menu entry; two boxes would mean that one press
    // printed twice.
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].text, QStringLiteral("印刷に失敗しました。"));
    QCOMPARE(watcher.boxes[0].title, QStringLiteral("失敗"));
    QCOMPARE(watcher.boxes[0].icon, QMessageBox::Warning);
    QCOMPARE(watcher.boxes[0].buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    // The variable holds for the whole process, so it is taken out again for the tests that
    // follow.
    qunsetenv("CUPS_SERVER");
}

// The fault column names what failedSave() sets up; an empty one leaves an ordinary file, and the
// save fails because of a character in the title or text. All strings in messageParts must occur
// in the one message.
void TestDayWindows::failedSave_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("messageParts");
    QTest::newRow("read-only file") << "readonly"
                                    << "T"
                                    << "new" << QStringList{"読み取り専用", "19986d5.dia"};
    // The system's own wording is asked for with strerror(), so the row does not depend on the
    // language the system reports errors in.
    QTest::newRow("folder in the way") << "folder"
                                       << "T"
                                       << "new" << QStringList{QString::fromLocal8Bit(strerror(EISDIR))};
    QTest::newRow("read error part-way") << "readerror"
                                         << "old"
                                         << "new"
                                         << QStringList{"19986d5.dia", QStringLiteral("最後まで読み込めませんでした"),
                                                        QStringLiteral("元のまま変更されていません")};
    // The line number counts lines of the body alone: the emoji is in the second one, although
    // that is the third line of the file.
    QTest::newRow("emoji in the text") << ""
                                       << "T" << QStringLiteral("ok\nsmile \U0001F600")
                                       << QStringList{QStringLiteral("\U0001F600"), "U+1F600",
                                                      QStringLiteral("本文の 2行目")};
    // The title cannot be changed in the journal window, so the message has to name the day window
    // as the place to correct it.
    QTest::newRow("character in the title")
        << "" << QStringLiteral("caf\u00E9") << "x"
        << QStringList{"U+00E9", QStringLiteral("タイトル"), QStringLiteral("日付のウィンドウ")};
}

// A save that fails must give one message and otherwise change nothing: not the file, the list,
// the caption or the text.
void TestDayWindows::failedSave()
{
    QFETCH(QString, fault);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QStringList, messageParts);
    // A folder with the journal's file name takes the place of the file, so there are no old
    // contents to compare at the end.
    if (fault == "folder") {
        makeFolder("19986d5.dia");
    } else {
        writeBytes("19986d5.dia", "old\r\nbody\r\n");
        if (fault == "readonly")
            QFile::setPermissions(inFolder("19986d5.dia"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    }
    // Held in an optional so that the failing reads can be ended at a chosen point instead of at
    // the end of the function.
    std::optional<FailingReads> failing;
    if (fault == "readerror")
        failing.emplace();
    fDocument *journal = openJournal("1998", 6, 5, title);
    // Reads work again before the save. The refusal therefore rests on what happened while the
    // journal was opened: a text that was read only in part must not replace the whole file.
    failing.reset();
    control<QPlainTextEdit>(journal, "Document")->setPlainText(text);
    const QString caption = journal->windowTitle();
    QSignalSpy rebuilt(m->panel(), &CalendarPanel::dayListRebuilt);
    MessageBoxWatcher watcher;
    control<QAction>(journal, "mDsave")->trigger();
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].icon, QMessageBox::Warning);
    for (const QString &part : messageParts)
        QVERIFY2(watcher.boxes[0].text.contains(part), qPrintable(watcher.boxes[0].text));
    // A rebuild would suggest a finished save, and it would also move the selection to the 1st.
    QCOMPARE(rebuilt.count(), 0);
    QCOMPARE(journal->windowTitle(), caption);
    QCOMPARE(control<QPlainTextEdit>(journal, "Document")->toPlainText(), text);
    if (fault != "folder")
        QCOMPARE(readBytes("19986d5.dia"), QByteArray("old\r\nbody\r\n"));
    QVERIFY(m->children<fDocument>().contains(journal));
}

void TestDayWindows::contextMenuInJapanese()
{
    // Qt's own texts, as the program starts: the journal text's context menu
    // reads in Japanese whatever the environment's language (LC_ALL=C here).
    QVERIFY(installQtTranslations());
    writeBytes("19986d5.dia", "Rain\r\nbody\r\n");
    m->openDay("1998", 6, 5);
    control<QPushButton>(m->window.dayWindow(), "bMenu(0)")->click();
    auto *text = m->children<fDocument>().last()->findChild<QPlainTextEdit *>("Document");
    // createStandardContextMenu() hands the menu over to the caller, so the unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(text->createStandardContextMenu());
    QStringList items;
    // Qt puts the shortcut into the text after a tab; cutting there leaves just the translated
    // label.
    for (QAction *action : menu->actions())
        items << action->text().section(u'\t', 0, 0); // without the shortcut
    QVERIFY2(items.contains(QStringLiteral("元に戻す(&U)")), qPrintable(items.join(u',')));
    QVERIFY2(items.contains(QStringLiteral("すべてを選択")), qPrintable(items.join(u',')));
}

void TestDayWindows::sharedNameOpensNothing()
{
    // 202/12/5 writes the stem of 2021/2/5, which owns it: its day list entry
    // and its day window show nothing of that file, and say whose it is.
    writeBytes("20212d5.dia", "Owner\r\nbody\r\n");
    // Year and month are joined without padding or separator: 202 and 12 give 20212, and so do
    // 2021 and 2. Both days therefore lead to 20212d5.dia.
    m->goTo("202", 12);
    QCOMPARE(control<quilmo::DayListWidget>(m->panel(), "DayList")->item(5)->text(), QStringLiteral("5:"));
    m->openDay("202", 12, 5);
    auto *title = control<QLineEdit>(m->window.dayWindow(), "Title");
    QCOMPARE(title->text(), QString());
    // With the field read-only no title can be typed, so the usual way to enable the two buttons
    // is closed.
    QVERIFY(title->isReadOnly());
    QVERIFY(title->accessibleDescription().contains(QStringLiteral("2021年2月5日(金)")));
    QVERIFY(!control<QPushButton>(m->window.dayWindow(), "bMenu(0)")->isEnabled());
    QVERIFY(!control<QPushButton>(m->window.dayWindow(), "bMenu(1)")->isEnabled());
    QVERIFY(!m->window.dayWindow()->journalMayOpen());
    m->goTo("2021", 2);
    // The day that owns the name shows its title as usual, and the file has not been touched by
    // opening the other day.
    QCOMPARE(control<quilmo::DayListWidget>(m->panel(), "DayList")->item(5)->text(), QStringLiteral("5:Owner"));
    QCOMPARE(readBytes("20212d5.dia"), QByteArray("Owner\r\nbody\r\n"));
}

void TestDayWindows::folderMovedSaveIsRefused()
{
    // The diary folder was moved away while a journal was open: the save
    // writes nowhere and says so, and the text stays in the window.
    fDocument *journal = openJournal("1998", 6, 5, "Rain");
    control<QPlainTextEdit>(journal, "Document")->setPlainText("words");
    const QString path = m->dir.path();
    // The window stays open across the rename and still refers to the old path, which no longer
    // exists.
    QVERIFY(QDir().rename(path, path + "-moved"));
    MessageBoxWatcher watcher;
    control<QPushButton>(journal, "bDMenu(0)")->click();
    QTRY_COMPARE(watcher.boxes.size(), 1);
    QVERIFY2(watcher.boxes[0].text.contains(path) && watcher.boxes[0].text.contains(QStringLiteral("移動")),
             qPrintable(watcher.boxes[0].text));
    QCOMPARE(control<QPlainTextEdit>(journal, "Document")->toPlainText(), QStringLiteral("words"));
    // Hidden files are listed too, so that a temporary file left by the refused save would be
    // noticed.
    QCOMPARE(QDir(path + "-moved").entryList(QDir::Files | QDir::Hidden), QStringList());
    // Puts the folder back for the fixture's end. Qt does not rename onto an existing name, so
    // success also shows that the save did not create the old path again.
    QVERIFY(QDir().rename(path + "-moved", path));
}

// Widgets, focus and key events need a full GUI application, unlike the conversion tests.
QTEST_MAIN(TestDayWindows)
#include "tst_daywindows.moc"
