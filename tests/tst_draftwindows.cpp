// SPDX-License-Identifier: GPL-3.0-or-later
// Drafts of the journal and health windows, driven as a user drives them:
// a draft kept within two seconds and when the window closes, the text put
// back equal to the one typed and one Ctrl+Z from the text before, the draft
// gone once saved (another window's draft of the day kept), several drafts of
// one day, a day's file changed since its draft, a drafts folder that cannot
// be written, a damaged draft, another data folder's draft, the health
// window's fields, Ctrl+S, the modes of what is made, and a diary folder that
// gains no file.
#include "DraftSupport.h"
#include "FaultSupport.h"

#include "windows/DraftKeeper.h"
#include "windows/FDocument.h"
#include "windows/Messages.h"
#include "windows/FHealth.h"
#include "windows/TextMirror.h"

#include "store/diary/UserSettings.h"
#include "store/search/Search.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>

using namespace quilmo;
using namespace testsupport;

namespace {

// In the diary folder this day is 19986d5.dia for the journal and 19986d5.hlt for health: year,
// month, the letter d, day, without leading zeros.
const Day kDay{1998, 6, 5};

// The controls are found by object name, so renaming one in a window breaks these helpers even
// though everything still compiles.
QPlainTextEdit *textOf(fDocument *window) { return control<QPlainTextEdit>(window, "Document"); }
QToolButton *restoreButton(QWidget *window) { return control<QToolButton>(window, "bDraft"); }
QString stateOf(QWidget *window) { return control<QLabel>(window, "DraftState")->text(); }

// Replaces the window's text as a user does: everything selected, then the
// text typed (ASCII) or put in as an input method or a paste puts it.
void replaceText(QPlainTextEdit *box, const QString &text, bool typed)
{
    box->setFocus();
    box->selectAll();
    // Typing an empty string sends no key at all and would leave the old text selected but in
    // place, so an empty text is made with Delete.
    if (text.isEmpty()) {
        QTest::keyClick(box, Qt::Key_Delete);
    } else if (typed) {
        QTest::keyClicks(box, text);
    } else {
        // The paste goes through the application's clipboard and replaces what was there. It
        // reaches the box as one edit, however long the text is.
        QApplication::clipboard()->setText(text);
        box->paste();
    }
}

// Ctrl+S as a user presses it in the box: the main window active, the box
// with the focus (a message box closed before may have taken both).
void pressCtrlS(QWidget *box)
{
    // A failed wait leaves only this helper, and the caller goes on without the key having been
    // pressed. The checks that follow it then fail as well.
    box->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(box->window()));
    box->setFocus();
    QTest::keyClick(box, Qt::Key_S, Qt::ControlModifier);
}

int modeOf(const QString &path)
{
    // The result is -1 if the path cannot be read, which equals no mode.
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// XDG_DATA_HOME for one test: the drafts go below path.
class DataHome {
public:
    // The old value is read before the new one is set. An object of this class has to be made
    // before anything that looks up the drafts folder, and has to outlive it, or the drafts would
    // go to the folder of the run.
    explicit DataHome(const QString &path) : m_before(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(path));
    }
    ~DataHome() { qputenv("XDG_DATA_HOME", m_before); }
    // A copy would put the variable back a second time, at the wrong moment.
    DataHome(const DataHome &) = delete;
    DataHome &operator=(const DataHome &) = delete;

private:
    QByteArray m_before;
};

} // namespace

// Most tests begin with a MainFixture, which brings a main window and a diary folder, and wait for
// the drafts with a time limit, because they are written in the background.
class TestDraftWindows : public QObject {
    Q_OBJECT
private slots:
    void mirrorFollowsEdits_data();
    void mirrorFollowsEdits();
    void draftWithinTwoSeconds();
    void draftWhileTypingOn();
    void restoredTextEqualsTyped_data();
    void restoredTextEqualsTyped();
    void savedDraftGoesOthersStay();
    void undoneToTheFileIsNoDraft();
    void severalDraftsOfADay();
    void dayChangedSinceDraft();
    void draftFolderUnusable_data();
    void draftFolderUnusable();
    void damagedDraftNamedAndLeft();
    void otherFoldersDraftNotOffered();
    void healthWindowFields();
    void ctrlSSaves();
    void accessKeysFree();
    void modesOfWhatIsMade();
    void readOnlyWindowHasNoDrafts();
};

void TestDraftWindows::mirrorFollowsEdits_data()
{
    // With a fixed seed, a failing run can be repeated with the same edits.
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("lines");
    QTest::newRow("a short text") << 7u << 3;
    QTest::newRow("a long text") << 8u << 5000;
}

