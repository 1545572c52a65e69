// SPDX-License-Identifier: GPL-3.0-or-later
// The search window: opened from the menu or Ctrl+F once, its controls and
// access keys, a search driven from the keyboard that fills the list newest
// first, and a result that selects its day and opens its window.
#include "UiSupport.h"
#include "app/CenteredLabel.h"
#include "windows/DayData.h"
#include "windows/FDocument.h"
#include "windows/FHealth.h"
#include "windows/SearchWindow.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

using namespace quilmo;
using namespace testsupport;

class TestSearchWindow : public QObject {
    Q_OBJECT
private slots:
    void init() { m = new MainFixture; }
    void cleanup() { delete m; }
    void opensOnceFromMenuAndCtrlF();
    void controlsAndAccessKeys();
    void searchFromKeyboardAndOpenResult();
    void stopAndReplace();
    void stopInALargeFile();
    void resultsWhileTyping();
    void removedFolderIsNamed();
    void indexCheckBox();

private:
    SearchWindow *search(const QString &query);
    MainFixture *m = nullptr;
};

SearchWindow *TestSearchWindow::search(const QString &query)
{
    m->window.showSearch();
    SearchWindow *w = m->window.searchWindow();
    QSignalSpy done(w, &SearchWindow::finished);
    control<QLineEdit>(w, "Query")->setText(query);
    QTest::keyClick(control<QLineEdit>(w, "Query"), Qt::Key_Return);
    if (done.isEmpty())
        done.wait(10000);
    return w;
}

void TestSearchWindow::opensOnceFromMenuAndCtrlF()
{
    const QList<QAction *> items = control<QMenu>(&m->window, "mFile")->actions();
    const qsizetype at = items.indexOf(control<QAction>(&m->window, "mSearch"));
    QVERIFY(at >= 0);
    QCOMPARE(items.value(at + 1), control<QAction>(&m->window, "mConvert"));
    QCOMPARE(control<QAction>(&m->window, "mSearch")->text(), QStringLiteral("日記の検索(&S)"));
    QTest::keyClick(&m->window, Qt::Key_F, Qt::ControlModifier);
    SearchWindow *w = m->window.searchWindow();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QStringLiteral("日記の検索"));
    control<QLineEdit>(w, "Query")->setText("rain");
    control<QAction>(&m->window, "mSearch")->trigger();
    QCOMPARE(m->children<SearchWindow>().size(), 1);
    QCOMPARE(control<QLineEdit>(w, "Query")->selectedText(), QStringLiteral("rain"));
    QCOMPARE(control<QMdiArea>(&m->window, "childArea")->activeSubWindow()->widget(), w);
}

void TestSearchWindow::controlsAndAccessKeys()
{
    m->window.showSearch();
    SearchWindow *w = m->window.searchWindow();
    QCOMPARE(control<QLabel>(w, "Label1")->text(), QStringLiteral("検索する言葉(&K)"));
    QCOMPARE(control<QLabel>(w, "Label1")->buddy(), control<QLineEdit>(w, "Query"));
    QCOMPARE(control<QCheckBox>(w, "Journals")->text(), QStringLiteral("日記"));
    QCOMPARE(control<QCheckBox>(w, "Health")->text(), QStringLiteral("健康状態"));
    QCOMPARE(control<QCheckBox>(w, "Loose")->text(), QStringLiteral("全角・半角、大文字・小文字を区別しない"));
    QVERIFY(control<QCheckBox>(w, "Journals")->isChecked() && control<QCheckBox>(w, "Health")->isChecked()
            && control<QCheckBox>(w, "Loose")->isChecked());
    QVERIFY(!control<QPushButton>(w, "Find")->isEnabled()); // an empty query
    control<QLineEdit>(w, "Query")->setText(" ");
    QVERIFY(control<QPushButton>(w, "Find")->isEnabled());
    // Access keys of the window and the menu bar collide nowhere.
    QStringList keys;
    for (const QString &caption :
         {control<QLabel>(w, "Label1")->text(), control<QPushButton>(w, "Find")->text(),
          control<QPushButton>(w, "Stop")->text(), control<QCheckBox>(w, "Journals")->text(),
          control<QCheckBox>(w, "Health")->text(), control<QCheckBox>(w, "Loose")->text(),
          control<QMenu>(&m->window, "mFile")->title(), control<QMenu>(&m->window, "mHelp")->title()}) {
        const qsizetype amp = caption.indexOf(u'&');
        if (amp >= 0)
            keys << caption.mid(amp + 1, 1).toUpper();
    }
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    // Only spaces: nothing found, and said so.
    QSignalSpy done(w, &SearchWindow::finished);
    control<QPushButton>(w, "Find")->click();
    QVERIFY(done.wait(5000));
    QCOMPARE(control<QLabel>(w, "Summary")->text(), QStringLiteral("見つかりませんでした"));
}