void TestDraftWindows::mirrorFollowsEdits()
{
    QFETCH(quint32, seed);
    QFETCH(int, lines);
    QStringList start;
    for (int i = 0; i < lines; ++i)
        start << QStringLiteral("行 %1 of the text").arg(i);
    const QString loaded = start.join(u'\n');
    QPlainTextEdit box;
    box.setPlainText(loaded);
    // The mirror gets the text once. From then on it has to follow the document through edits by
    // cursor, keys and undo, and the test never hands it the text again.
    TextMirror mirror(&box, loaded);
    QRandomGenerator random(seed);
    // The text is read block by block, because toPlainText() turns U+2028 into a line break and
    // would show more lines than the document has blocks.
    const auto blocks = [&box] {
        QStringList texts;
        for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next())
            texts << block.text();
        return texts.join(u'\n');
    };
    for (int step = 0; step < 300; ++step) {
        QTextCursor cursor(box.document());
        // characterCount() also counts the mark at the end of the last block. Without the -1, the
        // random position could fall past the last one allowed.
        const int size = box.document()->characterCount() - 1;
        cursor.setPosition(random.bounded(size + 1));
        switch (random.bounded(6)) {
        case 0:
            cursor.insertText(QStringLiteral("new\nlines\n"));
            break;
        case 1:
            // The selection can reach over up to 199 characters and so join several blocks into
            // one.
            cursor.setPosition(qMin(size, cursor.position() + random.bounded(200)), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            break;
        case 2:
            // The keys go to the box's own cursor, not to the local one, so the random position
            // has to be handed over first.
            box.setTextCursor(cursor);
            QTest::keyClick(&box, Qt::Key_Return);
            QTest::keyClicks(&box, QStringLiteral("typed"));
            break;
        case 3:
            box.setTextCursor(cursor);
            QTest::keyClick(&box, Qt::Key_Backspace);
            break;
        case 4:
            // Undo takes back whatever the last edit was, possibly lines the mirror has already
            // dropped.
            box.undo();
            break;
        default:
            // U+2028 breaks the line on screen but stays inside its block, so it must not count as
            // a line in the mirror.
            cursor.insertText(QStringLiteral("語\u2028の\r中"));
            break;
        }
        // For the long text the whole content is compared only at each 25th step, to save time.
        // The number of lines is compared after each edit.
        if (step % 25 == 0 || lines < 10)
            QCOMPARE(mirror.lines().text(), blocks());
        QCOMPARE(mirror.lines().lineCount(), qsizetype(box.document()->blockCount()));
    }
    QCOMPARE(mirror.lines().text(), blocks());
}

void TestDraftWindows::draftWithinTwoSeconds()
{
    MainFixture f;
    writeBytes("19986d5.dia", "Rain\r\nbefore\r\n");
    // Names and bytes of the diary folder are kept here, so the comparison further down notices a
    // new file as well as a changed one.
    const QMap<QString, QByteArray> diaryBefore = folderBytes(f.dir.path());
    fDocument *journal = f.window.openJournal(kDay, QStringLiteral("Rain"));
    QVERIFY(draftFiles().isEmpty());
    QCOMPARE(stateOf(journal), QString());
    // The caret goes to the end first, so the typed words follow the text from the file and the
    // draft reads "before typed".
    textOf(journal)->moveCursor(QTextCursor::End);
    QTest::keyClicks(textOf(journal), QStringLiteral(" typed"));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(stateOf(journal), QStringLiteral("未保存"));
    // The wait is longer than the limit checked next. A draft that is merely late then fails with
    // its measured time in the message, and not as a bare timeout.
    QTRY_COMPARE_WITH_TIMEOUT(draftFiles().size(), 1, kDraftDelay + 3000);
    QVERIFY2(clock.elapsed() <= kDraftDelay + 1500, qPrintable(QString::number(clock.elapsed())));
    const QList<DraftSummary> drafts = listedDrafts();
    QCOMPARE(drafts.first().beginnings, QStringList{QStringLiteral("before typed")});
    QCOMPARE(draftBeginning(drafts.first()), QStringLiteral("before typed"));
    QCOMPARE(drafts.first().title, QStringLiteral("Rain"));
    // The diary folder is as it was: no draft, no other file.
    QCOMPARE(folderBytes(f.dir.path()), diaryBefore);
    // Neither the search nor anything else that reads the diary finds it.
    const std::atomic<bool> stop = false;
    int hits = 0;
    searchFolder(diary(), {QStringLiteral("typed")}, SearchOptions{}, stop, [&hits](const SearchHit &) { ++hits; });
    QCOMPARE(hits, 0);
}

void TestDraftWindows::draftWhileTypingOn()
{
    MainFixture f;
    fDocument *journal = f.window.openJournal(kDay, QStringLiteral("Rain"));
    // Typing on without a pause does not put the draft off.
    QElapsedTimer clock;
    // A key comes about each 100 ms. If every key started the delay anew, no draft would appear
    // while this loop runs, and it would end by the clock.
    clock.start();
    while (draftFiles().isEmpty() && clock.elapsed() < kDraftDelay + 2000) {
        QTest::keyClick(textOf(journal), Qt::Key_A);
        QTest::qWait(100);
    }
    QVERIFY2(!draftFiles().isEmpty(), "no draft while the user typed on");
    QVERIFY2(clock.elapsed() <= kDraftDelay + 1500, qPrintable(QString::number(clock.elapsed())));
}

void TestDraftWindows::restoredTextEqualsTyped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("typed");
    // The second column tells how the text goes in: true for key by key, false for one paste.
    QTest::newRow("ASCII") << QStringLiteral("Walked to the station in the rain") << true;
    QTest::newRow("kana and kanji") << QStringLiteral("きょうは雨。\n駅まで歩いた。カタカナも。") << false;
    QTest::newRow("a character CP932 cannot hold") << QStringLiteral("絵文字\U0001F600と𠮷野家") << false;
    QTest::newRow("an empty text") << QString() << true;
    QString paste;
    while (paste.size() < 100000)
        paste += QStringLiteral("貼り付けた文章の一行、%1。\n").arg(paste.size());
    // Cut to exactly 100,000 characters, so the last line is most likely not whole.
    paste.truncate(100000);
    QTest::newRow("a 100,000-character paste") << paste << false;
}

void TestDraftWindows::restoredTextEqualsTyped()
{
    QFETCH(QString, text);
    QFETCH(bool, typed);
    MainFixture f;
    writeBytes("19986d5.dia", "Rain\r\nbefore\r\n");
    const QMap<QString, QByteArray> diaryBefore = folderBytes(f.dir.path());
    // The watcher collects the message boxes that appear, so the test can show that closing asked
    // nothing.
    MessageBoxWatcher boxes;
    fDocument *first = f.window.openJournal(kDay, QStringLiteral("Rain"));
    QVERIFY(!restoreButton(first)->isVisibleTo(first)); // no draft yet
    replaceText(textOf(first), text, typed);
    QCOMPARE(textOf(first)->toPlainText(), text);
    // Closed at once, without a question, the file as it was: the text is a draft.
    closeByFrame(first);
    QVERIFY(boxes.boxes.isEmpty());
    // Closing only hands the draft to the writer, so the file may appear a little later.
    QTRY_COMPARE_WITH_TIMEOUT(draftFiles().size(), 1, kWriterWait);
    QCOMPARE(folderBytes(f.dir.path()), diaryBefore);

    fDocument *again = f.window.openJournal(kDay, QStringLiteral("Rain"));
    // Opening the day shows the file as it is. The draft is only offered and does not replace the
    // text by itself.
    QCOMPARE(textOf(again)->toPlainText(), QStringLiteral("before"));
    QToolButton *button = restoreButton(again);
    QVERIFY(button->isVisibleTo(again));
    const DraftSummary draft = listedDrafts().first();
    // The tip has to carry both the time and the beginning of the draft, so the user can tell what
    // would come back. The same words go to screen readers as the description.
    QVERIFY2(button->toolTip().contains(draftTime(draft.written)), qPrintable(button->toolTip()));
    QVERIFY2(button->toolTip().contains(draftBeginning(draft)), qPrintable(button->toolTip()));
    QCOMPARE(button->accessibleDescription(), button->toolTip());
    // A line break in the beginning is shown as a full-width slash, which keeps the tip on one
    // line.
    if (text.startsWith(QStringLiteral("きょう")))
        QCOMPARE(draftBeginning(draft), QStringLiteral("きょうは雨。／駅まで歩いた。カタカナも。"));
    button->click();
    QCOMPARE(textOf(again)->toPlainText(), text);
    QCOMPARE(stateOf(again), QStringLiteral("未保存"));
    QVERIFY(!button->isVisibleTo(again)); // the only draft was taken
    // The text before is one Ctrl+Z away.
    QTest::keyClick(textOf(again), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(textOf(again)->toPlainText(), QStringLiteral("before"));
    QTest::keyClick(textOf(again), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(textOf(again)->toPlainText(), text);
    // The title stays as it was: unsaved text is shown in the strip and not in the title.
    QCOMPARE(again->windowTitle(), QStringLiteral("1998/6/5-Rain"));
    // Taken over: the window keeps it under its own name, one draft in all.
    closeByFrame(again);
    // Its draft is written before the one it took is removed: the count is
    // one before the writer starts, two for a moment and one again at its end.
    DraftStore::of(diary())->waitUntilDone();
    QCOMPARE(draftFiles().size(), 1);
    // The summary holds only the first kPreviewChars characters, so the long paste is compared by
    // its beginning.
    QTRY_COMPARE_WITH_TIMEOUT(listedDrafts().first().beginnings.first(), text.left(kPreviewChars), kWriterWait);
    QCOMPARE(folderBytes(f.dir.path()), diaryBefore);
    QVERIFY(boxes.boxes.isEmpty());
}

void TestDraftWindows::savedDraftGoesOthersStay()
{
    MainFixture f;
    writeBytes("19986d5.dia", "Rain\r\nbefore\r\n");
    // Two windows on the same day, each with its own draft file, since the name of a draft
    // contains its owner.
    fDocument *one = f.window.openJournal(kDay, QStringLiteral("Rain"));
    fDocument *two = f.window.openJournal(kDay, QStringLiteral("Rain"));
    replaceText(textOf(one), QStringLiteral("first window"), true);
    replaceText(textOf(two), QStringLiteral("second window"), true);
    // keepDraftNow() hands the draft over at once, so the test need not wait for the delay after
    // typing.
    one->keepDraftNow();
    two->keepDraftNow();
    QTRY_COMPARE_WITH_TIMEOUT(draftFiles().size(), 2, kWriterWait);
    // Each window holds its own: neither is offered to the other.
    QVERIFY(!restoreButton(one)->isVisibleTo(one));
    QVERIFY(!restoreButton(two)->isVisibleTo(two));
    // This button saves. It removes the draft of its own window and leaves the other one, which
    // still holds text that is in no file.
    control<QPushButton>(two, "bDMenu(0)")->click();
    QCOMPARE(readBytes("19986d5.dia"), QByteArray("Rain\r\nsecond window\r\n"));
    QCOMPARE(stateOf(two), QString());
    QTRY_COMPARE_WITH_TIMEOUT(draftFiles().size(), 1, kWriterWait);
    QCOMPARE(listedDrafts().first().beginnings.first(), QStringLiteral("first window"));
    QCOMPARE(stateOf(one), QStringLiteral("未保存"));
}

void TestDraftWindows::undoneToTheFileIsNoDraft()
{
    MainFixture f;
    writeBytes("19986d5.dia", "Rain\r\nbefore\r\n");
    fDocument *journal = f.window.openJournal(kDay, QStringLiteral("Rain"));
    textOf(journal)->moveCursor(QTextCursor::End);
    QTest::keyClicks(textOf(journal), QStringLiteral("xy"));
    // A draft has to be on disk first, or the check below would only show that none was ever
    // written.
    journal->keepDraftNow();
    QTRY_COMPARE_WITH_TIMEOUT(draftFiles().size(), 1, kWriterWait);
    // Typed back to the text as loaded: the draft goes, and so does 未保存.
    QTest::keyClick(textOf(journal), Qt::Key_Backspace);
    QTest::keyClick(textOf(journal), Qt::Key_Backspace);
    QCOMPARE(textOf(journal)->toPlainText(), QStringLiteral("before"));
    // The text now equals the one loaded, so the same call that wrote the draft removes it.
    journal->keepDraftNow();
    QTRY_VERIFY_WITH_TIMEOUT(draftFiles().isEmpty(), kWriterWait);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(journal), QString(), kWriterWait);
    // A draft of just the file as it is (a save the program did not outlive)
    // is removed when the day opens, never offered.
    Draft stale;
    // The draft is put in by hand under an owner that no window here has, as if left by an earlier
    // run. Its title and text are those of the file.
    stale.name = {DraftKind::Journal, kDay, QStringLiteral("stale00000001")};
    stale.title = QStringLiteral("Rain");
    stale.parts.emplace_back(QStringLiteral("before"));
    DraftStore::of(diary())->keep(stale, {}, 1);
    DraftStore::of(diary())->waitUntilDone();
    QCOMPARE(draftFiles().size(), 1);
    fDocument *other = f.window.openJournal(kDay, QStringLiteral("Rain"));
    QVERIFY(!restoreButton(other)->isVisibleTo(other));
    // The button is hidden at once, but the file is removed by the writer, so its going is waited
    // for.
    QTRY_VERIFY_WITH_TIMEOUT(draftFiles().isEmpty(), kWriterWait);
}

void TestDraftWindows::severalDraftsOfADay()
{
    MainFixture f;
    writeBytes("19986d5.dia", "Rain\r\nbefore\r\n");
    // Each window is closed without taking over an earlier draft, so each leaves a file of its own
    // and three remain.
    for (const QString &text : {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}) {
        fDocument *w = f.window.openJournal(kDay, QStringLiteral("Rain"));
        replaceText(textOf(w), text, true);
        closeByFrame(w);
        // The draft has to be written before the next window opens, so that the three get their
        // times in this order.
        DraftStore::of(diary())->waitUntilDone();
        QTest::qWait(15); // a later time for each
    }
    QCOMPARE(draftFiles().size(), 3);
    fDocument *journal = f.window.openJournal(kDay, QStringLiteral("Rain"));
    QToolButton *button = restoreButton(journal);
    QVERIFY2(button->toolTip().startsWith(QStringLiteral("この日の下書きが3件あります。")),
             qPrintable(button->toolTip()));
    {
        // Newest first; the second is chosen.
        DraftChoice choice(1);
        button->click();
        QCOMPARE(choice.asked, 1);
        QCOMPARE(choice.items.size(), 3);
        QVERIFY(choice.items[0].endsWith(QStringLiteral("third")));
        QVERIFY(choice.items[1].endsWith(QStringLiteral("second")));
        QVERIFY(choice.items[2].endsWith(QStringLiteral("first")));
    }
    QCOMPARE(textOf(journal)->toPlainText(), QStringLiteral("second"));
    // The draft taken over is no longer on offer, so the count in the tip falls from 3 to 2 and
    // the button stays.
    QVERIFY(button->isVisibleTo(journal));
    QVERIFY(button->toolTip().startsWith(QStringLiteral("この日の下書きが2件あります。")));
    {
        // Cancelled: nothing changes.
        DraftChoice choice(-1);
        button->click();
        QCOMPARE(textOf(journal)->toPlainText(), QStringLiteral("second"));
    }
    // 「下書きを捨てる」 in the button's menu: which one, then a question.
    QCOMPARE(button->menu()->actions().size(), 1);
    QAction *discard = button->menu()->actions().first();
    QCOMPARE(discard->text(), QStringLiteral("下書きを捨てる(&D)"));
    {
        // The rows now hold only "third" and "first", since "second" is in the window. Row 1
        // therefore means another draft than it did before.
        DraftChoice choice(1); // "first"
        MessageBoxWatcher keep(QMessageBox::Cancel);
        discard->trigger();
        QCOMPARE(keep.boxes.size(), 1);
        // Cancel is the default, so pressing Enter by mistake does not throw a text away.
        QCOMPARE(keep.boxes.first().defaultButton, QMessageBox::Cancel);
        // Still three files: the two on offer and the one this window took over.
        QCOMPARE(draftFiles().size(), 3);
    }
    {
        DraftChoice choice(1);
        MessageBoxWatcher yes(QMessageBox::Yes); // 捨てる
        discard->trigger();
        QCOMPARE(yes.boxes.size(), 1);
        // The question quotes the draft, so the user sees which one would go.
        QVERIFY2(yes.boxes.first().text.contains(QStringLiteral("first")), qPrintable(yes.boxes.first().text));
    }
    DraftStore::of(diary())->waitUntilDone();
    QTRY_COMPARE_WITH_TIMEOUT(draftFiles().size(), 2, kWriterWait);
    QVERIFY(button->toolTip().contains(QStringLiteral("third")));
    QVERIFY(!button->toolTip().contains(QStringLiteral("first")));
    // With a single draft left to offer, the tip describes that draft and gives no count.
    QVERIFY(!button->toolTip().contains(QStringLiteral("件")));
}

void TestDraftWindows::dayChangedSinceDraft()
{
    MainFixture f;
    writeBytes("19986d5.dia", "Rain\r\nbefore\r\n");
    fDocument *first = f.window.openJournal(kDay, QStringLiteral("Rain"));
    // The draft notes which state of the file it was begun on. That is how the change made below
    // can be seen when the day opens again.
    replaceText(textOf(first), QStringLiteral("drafted"), true);
    closeByFrame(first);
    QTRY_COMPARE_WITH_TIMEOUT(draftFiles().size(), 1, kWriterWait);
    // Another program writes the day meanwhile.
    QTest::qWait(10);
    writeBytes("19986d5.dia", "Rain\r\nwritten elsewhere\r\n");
    fDocument *journal = f.window.openJournal(kDay, QStringLiteral("Rain"));
    QVERIFY2(restoreButton(journal)->toolTip().contains(QStringLiteral("この日のファイルが変更されています")),
             qPrintable(restoreButton(journal)->toolTip()));
    // The warning does not block the way: the draft can still be put back, and the question comes
    // only at saving.
    restoreButton(journal)->click();
    QCOMPARE(textOf(journal)->toPlainText(), QStringLiteral("drafted"));
    {
        // Saving asks as for a file changed since it was read; キャンセル keeps both.
        MessageBoxWatcher cancel(QMessageBox::Cancel);
        // The window read the changed file when it opened, but the text comes from a draft begun
        // on the older one. Without the question, what was written elsewhere would be lost
        // silently.
        pressCtrlS(textOf(journal));
        QCOMPARE(cancel.boxes.size(), 1);
        QCOMPARE(cancel.boxes.first().title, QStringLiteral("上書きの確認"));
        QCOMPARE(readBytes("19986d5.dia"), QByteArray("Rain\r\nwritten elsewhere\r\n"));
        QCOMPARE(stateOf(journal), QStringLiteral("未保存"));
    }
    {
        MessageBoxWatcher overwrite(QMessageBox::Ok); // the first button: 上書き
        pressCtrlS(textOf(journal));
        QCOMPARE(overwrite.boxes.size(), 1);
    }
    // After the save the file holds the drafted text, and the draft has no more use.
    QCOMPARE(readBytes("19986d5.dia"), QByteArray("Rain\r\ndrafted\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(draftFiles().isEmpty(), kWriterWait);
    // Saved once: the next save asks nothing.
    MessageBoxWatcher none;
    QTest::keyClicks(textOf(journal), QStringLiteral("!"));
    pressCtrlS(textOf(journal));
    QVERIFY(none.boxes.isEmpty());
}

void TestDraftWindows::draftFolderUnusable_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("a file where the drafts folder goes") << "file";
    QTest::newRow("an immutable folder (chattr +i)") << "immutable";
    QTest::newRow("a full file system (tmpfs)") << "full";
}

void TestDraftWindows::draftFolderUnusable()
{
    QFETCH(QString, how);
    QTemporaryDir home;
    QString data = home.path();
    std::optional<TinyFileSystem> tiny;
    if (how == "file") {
        // The folder above is made, but a plain file takes the place of the drafts folder, so the
        // store can neither use it nor make its own.
        QVERIFY(QDir().mkpath(data + "/quilmo"));
        QFile file(data + "/quilmo/drafts");
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (how == "immutable") {
        QVERIFY(QDir().mkpath(data + "/quilmo/drafts"));
        if (!setImmutable(data + "/quilmo/drafts", true))
            QSKIP(immutableSkipReason());
    } else {
        // 64 KB is enough to make the folders but not for the text of 100,000 characters used
        // below.
        tiny.emplace(home.path(), "64k");
        if (!tiny->isMounted())
            QSKIP("mounting a tmpfs needs root");
        data = tiny->path();
    }
    // Set once the path is final and before the fixture is made, so that the store of this window
    // works in the prepared place.
    const DataHome dataHome(data);
    {
        MainFixture f;
        writeBytes("19986d5.dia", "Rain\r\nbefore\r\n");
        MessageBoxWatcher boxes;
        fDocument *journal = f.window.openJournal(kDay, QStringLiteral("Rain"));
        QString text;
        while (text.size() < 100000)
            text += QStringLiteral("a text larger than the disk holds ");
        replaceText(textOf(journal), text, false);
        journal->keepDraftNow();
        // The strip joins two messages with a full-width space: unsaved, and drafts cannot be
        // kept. The reason is in the tip.
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(journal), QStringLiteral("未保存\u3000下書きを残せません"), kWriterWait);
        const QString why = control<QLabel>(journal, "DraftState")->toolTip();
        QVERIFY2(why.contains(QStringLiteral("下書きを残せません。")) && why.contains(QStringLiteral("理由: ")),
                 qPrintable(why));
        // Said once, in the strip: no message, and the same word after more tries.
        QTest::keyClicks(textOf(journal), QStringLiteral("more"));
        journal->keepDraftNow();
        // The writer's answer reaches the window through the event loop, so after the writer is
        // done the short wait gives it time to arrive.
        DraftStore::of(diary())->waitUntilDone();
        QTest::qWait(50);
        QCOMPARE(stateOf(journal), QStringLiteral("未保存\u3000下書きを残せません"));
        QVERIFY(boxes.boxes.isEmpty());
        // The window works: it saves as always.
        pressCtrlS(textOf(journal));
        // Saving goes to the diary folder, which is not affected, so a broken drafts folder does
        // not cost the user the text.
        QVERIFY(readBytes("19986d5.dia").startsWith("Rain\r\na text larger"));
        QVERIFY(boxes.boxes.isEmpty());
        // Once the text is saved there is nothing left to draft, so the word about the failure
        // goes as well.
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(journal), QString(), kWriterWait);
    }
    // The flag has to come off, or the temporary folder could not be deleted.
    if (how == "immutable")
        setImmutable(data + "/quilmo/drafts", false);
}

void TestDraftWindows::damagedDraftNamedAndLeft()
{
    MainFixture f;
    // Nothing has been drafted yet, so the folder may not exist and is made by hand.
    QVERIFY(QDir().mkpath(draftsPath()));
    const QString path = draftsPath() + "/1998-06-05.journal.broken0000001.draft";
    // The key is that of this diary and the text stops in the middle of a word. The draft
    // therefore belongs here but is broken, unlike a draft of another folder, which is passed over
    // without a word.
    const QByteArray damaged = "quilmo-draft 1\nfolder " + folderKey(diary()).toLatin1() + "\nkind jour";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    fDocument *journal = f.window.openJournal(kDay, QStringLiteral("Rain"));
    QVERIFY(!restoreButton(journal)->isVisibleTo(journal)); // nothing to put back
    // The window says that there is a draft it cannot read, although there is nothing to offer.
    // The tip gives the path, so the user can look at the file.
    QCOMPARE(stateOf(journal), QStringLiteral("読めない下書きあり"));
    const QString why = control<QLabel>(journal, "DraftState")->toolTip();
    QVERIFY2(why.contains(path) && why.contains(QStringLiteral("そのままにしてあります")), qPrintable(why));
    QTest::keyClicks(textOf(journal), QStringLiteral("typed"));
    QCOMPARE(stateOf(journal), QStringLiteral("未保存\u3000読めない下書きあり"));
    closeByFrame(journal);
    DraftStore::of(diary())->waitUntilDone();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), damaged);
    // The damaged file and the window's own draft: the new one has another owner and so another
    // name.
    QCOMPARE(draftFiles().size(), 2);
}