void TestSearchWindow::searchFromKeyboardAndOpenResult()
{
    // 散歩 8E 55 95 E0 in the text of 5 June 1998, a half-width ｻﾝﾎﾟ
    // (BB DD CE DF) in the notes of 7 June; 晴れ 90 B0 82 EA is a title.
    writeBytes("19986d5.dia", "\x90\xB0\x82\xEA\r\n\x8C\xF6\x89\x80\x82\xF0\x8E\x55\x95\xE0\r\n");
    writeBytes("19986d7.hlt", "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\xBB\xDD\xCE\xDF\r\n");
    writeBytes("19986d6.dia", "T\r\nnothing\r\n");
    SearchWindow *w = search(QStringLiteral("散歩 サンポ"));
    QCOMPARE(control<QLabel>(w, "Summary")->text(), QStringLiteral("見つかりませんでした")); // every word in one file
    w = search(QStringLiteral("サンポ"));
    QCOMPARE(control<QLabel>(w, "Summary")->text(), QStringLiteral("1件見つかりました"));
    QVERIFY(control<QListWidget>(w, "Results")
                ->item(0)
                ->text()
                .startsWith(QStringLiteral("1998年6月7日(日)\u3000健康状態\u3000今日の体調、その他")));
    control<QCheckBox>(w, "Loose")->setChecked(false);
    w = search(QStringLiteral("サンポ"));
    QCOMPARE(control<QLabel>(w, "Summary")->text(), QStringLiteral("見つかりませんでした"));
    control<QCheckBox>(w, "Loose")->setChecked(true);
    w = search(QStringLiteral("散歩"));
    QCOMPARE(control<QListWidget>(w, "Results")->count(), 1);
    QCOMPARE(control<QListWidget>(w, "Results")->item(0)->text(),
             QStringLiteral("1998年6月5日(金)\u3000日記\u3000晴れ\u3000公園を【散歩】"));

    // Enter on the row: the calendar shows the day, its journal window opens.
    control<QListWidget>(w, "Results")->setFocus();
    control<QListWidget>(w, "Results")->setCurrentRow(0);
    QTest::keyClick(control<QListWidget>(w, "Results"), Qt::Key_Return);
    QCOMPARE(m->panel()->yearCaption(), QStringLiteral("1998"));
    QCOMPARE(m->panel()->monthIndex(), 6);
    QCOMPARE(control<quilmo::DayListWidget>(m->panel(), "DayList")->currentRow(), 5);
    QCOMPARE(control<QLabel>(m->panel(), "Selected")->text(), QStringLiteral("1998年6月5日(金)"));
    QCOMPARE(m->window.dayWindow()->windowTitle(), QStringLiteral("1998/6/5"));
    fDocument *journal = m->children<fDocument>().value(0);
    QVERIFY(journal);
    QCOMPARE(journal->caption(), QStringLiteral("1998/6/5-晴れ"));

    // A health row opens the health window of its day.
    w = search(QStringLiteral("ｻﾝﾎﾟ"));
    emit control<QListWidget>(w, "Results")->itemActivated(control<QListWidget>(w, "Results")->item(0));
    fHealth *health = m->children<fHealth>().value(0);
    QVERIFY(health);
    QCOMPARE(health->captionKey(), QStringLiteral("1998/6/7"));
}

void TestSearchWindow::stopAndReplace()
{
    for (int i = 0; i < 3000; ++i)
        writeBytes(QStringLiteral("%1%2d%3.dia").arg(1000 + i / 372).arg(i / 31 % 12 + 1).arg(i % 28 + 1),
                   "T\r\nrain\r\n");
    m->window.showSearch();
    SearchWindow *w = m->window.searchWindow();
    control<QLineEdit>(w, "Query")->setText("rain");
    control<QPushButton>(w, "Find")->click();
    control<QLineEdit>(w, "Query")->setText("T");
    control<QPushButton>(w, "Find")->click(); // replaces the running search
    QTest::keyClick(control<QLineEdit>(w, "Query"), Qt::Key_Escape); // Esc stops it
    QVERIFY(!w->isSearching());
    QVERIFY(!control<QPushButton>(w, "Stop")->isEnabled());
    QSignalSpy done(w, &SearchWindow::finished);
    control<QPushButton>(w, "Find")->click();
    QVERIFY(done.wait(20000));
    QVERIFY2(control<QLabel>(w, "Summary")->text().endsWith(QStringLiteral("件見つかりました")),
             qPrintable(control<QLabel>(w, "Summary")->text()));
    QVERIFY(control<QListWidget>(w, "Results")->count() > 2000);
}

namespace {

// The nice value of each thread of this process, by thread id (the
// nineteenth field of /proc/self/task/<id>/stat).
QMap<int, int> niceOfThreads()
{
    QMap<int, int> nice;
    for (const QString &id : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat("/proc/self/task/" + id + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 16)
            nice.insert(id.toInt(), fields[16].toInt());
    }
    return nice;
}

} // namespace

void TestSearchWindow::stopInALargeFile()
{
    // A 2 GB file (sparse) that does not match: Esc stops the search while
    // it is read, and the summary says that it was stopped.
    {
        QFile f(inFolder("20255d1.dia"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("T\r\n");
        QVERIFY(f.resize(2LL * 1024 * 1024 * 1024));
    }
    m->window.showSearch();
    SearchWindow *w = m->window.searchWindow();
    QSignalSpy done(w, &SearchWindow::finished);
    control<QLineEdit>(w, "Query")->setText("absent");
    control<QPushButton>(w, "Find")->click();
    QTest::qWait(50);
    // Its threads yield to the windows' (nice 10); the GUI thread's is as it was.
    const QMap<int, int> nice = niceOfThreads();
    QCOMPARE(nice.value(int(getpid()), -1), 0);
    QVERIFY2(nice.values().contains(10), qPrintable(QString::number(nice.size()) + " threads, none at nice 10"));
    QTest::keyClick(control<QLineEdit>(w, "Query"), Qt::Key_Escape);
    QVERIFY(!w->isSearching());
    QVERIFY(done.wait(10000));
    QVERIFY2(control<QLabel>(w, "Summary")->text().endsWith(QStringLiteral("（中止しました）")),
             qPrintable(control<QLabel>(w, "Summary")->text()));
}

void TestSearchWindow::resultsWhileTyping()
{
    // Typing searches once it pauses, without Enter; the rows are always
    // those of the query as it stands.
    writeBytes("20255d1.dia", "One\r\nrain today\r\n");
    writeBytes("20255d2.dia", "Two\r\nrainbow\r\n");
    m->window.showSearch();
    SearchWindow *w = m->window.searchWindow();
    QSignalSpy done(w, &SearchWindow::finished);
    QTest::keyClicks(control<QLineEdit>(w, "Query"), "rain");
    QVERIFY(done.wait(5000));
    QCOMPARE(control<QListWidget>(w, "Results")->count(), 2);
    QCOMPARE(control<QLabel>(w, "Summary")->text(), QStringLiteral("2件見つかりました"));
    // One more word typed: only the newer query's rows stay.
    done.clear();
    QTest::keyClicks(control<QLineEdit>(w, "Query"), "bow");
    QVERIFY(done.wait(5000));
    QTest::qWait(2 * SearchWindow::kTypingPauseMs);
    QCOMPARE(done.size(), 1);
    QCOMPARE(control<QListWidget>(w, "Results")->count(), 1);
    QVERIFY(control<QListWidget>(w, "Results")->item(0)->text().contains("2025年5月2日"));
    // Typed and then Enter at once: one search, not two.
    done.clear();
    QTest::keyClick(control<QLineEdit>(w, "Query"), Qt::Key_Backspace);
    QTest::keyClick(control<QLineEdit>(w, "Query"), Qt::Key_Return);
    QVERIFY(done.wait(5000));
    QTest::qWait(2 * SearchWindow::kTypingPauseMs);
    QCOMPARE(done.size(), 1);
    QCOMPARE(control<QLineEdit>(w, "Query")->text(), QStringLiteral("rainbo"));
    QCOMPARE(control<QLabel>(w, "Summary")->text(), QStringLiteral("1件見つかりました"));
}

void TestSearchWindow::removedFolderIsNamed()
{
    // The data folder removed while the program runs: the message names it.
    const QString folder = m->dir.path();
    QVERIFY(QDir(folder).removeRecursively());
    SearchWindow *w = search("rain");
    QCOMPARE(control<QLabel>(w, "Summary")->text(), QStringLiteral("フォルダー「%1」を読めませんでした。").arg(folder));
}

void TestSearchWindow::indexCheckBox()
{
    // 「索引を使う」: on by default; the search builds the index outside the
    // folder and finds the same; off, the index is gone and the choice kept.
    writeBytes("20255d1.dia", "One\r\nrain today\r\n");
    const QStringList before = m->dir.entries();
    m->window.showSearch();
    SearchWindow *w = m->window.searchWindow();
    auto *useIndex = control<QCheckBox>(w, "UseIndex");
    QCOMPARE(useIndex->text(), QStringLiteral("索引を使う"));
    QVERIFY(useIndex->isChecked());
    QVERIFY(!useIndex->accessibleDescription().isEmpty());
    QSignalSpy done(w, &SearchWindow::finished);
    control<QLineEdit>(w, "Query")->setText("rain");
    w->search();
    QVERIFY(done.wait(5000));
    QCOMPARE(control<QListWidget>(w, "Results")->count(), 1);
    const QString index = searchIndexPath(quilmo::DataFolder(m->dir.path()));
    QVERIFY(QFile::exists(index));
    QCOMPARE(m->dir.entries(), before);
    useIndex->click();
    QVERIFY(!QFile::exists(index));
    QVERIFY(!searchIndexWanted());
    w->search();
    QVERIFY(done.wait(5000));
    QCOMPARE(control<QListWidget>(w, "Results")->count(), 1);
    QVERIFY(!QFile::exists(index));
    useIndex->click(); // back as it was for the other tests
    QVERIFY(searchIndexWanted());
}

QTEST_MAIN(TestSearchWindow)
#include "tst_searchwindow.moc"