void TestDraftWindows::otherFoldersDraftNotOffered()
{
    TestFolder other;
    writeBytes("19986d5.dia", "Rain\r\nother diary\r\n");
    // The folder is taken down here, before the MainFixture below sets up a diary of its own.
    const DataFolder otherFolder = other.folder();
    {
        // This window has no main window around it. It is destroyed at the end of the block with
        // its text unsaved, and that too has to leave a draft.
        fDocument elsewhere(otherFolder, kDay, QStringLiteral("Rain"));
        replaceText(textOf(&elsewhere), QStringLiteral("the other diary's draft"), true);
    }
    DraftStore::of(otherFolder)->waitUntilDone();
    const QList<DraftSummary> otherDrafts = DraftStore::of(otherFolder)->list();
    QCOMPARE(otherDrafts.size(), 1);

    MainFixture f;
    writeBytes("19986d5.dia", "Rain\r\nthis diary\r\n");
    // Also when the other's draft is put among this folder's.
    QVERIFY(QDir().mkpath(draftsPath()));
    // The copy keeps its name, which fits this day and kind. Only the folder line inside tells
    // that it belongs to another diary.
    QVERIFY(QFile::copy(otherDrafts.first().path, draftsPath() + u'/' + otherDrafts.first().fileName));
    fDocument *journal = f.window.openJournal(kDay, QStringLiteral("Rain"));
    QVERIFY(!restoreButton(journal)->isVisibleTo(journal));
    // The strip stays empty: a draft of another diary is not reported as damaged.
    QCOMPARE(stateOf(journal), QString());
    QVERIFY(listedDrafts().isEmpty());
}

void TestDraftWindows::healthWindowFields()
{
    MainFixture f;
    // The file has eight lines, one for each field, and only the first is filled.
    writeBytes("19986d5.hlt", "170.2\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    const QByteArray before = readBytes("19986d5.hlt");
    fHealth *health = f.window.openHealth(kDay);
    control<QLineEdit>(health, "Data(1)")->setFocus();
    QTest::keyClicks(control<QLineEdit>(health, "Data(1)"), QStringLiteral("62.5"));
    QTest::keyClicks(control<QLineEdit>(health, "Data(3)"), QStringLiteral("36.4"));
    // The box holds a value from the file, so it is selected first; without that, the new digits
    // would be added to the old ones.
    control<QLineEdit>(health, "Data(0)")->selectAll();
    QTest::keyClicks(control<QLineEdit>(health, "Data(0)"), QStringLiteral("171"));
    control<QPlainTextEdit>(health, "Data(7)")->insertPlainText(QStringLiteral("よく眠れた。\nslept well"));
    QCOMPARE(stateOf(health), QStringLiteral("未保存"));
    closeByFrame(health);
    QTRY_COMPARE_WITH_TIMEOUT(draftFiles().size(), 1, kWriterWait);
    QCOMPARE(readBytes("19986d5.hlt"), before);

    fHealth *again = f.window.openHealth(kDay);
    QCOMPARE(control<QLineEdit>(again, "Data(0)")->text(), QStringLiteral("170.2"));
    // The tip puts the field's label before the value, since a bare number would not say which
    // field it belongs to.
    QVERIFY(restoreButton(again)->toolTip().contains(QStringLiteral("身長(cm) 171")));
    restoreButton(again)->click();
    // Eight texts in the order of the boxes, empty ones included. The line break in the last box
    // was put in as LF and comes out of texts() as CR LF.
    const QStringList expected{"171", "62.5", "", "36.4", "", "", "", "よく眠れた。\r\nslept well"};
    QCOMPARE(again->texts(), expected);
    // Each box's text before is one Ctrl+Z away in that box.
    QTest::keyClick(control<QLineEdit>(again, "Data(0)"), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(control<QLineEdit>(again, "Data(0)")->text(), QStringLiteral("170.2"));
    QTest::keyClick(control<QLineEdit>(again, "Data(0)"), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(control<QLineEdit>(again, "Data(0)")->text(), QStringLiteral("171"));
    QCOMPARE(again->windowTitle(), QStringLiteral("今日の健康状態-1998/6/5"));
    // Ctrl+S saves as 保存 does, and the draft goes.
    pressCtrlS(control<QLineEdit>(again, "Data(3)"));
    // The file is in CP932, two bytes for each Japanese character, so the six characters of the
    // first line of the note take 12 bytes. Empty fields stay as empty lines, which keeps each
    // value in its place.
    QCOMPARE(readBytes("19986d5.hlt"),
             QByteArray("171\r\n62.5\r\n\r\n36.4\r\n\r\n\r\n\r\n\x82\xe6\x82\xad\x96\xb0\x82\xea\x82\xbd\x81\x42\r\n"
                        "slept well\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(draftFiles().isEmpty(), kWriterWait);
    QCOMPARE(stateOf(again), QString());
}

void TestDraftWindows::ctrlSSaves()
{
    MainFixture f;
    writeBytes("19986d5.dia", "Rain\r\nbefore\r\n");
    fDocument *journal = f.window.openJournal(kDay, QStringLiteral("Rain"));
    textOf(journal)->moveCursor(QTextCursor::End);
    QTest::keyClicks(textOf(journal), QStringLiteral(" and after"));
    pressCtrlS(textOf(journal));
    QCOMPARE(readBytes("19986d5.dia"), QByteArray("Rain\r\nbefore and after\r\n"));
    // Also from the window's buttons, and also with nothing changed.
    control<QPushButton>(journal, "bDMenu(0)")->setFocus();
    writeBytes("19986d5.dia", "Rain\r\nbefore and after\r\n");
    // Here the focus is on a button, so the shortcut has to work for the window as a whole and not
    // just for the text box.
    pressCtrlS(control<QPushButton>(journal, "bDMenu(0)"));
    QCOMPARE(readBytes("19986d5.dia"), QByteArray("Rain\r\nbefore and after\r\n"));
    // Only the window with the focus saves.
    fDocument *other = f.window.openJournal({1998, 6, 6}, QStringLiteral("Sun"));
    QTest::keyClicks(textOf(other), QStringLiteral("x"));
    pressCtrlS(textOf(other));
    QCOMPARE(readBytes("19986d6.dia"), QByteArray("Sun\r\nx\r\n"));
    QCOMPARE(readBytes("19986d5.dia"), QByteArray("Rain\r\nbefore and after\r\n"));
}

void TestDraftWindows::accessKeysFree()
{
    MainFixture f;
    Draft draft;
    draft.name = {DraftKind::Journal, kDay, QStringLiteral("keys000000001")};
    draft.parts.emplace_back(QStringLiteral("text"));
    DraftStore::of(diary())->keep(draft, {}, 1);
    draft.name = {DraftKind::Health, kDay, QStringLiteral("keys000000002")};
    // A health draft has one part for each of the eight boxes. The Draft object is used again with
    // a new name, so two separate drafts are stored.
    draft.parts.assign(8, SharedLines(QStringLiteral("1")));
    DraftStore::of(diary())->keep(draft, {}, 1);
    DraftStore::of(diary())->waitUntilDone();
    // Both windows are opened before the loop body runs. The casts give the list a common type,
    // and the checks below then cover both kinds.
    for (ChildWindow *window : {static_cast<ChildWindow *>(f.window.openJournal(kDay, QStringLiteral("Rain"))),
                                static_cast<ChildWindow *>(f.window.openHealth(kDay))}) {
        QVERIFY(restoreButton(window)->isVisibleTo(window));
        QStringList captions;
        // Buttons, menu commands and labels can all carry an access key, so the captions of all
        // three are collected before looking for a clash.
        for (const QAbstractButton *button : window->findChildren<QAbstractButton *>())
            captions << button->text();
        for (const QAction *command : window->menuCommands())
            captions << command->text();
        for (const QLabel *label : window->findChildren<QLabel *>())
            captions << label->text();
        QSet<QString> keys;
        int withKeys = 0;
        for (const QString &caption : captions) {
            // A caption without an ampersand mark gives an empty sequence and is passed over.
            const QKeySequence key = QKeySequence::mnemonic(caption);
            if (key.isEmpty())
                continue;
            ++withKeys;
            // The menu commands share the letters of the buttons they are.
            keys.insert(key.toString());
        }
        QVERIFY(keys.contains(QStringLiteral("Alt+R")));
        QCOMPARE(restoreButton(window)->text(), QStringLiteral("下書きを戻す(&R)"));
        // R stands for nothing else in the window.
        QCOMPARE(std::count_if(captions.cbegin(), captions.cend(),
                               [](const QString &c) { return QKeySequence::mnemonic(c) == QKeySequence("Alt+R"); }),
                 1);
        QVERIFY(withKeys >= 2);
        // Tab reaches it after the window's own buttons.
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        // The two kinds of window end with differently named buttons, so the starting point for
        // Tab depends on the kind.
        QAbstractButton *last =
            window->findChild<QPushButton *>(qobject_cast<fDocument *>(window) ? "bDMenu(1)" : "Command1");
        last->setFocus();
        QTest::keyClick(last, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), restoreButton(window));
        // Alt+R puts the draft back, as a user presses it.
        f.window.activateWindow();
        auto *frame = qobject_cast<QMdiSubWindow *>(window->parentWidget());
        // Both windows are open in the same area, so the one under test is made active before the
        // key is sent.
        control<QMdiArea>(&f.window, "childArea")->setActiveSubWindow(frame);
        // A window that has had no focus yet has no focus widget, and the key then goes to the
        // window itself.
        QWidget *focus = window->focusWidget() ? window->focusWidget() : window;
        QTest::keyClick(focus, Qt::Key_R, Qt::AltModifier);
        // The button hides once its only draft has been taken, which shows that the key really put
        // it back.
        QVERIFY(!restoreButton(window)->isVisibleTo(window));
    }
}

void TestDraftWindows::modesOfWhatIsMade()
{
    QTemporaryDir home;
    const DataHome dataHome(home.path() + "/share");
    // With a umask of 0 nothing is taken away from the requested modes, so a folder or file made
    // with wider rights would show here.
    const mode_t before = ::umask(0);
    {
        MainFixture f;
        fDocument *journal = f.window.openJournal(kDay, QStringLiteral("Rain"));
        QTest::keyClicks(textOf(journal), QStringLiteral("private"));
        journal->keepDraftNow();
        QTRY_COMPARE_WITH_TIMEOUT(draftFiles().size(), 1, kWriterWait);
        // Each level that was missing is checked, from the data folder itself down to the folder
        // of this diary.
        for (const QString &made : {home.path() + "/share", home.path() + "/share/quilmo",
                                    home.path() + "/share/quilmo/drafts", draftsPath()})
            QCOMPARE(modeOf(made), 0700);
        QCOMPARE(modeOf(draftsPath() + u'/' + draftFiles().first()), 0600);
    }
    ::umask(before);
    // A folder that is there already is never changed.
    QVERIFY(::chmod(QFile::encodeName(home.path() + "/share/quilmo").constData(), 0755) == 0);
    {
        MainFixture f;
        fDocument *journal = f.window.openJournal(kDay, QStringLiteral("Rain"));
        QTest::keyClicks(textOf(journal), QStringLiteral("private"));
        journal->keepDraftNow();
        QTRY_COMPARE_WITH_TIMEOUT(draftFiles().size(), 1, kWriterWait);
        // The folder that was there keeps its 0755, while the folder for the drafts below it is
        // still private.
        QCOMPARE(modeOf(home.path() + "/share/quilmo"), 0755);
        QCOMPARE(modeOf(draftsPath()), 0700);
    }
}

void TestDraftWindows::readOnlyWindowHasNoDrafts()
{
    MainFixture f;
    // A day whose file name another day owns opens read-only: nothing is
    // typed, nothing drafted, nothing offered.
    Draft draft;
    // File names join year and month without a separator, so 202/12/5 gives 20212d5, which also
    // reads as 2021/2/5. The draft is stored first to show that even an existing one is not
    // offered.
    draft.name = {DraftKind::Journal, {202, 12, 5}, QStringLiteral("ro00000000001")};
    draft.parts.emplace_back(QStringLiteral("text"));
    DraftStore::of(diary())->keep(draft, {}, 1);
    DraftStore::of(diary())->waitUntilDone();
    MessageBoxWatcher boxes;
    fDocument *journal = f.window.openJournal({202, 12, 5}, QStringLiteral("x"));
    QVERIFY(textOf(journal)->isReadOnly());
    // Such a window has no draft keeper at all, and its button is not just hidden but never made.
    QVERIFY(!journal->drafts());
    QVERIFY(journal->findChildren<QToolButton *>(QStringLiteral("bDraft")).isEmpty());
}

// The windows, the clipboard and the key presses need a full QApplication, unlike the tests of the
// store alone.
QTEST_MAIN(TestDraftWindows)
#include "tst_draftwindows.moc"
