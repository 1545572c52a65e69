// SPDX-License-Identifier: GPL-3.0-or-later
// The windows 「日記の書き出し」 and 「バックアップ」 in the main window, driven as
// a user drives them (menu, access keys, buttons), the daily backup at start,
// and the program without a window (--export, --backup, --help, --version).
#include "ProgramRun.h"
#include "UiSupport.h"

#include "app/CommandLine.h"
#include "windows/BackupWindow.h"
#include "windows/ExportWindow.h"

#include "store/exchange/ExportFile.h"
#include "store/diary/StoredFile.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QProgressBar>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quilmo;
using namespace testsupport;

namespace {

// The program built with the tests.
struct Quilmo : ProgramRun {
    // Takes the data folder as text, for folders whose name Qt can hold. The QByteArray form below
    // passes the folder's bytes on untouched, which dataFolderNamedInCp932() needs.
    Quilmo(const QList<QByteArray> &arguments, const QString &folder) : ProgramRun(QUILMO_PROGRAM, arguments, folder) {}
    Quilmo(const QList<QByteArray> &arguments, const QByteArray &folder) : ProgramRun(QUILMO_PROGRAM, arguments, folder)
    {}
};

// Fills the current test folder, so a TestFolder or MainFixture has to exist before the call. The
// result is three files on two days: 1 January 2023 with a journal, 5 June 2024 with a journal and
// a health record. The counts expected further down (2日分, 1日分, 3 個のファイル) follow from this, so a
// file added here changes them.
void writeDiary()
{
    // The first line is the title, 日記 in CP932 bytes. exportWritesTheFile() expects it back as
    // Unicode, so this line also tests the decoding.
    writeBytes("20246d5.dia", "\x93\xfa\x8b\x4c\r\nbody\r\n");
    // The one health record of the diary: a CSV export therefore counts one day where the other
    // formats count two.
    writeBytes("20246d5.hlt", "170\r\n62.5\r\n");
    // Lies before 2024, so that a period starting on 2024-01-01 has something to leave out.
    writeBytes("20231d1.dia", "old\r\n");
}

// Looks a control up by type and object name, at any depth below the window. The callers use the
// result without a check, so the warning printed here names the missing control before the test
// breaks off on the null pointer.
template <class T>
T *control(QWidget *window, const char *name)
{
    T *found = window->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning("no control %s", name);
    return found;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills a
// table, and the slot of the same name without the ending runs once for each row, reading it with
// QFETCH. Apart from the settings folder made in initTestCase(), each test builds its own fixture
// and folders, so no test leans on the files of another.
class TestExportWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void menuOpensEachWindowOnce();
    void periodButtons();
    void accessKeys();
    void exportWritesTheFile();
    void exportFailureIsTold();
    void backUpFromTheWindow();
    void dailyBackupAtStart();
    void commandLine_data();
    void commandLine();
    void helpIsJapanese();
    void commandLineExportAndBackup();
    void windowOrCommandLine_data();
    void windowOrCommandLine();
    void commandLineRefusesDiaryFiles_data();
    void commandLineRefusesDiaryFiles();
    void exitCodes_data();
    void exitCodes();
    void standardOutput_data();
    void standardOutput();
    void namesKeepTheirBytes();
    void dataFolderNamedInCp932();
    void signalRemovesTheHalf_data();
    void signalRemovesTheHalf();
    void windowRefusesDiaryFiles_data();
    void windowRefusesDiaryFiles();
    void windowWarnsWhenNotWhole();
    void windowStopsTheExport();
};

void TestExportWindows::initTestCase()
{
    // The settings of these tests stay in a folder of their own.
    static QTemporaryDir config;
    // Affects QSettings objects made afterwards, so it has to come before the first MainFixture.
    // The folder is static because it must outlive this function: later tests read and write their
    // settings in it.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
}

void TestExportWindows::menuOpensEachWindowOnce()
{
    MainFixture f;
    // The & marks the access key, so these comparisons pin Alt+E and Alt+B as well as the words.
    QCOMPARE(control<QAction>(&f.window, "mExport")->text(), u"書き出し(&E)"_qs);
    QCOMPARE(control<QAction>(&f.window, "mBackup")->text(), u"バックアップ(&B)"_qs);
    control<QAction>(&f.window, "mExport")->trigger();
    // The second trigger has to bring back the window that is already there: the count below stays
    // at 1.
    control<QAction>(&f.window, "mExport")->trigger();
    QCOMPARE(f.children<ExportWindow>().size(), 1);
    QCOMPARE(f.window.exportWindow()->windowTitle(), u"日記の書き出し"_qs);
    control<QAction>(&f.window, "mBackup")->trigger();
    control<QAction>(&f.window, "mBackup")->trigger();
    QCOMPARE(f.children<BackupWindow>().size(), 1);
    QCOMPARE(f.window.backupWindow()->windowTitle(), u"バックアップ"_qs);
    // Every control of both windows is heard: a caption, a label or a name.
    for (QWidget *window :
         {static_cast<QWidget *>(f.window.exportWindow()), static_cast<QWidget *>(f.window.backupWindow())}) {
        // The controls that a label speaks for. A label with a buddy gives its text to that
        // control, which then needs no accessible name of its own.
        QSet<QWidget *> named;
        for (QLabel *label : window->findChildren<QLabel *>())
            if (label->buddy())
                named << label->buddy();
        // Goes through what the keyboard can reach. Controls without a focus policy, labels and
        // hidden controls are passed over, and so are the parts Qt puts inside its own widgets,
        // whose object names start with "qt_", such as the line edit in a spin box.
        for (QWidget *w : window->findChildren<QWidget *>()) {
            if (!w->focusPolicy() || qobject_cast<QLabel *>(w) || !w->isVisibleTo(window)
                || w->objectName().startsWith("qt_"))
                continue;
            const auto *button = qobject_cast<QAbstractButton *>(w);
            // One of three is enough: a label as buddy, an accessible name, or, for a button, its
            // own caption. The message gives object name and class, as a control that fails here
            // may well have no name to find it by.
            QVERIFY2(named.contains(w) || !w->accessibleName().isEmpty() || (button && !button->text().isEmpty()),
                     qPrintable(w->objectName() + " " + w->metaObject()->className()));
        }
    }
}

void TestExportWindows::periodButtons()
{
    MainFixture f;
    writeDiary();
    // The month shown in the main window is what 「今月」-like buttons start from, not today's date.
    // It is set before the export window opens, so the expected dates below hold whenever the test
    // runs.
    f.goTo("2024", 6);
    control<quilmo::DayListWidget>(f.panel(), "DayList")->setCurrentRow(5);
    f.window.showExport();
    ExportWindow *window = f.window.exportWindow();
    auto *from = control<QDateEdit>(window, "StartDate");
    auto *to = control<QDateEdit>(window, "EndDate");
    // すべて: the first file to the last.
    QCOMPARE(from->date(), QDate(2023, 1, 1));
    // The end comes from the name 20246d5: year 2024, month 6, day 5.
    QCOMPARE(to->date(), QDate(2024, 6, 5));
    control<QPushButton>(window, "ThisMonth")->click();
    QCOMPARE(from->date(), QDate(2024, 6, 1));
    // The whole month, to its last day, although the diary ends on the 5th.
    QCOMPARE(to->date(), QDate(2024, 6, 30));
    control<QPushButton>(window, "ThisYear")->click();
    QCOMPARE(from->date(), QDate(2024, 1, 1));
    QCOMPARE(to->date(), QDate(2024, 12, 31));
    control<QPushButton>(window, "Everything")->click();
    QCOMPARE(from->date(), QDate(2023, 1, 1));
    // The CSV holds the health records only; a period running backwards
    // writes nothing.
    control<QRadioButton>(window, "FormatCsv")->click();
    QVERIFY(!control<QCheckBox>(window, "IncludeJournal")->isEnabled());
    control<QRadioButton>(window, "FormatJson")->click();
    // Going back from CSV has to free the check box again.
    QVERIFY(control<QCheckBox>(window, "IncludeJournal")->isEnabled());
    // The end date is still 2024-06-05 from the click on "Everything", so a start of 2025-01-01
    // runs backwards and the Write button goes grey.
    from->setDate(QDate(2025, 1, 1));
    QVERIFY(!control<QPushButton>(window, "Write")->isEnabled());
}

void TestExportWindows::accessKeys()
{
    MainFixture f;
    f.window.showExport();
    ExportWindow *window = f.window.exportWindow();
    // Focus and access keys work in an active window; without this wait the first key could arrive
    // too early and focusWidget() could be null.
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    // Alt+N is sent while the start date has the focus, and has to move it to the end date.
    QTest::keyClick(control<QDateEdit>(window, "StartDate"), Qt::Key_N, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), control<QDateEdit>(window, "EndDate"));
    // Sent to whichever control has the focus, as a real key press would be. An access key on a
    // radio button selects it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::AltModifier);
    QVERIFY(control<QRadioButton>(window, "FormatJson")->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::AltModifier); // not ﾍﾙﾌﾟ(&H)
    // The box was ticked at first, so a single Alt+H clears it. The help menu has the same letter,
    // and the next check makes sure that it stayed shut.
    QVERIFY(!control<QCheckBox>(window, "IncludeHealth")->isChecked());
    QVERIFY(!control<QMenu>(&f.window, "mHelp")->isVisible());
}

void TestExportWindows::exportWritesTheFile()
{
    MainFixture f;
    writeDiary();
    f.window.showExport();
    ExportWindow *window = f.window.exportWindow();
    control<QRadioButton>(window, "FormatJson")->click();
    // The spy is connected before exportTo(), so that the signal cannot slip past between the call
    // and the wait.
    QSignalSpy finished(window, &ExportWindow::finished);
    const QString output = f.dir.file("out/d.json");
    // The folder has to be there beforehand: a missing one is an error, as exportFailureIsTold()
    // shows.
    QDir().mkpath(f.dir.file("out"));
    window->exportTo(output);
    // exportTo() comes back while the export is still going on; the result is there once finished
    // has been emitted.
    QVERIFY(window->isExporting());
    QVERIFY(finished.wait(30000));
    QVERIFY(!window->isExporting());
    const QString summary = control<QLabel>(window, "Summary")->text();
    // Starts with the number of days and ends with the path. Both ends are compared, which leaves
    // room for more text in between.
    QVERIFY2(summary.startsWith(u"2日分を書き出しました。"_qs) && summary.endsWith(output), qPrintable(summary));
    // A finished export leaves the bar full; a stopped one puts it back to 0, see
    // windowStopsTheExport().
    QCOMPARE(control<QProgressBar>(window, "Progress")->value(), control<QProgressBar>(window, "Progress")->maximum());
    const QJsonArray days = QJsonDocument::fromJson(readBytes(output)).object().value("days").toArray();
    QCOMPARE(days.size(), 2);
    // The days are in order of date: index 0 is 1 January 2023, index 1 is 5 June 2024, the day
    // with the CP932 title.
    QCOMPARE(days.at(1).toObject().value("journal").toObject().value("title").toString(), u"日記"_qs);
}

void TestExportWindows::exportFailureIsTold()
{
    MainFixture f;
    writeDiary();
    f.window.showExport();
    ExportWindow *window = f.window.exportWindow();
    // finished is emitted for a failure as well, so a caller waiting for it is not left hanging.
    QSignalSpy finished(window, &ExportWindow::finished);
    // Has to be in place before the export starts, to catch the box whenever it opens.
    MessageBoxWatcher boxes;
    window->exportTo(f.dir.file("no such folder/d.pdf"));
    QVERIFY(finished.wait(30000));
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.first().title, u"書き出しの失敗"_qs);
    QVERIFY(boxes.boxes.first().text.contains(u"no such folder/d.pdf"_qs));
    // The reason is told in words along with the path, so the user can see which folder is meant.
    QVERIFY(boxes.boxes.first().text.contains(u"フォルダーが見つかりません"_qs));
    QCOMPARE(control<QLabel>(window, "Summary")->text(), u"書き出せませんでした。"_qs);
}

void TestExportWindows::backUpFromTheWindow()
{
    MainFixture f;
    writeDiary();
    QTemporaryDir destination;
    f.window.showBackup();
    BackupWindow *window = f.window.backupWindow();
    QCOMPARE(control<QSpinBox>(window, "Keep")->value(), 10);
    QVERIFY(!control<QPushButton>(window, "BackUp")->isEnabled()); // nowhere to go yet
    QCOMPARE(control<QLabel>(window, "LastBackup")->text(), u"まだバックアップしていません。"_qs);
    // Typed key by key instead of set with setText(), so the field reacts to editing as it does
    // for a user and the button wakes up.
    QTest::keyClicks(control<QLineEdit>(window, "Destination"), destination.path());
    QVERIFY(control<QPushButton>(window, "BackUp")->isEnabled());
    control<QPushButton>(window, "BackUp")->click();
    // The click only starts the backup. The state is polled until the work is over, and the label
    // and the folder are read after that.
    QTRY_VERIFY_WITH_TIMEOUT(!window->isBackingUp(), 30000);
    const QStringList archives = QDir(destination.path()).entryList(QDir::Files);
    QCOMPARE(archives.size(), 1);
    QVERIFY(isBackupArchiveName(archives.first()));
    // Three files are the two journals and the health record of writeDiary().
    QVERIFY(control<QLabel>(window, "LastBackup")->text().contains(u"3 個のファイルをバックアップし"_qs));
    // Kept for this diary folder, also for the next window.
    const BackupSettings settings = loadBackupSettings(quilmo::DataFolder(f.window.dataFolder().path()));
    QCOMPARE(settings.destination, destination.path());
    QCOMPARE(settings.lastFiles, 3);
    QCOMPARE(settings.lastArchive, destination.filePath(archives.first()));
}

void TestExportWindows::dailyBackupAtStart()
{
    MainFixture f;
    writeDiary();
    // The daily backup must still be off when the main window looks. Were it switched on earlier,
    // the window could make today's backup itself, and startIfDue() below would find nothing due.
    QTest::qWait(1200); // the main window's own look at the daily backup, at start, is done
    QTemporaryDir destination;
    BackupSettings settings;
    settings.destination = destination.path();
    settings.daily = true;
    saveBackupSettings(quilmo::DataFolder(f.window.dataFolder().path()), settings);
    // Due: made once, without a window.
    DailyBackup daily(f.window.dataFolder());
    QSignalSpy succeeded(&daily, &DailyBackup::succeeded);
    QVERIFY(daily.startIfDue());
    QVERIFY(succeeded.wait(30000));
    QCOMPARE(QDir(destination.path()).entryList(QDir::Files).size(), 1);
    // The backup made above counts for today, so a second request on the same date is turned down.
    QVERIFY(!daily.startIfDue()); // once a calendar day
    // The date can be passed in, which lets the test reach the next day without touching the
    // clock. wait() then needs a new emission; the one from the first backup does not satisfy it.
    QVERIFY(daily.startIfDue(QDate::currentDate().addDays(1)));
    QVERIFY(succeeded.wait(30000));

    // A failure opens 「バックアップ」 with what failed, no message box.
    settings = loadBackupSettings(quilmo::DataFolder(f.window.dataFolder().path()));
    // A folder that does not exist, as when a drive has been taken out.
    settings.destination = destination.filePath("unplugged");
    // Forgets the successes above. With their date kept, today would count as done and the failure
    // would not come about.
    settings.lastDaily = {};
    saveBackupSettings(quilmo::DataFolder(f.window.dataFolder().path()), settings);
    MessageBoxWatcher boxes;
    f.window.startDailyBackup();
    // The window opens once the failure is known, some time after the call returned, so its
    // pointer is polled.
    QTRY_VERIFY_WITH_TIMEOUT(f.window.backupWindow() != nullptr, 30000);
    const QString told = control<QLabel>(f.window.backupWindow(), "LastBackup")->text();
    QVERIFY2(told.startsWith(u"起動時の毎日のバックアップができませんでした。"_qs) && told.contains("unplugged"),
             qPrintable(told));
    QVERIFY(boxes.boxes.isEmpty());
}

// How commandLine() reads a row: an empty out or err demands that the stream be empty. An out with
// "|" is a list of pieces that must all occur, in any order; without one it is the start of the
// output. In err each piece between "|" must occur somewhere. The exit codes are 0 for done, 1 for
// work that failed and 2 for a command line that is refused.
void TestExportWindows::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("version") << QStringList{"--version"} << 0 << "Quilmo Ver8 8.0.0\n"
                             << "";
    QTest::newRow("help lists every option")
        << QStringList{"--help"} << 0
        << "--export|--output|--from|--to|--journal|--health|--backup|--keep|--help|--version"
        << "";
    QTest::newRow("unknown format") << QStringList{"--export", "doc", "--output", "x"} << 2 << ""
                                    << u"形式「doc」はありません"_qs;
    QTest::newRow("no output") << QStringList{"--export", "pdf"} << 2 << "" << u"--output ファイル"_qs;
    // Month and day need two digits. The message shows the form wanted, which is why 2024-06-05 is
    // expected though 2024-6-5 was given.
    QTest::newRow("bad date") << QStringList{"--export", "json", "--output", "x", "--from", "2024-6-5"} << 2 << ""
                              << "2024-06-05";
    QTest::newRow("backwards") << QStringList{"--export", "json",       "--output", "x",
                                              "--from",   "2024-06-05", "--to",     "2024-01-01"}
                               << 2 << ""
                               << "--from";
    // Exit 1, not 2: the command line itself is in order, and the missing folder shows up when the
    // file is to be written.
    QTest::newRow("unwritable output") << QStringList{"--export", "json", "--output", "no/such/x.json"} << 1 << ""
                                       << u"書き出しができませんでした。"_qs;
    QTest::newRow("keep out of range") << QStringList{"--backup", ".", "--keep", "0"} << 2 << ""
                                       << "--keep";
    // Only what it knows: a message naming the rest, exit 2, never a window.
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << "" << u"知らないオプションです: --bogus"_qs;
    // Since --exprot is unknown, it cannot claim pdf as its value. Both are reported, the option
    // and the argument left over.
    QTest::newRow("misspelt option") << QStringList{"--exprot", "pdf"} << 2 << ""
                                     << u"--exprot|余分な引数があります: pdf"_qs;
    QTest::newRow("unknown short option") << QStringList{"-x"} << 2 << "" << u"知らないオプションです: -x"_qs;
    QTest::newRow("keep alone") << QStringList{"--keep", "3"} << 2 << "" << u"--keep は --backup と一緒に"_qs;
    QTest::newRow("output alone") << QStringList{"--output", "x.pdf"} << 2 << "" << u"--output は --export と一緒に"_qs;
    // One message covers all four options on two lines. They are grouped by what they belong to,
    // because a period also goes with --restore while the kinds go with --export alone.
    QTest::newRow("period and kinds alone")
        << QStringList{"--from", "2024-01-01", "--to", "2024-12-31", "--journal", "--health"} << 2 << ""
        << u"--journal、--health は --export と一緒に指定してください。\n--from、--to は --export か --restore と一緒に"_qs;
    QTest::newRow("export options with a backup") << QStringList{"--backup", ".", "--from", "2024-01-01"} << 2 << ""
                                                  << u"--from は --export か --restore と一緒に"_qs;
    // One complaint is looked for; --password-stdin is given too, but its message is not checked
    // here.
    QTest::newRow("restore options alone")
        << QStringList{"--replace", "--password-stdin"} << 2 << "" << u"--replace は --restore と一緒に"_qs;
    QTest::newRow("both answers at once") << QStringList{"--restore", "a.zip", "--replace", "--keep-both"} << 2 << ""
                                          << u"--replace と --keep-both はどちらか一つに"_qs;
    QTest::newRow("encrypt without a backup")
        << QStringList{"--encrypt"} << 2 << "" << u"--encrypt は --backup と一緒に"_qs;
    // A password is taken from standard input with --password-stdin; as an argument it would show
    // in the list of processes.
    QTest::newRow("a password as an argument") << QStringList{"--backup", ".", "--encrypt", "--password", "x"} << 2
                                               << "" << u"知らないオプションです: --password"_qs;
    QTest::newRow("stray argument") << QStringList{"--export", "text", "--output", "-", "extra"} << 2 << ""
                                    << u"余分な引数があります: extra"_qs;
    QTest::newRow("value missing") << QStringList{"--export", "text", "--output"} << 2 << ""
                                   << u"値が指定されていません: --output"_qs;
    QTest::newRow("switch with a value") << QStringList{"--export", "text", "--output", "-", "--journal=yes"} << 2 << ""
                                         << u"値を取らないオプションに値があります: --journal"_qs;
    // Refused even though both values are the same.
    QTest::newRow("given twice") << QStringList{"--export", "text", "--output", "-", "--output", "-"} << 2 << ""
                                 << u"二度指定されています: --output"_qs;
    QTest::newRow("export and backup") << QStringList{"--export", "text", "--output", "-", "--backup", "."} << 2 << ""
                                       << u"別々に"_qs;
    // Options meant for Qt's windows are recognised and named, instead of being reported as
    // unknown.
    QTest::newRow("a window's option with the command line")
        << QStringList{"-style", "fusion", "--export", "text", "--output", "-"} << 2 << ""
        << u"ウィンドウを開くときのオプション|-style"_qs;
    QTest::newRow("a window's option without its value") << QStringList{"-session"} << 2 << ""
                                                         << "-session";
    // The years the windows take.
    QTest::newRow("year 12345") << QStringList{"--export", "json", "--output", "-", "--from", "12345-01-01"} << 0
                                << R"({"format":"quilmo-export","version":1,"days":[)" << u"0日分を書き出しました。"_qs;
    // Also tries the spelling with "=". Year 99 is written 0099; the row with 99-12-31 further
    // down is refused.
    QTest::newRow("year 99") << QStringList{"--export=json", "--output=-", "--to", "0099-12-31"} << 0
                             << R"({"format":"quilmo-export","version":1,"days":[)" << u"0日分を書き出しました。"_qs;
    // The last year accepted. CSV holds health records, so of the two days in the period one is
    // counted.
    QTest::newRow("year 32767") << QStringList{"--export", "csv", "--output", "-", "--to", "32767-12-31"} << 0
                                << u"日付,身長(cm)"_qs << u"1日分を書き出しました。"_qs;
    // Year 0 is just below the range, as 32768 in the next row is just above it.
    QTest::newRow("year 0") << QStringList{"--export", "json", "--output", "-", "--from", "0000-01-01"} << 2 << ""
                            << "0000-01-01";
    QTest::newRow("year 32768") << QStringList{"--export", "json", "--output", "-", "--to", "32768-01-01"} << 2 << ""
                                << "32768-01-01";
    QTest::newRow("two-digit year") << QStringList{"--export", "json", "--output", "-", "--to", "99-12-31"} << 2 << ""
                                    << "99-12-31";
}

void TestExportWindows::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    TestFolder dir;
    writeDiary();
    // Without a display: a window that started would abort, never exit 2.
    Quilmo program(bytes(arguments), dir.path()); // the program's diary is the folder it starts in
    QVERIFY(program.start());
    QVERIFY(program.wait());
    QCOMPARE(program.exitCode(), exitCode);
    const QString stdOut = QString::fromUtf8(program.out);
    const QString stdErr = program.errText();
    if (out.contains('|')) {
        for (const QString &option : out.split('|'))
            QVERIFY2(stdOut.contains(option), qPrintable(option));
    } else {
        // Compares emptiness first: startsWith("") is true for any text, so without this line
        // unexpected output would go unnoticed in rows that expect none.
        QCOMPARE(stdOut.isEmpty(), out.isEmpty());
        QVERIFY2(out.isEmpty() || stdOut.startsWith(out), qPrintable(stdOut));
    }
    QCOMPARE(stdErr.isEmpty(), err.isEmpty());
    for (const QString &part : err.split('|', Qt::SkipEmptyParts))
        QVERIFY2(stdErr.contains(part), qPrintable(part + " not in " + stdErr));
    // Rows that name "x" or "-" as output would leave a file of that name here if the program
    // wrote anything before refusing, or took "-" for a file name.
    QCOMPARE(dir.entries(), (QStringList{"20231d1.dia", "20246d5.dia", "20246d5.hlt"})); // nothing else made
}

// --help in the C locale too: every word in Latin letters is the program's
// name, an option, a format's name or a name of its own (Qt, AES, Ctrl+C).
void TestExportWindows::helpIsJapanese()
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL outranks LANG and the other LC_ variables, so the result does not depend on the
    // locale of the machine running the tests. The help still has to come out as UTF-8.
    environment.insert("LC_ALL", "C");
    program.setProcessEnvironment(environment);
    program.start(QUILMO_PROGRAM, {"--help"});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 0);
    const QString help = QString::fromUtf8(program.readAllStandardOutput());
    QVERIFY(help.startsWith(u"使い方: quilmo"_qs));
    // The program's own words: its name, the formats and the choices an
    // option takes as they are typed, and the names of things.
    const QStringList ownNames{"quilmo", "Quilmo", "Ver8",        "pdf",    "markdown", "text", "csv",
                               "json",   "zip",    "PDF",         "AES",    "Qt",       "Ctrl", "C",
                               "jrnl",   "dayone", "rednotebook", "folder", "geta",     "code", "name",
                               "append", "skip",   "U",           "JIS"};
    // Finds Latin words that do not follow a hyphen or another word character, which passes over
    // options: in --password-stdin neither "password" nor "stdin" is matched. \w means ASCII here,
    // so a Latin word directly after Japanese text is still found.
    static const QRegularExpression word(R"((?<![-\w])[A-Za-z][A-Za-z0-9]*)");
    for (auto match = word.globalMatch(help); match.hasNext();) {
        const QString found = match.next().captured();
        // An English word that slipped into the help fails here; a new proper name or choice has
        // to be added to ownNames.
        QVERIFY2(ownNames.contains(found), qPrintable(found + " in " + help));
    }
}

void TestExportWindows::commandLineExportAndBackup()
{
    TestFolder dir;
    writeDiary();
    QTemporaryDir out;
    QProcess program;
    // The diary is the folder the program starts in, so the working directory selects the data.
    program.setWorkingDirectory(dir.path());
    program.start(QUILMO_PROGRAM,
                  {"--export", "json", "--output", out.filePath("d.json"), "--from", "2024-01-01", "--health"});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 0);
    // When the export goes to a file, standard output carries the summary: the number of days,
    // then the path.
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()),
             u"1日分を書き出しました。\n"_qs + out.filePath("d.json") + "\n");
    const QJsonArray days = QJsonDocument::fromJson(readBytes(out.filePath("d.json"))).object().value("days").toArray();
    // --from drops 1 January 2023. --health without --journal limits the export to health records,
    // so the remaining day has no "journal" entry.
    QCOMPARE(days.size(), 1);
    QVERIFY(!days.at(0).toObject().contains("journal"));

    // The same QProcess object can be started again because the first run has finished.
    program.start(QUILMO_PROGRAM, {"--backup", out.path(), "--keep", "2"});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 0);
    // A backup prints the path of its archive and nothing else, so a script can use the line as it
    // is.
    const QString archive = QString::fromUtf8(program.readAllStandardOutput()).trimmed();
    QVERIFY(archive.startsWith(out.path() + "/quilmo-backup-"));
    QVERIFY(QFile::exists(inFolder(archive)));
    QVERIFY(program.readAllStandardError().isEmpty());
}

namespace {

// The files of the folder with their bytes, hidden ones too.
QMap<QString, QByteArray> folderBytes(const QString &folder)
{
    // The map is sorted by name and holds the contents, so comparing two of them shows a file
    // added, removed or changed. For a link, the bytes are those of the file it points to.
    QMap<QString, QByteArray> all;
    for (const QString &name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        all.insert(name, readBytes(QDir(folder).filePath(name)));
    return all;
}

// A journal over the bound, sparse: exported only in part.
void writeHugeJournal(const QString &name, qint64 size)
{
    // ftruncate() lengthens the empty file without writing to it: it reads as zero bytes and takes
    // hardly any room on disk. A QVERIFY that fails in here marks the test as failed but returns
    // from this helper alone; the calling test goes on.
    QFile file(inFolder(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(::ftruncate(file.handle(), size) == 0);
}

} // namespace

void TestExportWindows::windowOrCommandLine_data()
{
    // The column commandLine is true when the arguments are to be handled without a window. One
    // argument that is not a complete option of Qt's is enough for that, so a typing error ends in
    // a message and not in a window.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("commandLine");
    QTest::newRow("nothing") << QStringList{} << false;
    QTest::newRow("a session restarted") << QStringList{"-session", "1234_5678"} << false;
    QTest::newRow("Qt's options, one or two dashes")
        << QStringList{"-platform", "xcb", "--style", "fusion", "-reverse", "-display", ":1"} << false;
    // "=" is accepted for the two style options; the row with -platform=xcb shows an option that
    // does not take it.
    QTest::newRow("a style with =") << QStringList{"-style=fusion", "--stylesheet=a.qss"} << false;
    QTest::newRow("the program's option") << QStringList{"--export", "pdf"} << true;
    QTest::newRow("unknown option") << QStringList{"--bogus"} << true;
    QTest::newRow("unknown short option") << QStringList{"-x"} << true;
    // A file name does not open the window either, since the program has no use for it.
    QTest::newRow("a stray argument") << QStringList{"notes.txt"} << true;
    QTest::newRow("a dash") << QStringList{"-"} << true;
    // Without a value -session is incomplete, and so it is left to the command line to report.
    QTest::newRow("a session without its value") << QStringList{"-session"} << true;
    QTest::newRow("= where Qt takes none") << QStringList{"-platform=xcb"} << true;
    QTest::newRow("Qt's option and another") << QStringList{"-reverse", "--keep", "3"} << true;
}

void TestExportWindows::windowOrCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, commandLine);
    // Owns the bytes that argv points into. It has to outlive the call, and must not grow once the
    // pointers have been taken.
    QList<QByteArray> kept = bytes(QStringList{"quilmo"} + arguments);
    std::vector<char *> argv;
    for (QByteArray &argument : kept)
        argv.push_back(argument.data());
    // argv ends with a null pointer that argc does not count. For --bogus the vector holds three
    // entries, "quilmo", "--bogus" and null, and 2 is passed as the count.
    argv.push_back(nullptr);
    QCOMPARE(isCommandLineRun(int(argv.size()) - 1, argv.data()), commandLine);
}

void TestExportWindows::commandLineRefusesDiaryFiles_data()
{
    // Journals and user files are protected by the form of their names too: several rows name
    // files that are not in the folder at all, such as the upper-case journal, the conflict copy
    // and the archive.
    QTest::addColumn<QString>("output"); // "@" stands for the data folder's path
    QTest::newRow("health record") << "20246d5.hlt";
    QTest::newRow("journal, upper case") << "20246D5.DIA";
    QTest::newRow("user file") << "User.usr";
    QTest::newRow("conflict copy") << "20246d5 (conflicted copy 2024-06-05 101500).dia";
    QTest::newRow("backup archive") << "quilmo-backup-20240605-101500.zip";
    // The name is harmless, but the link leads to 20246d5.dia, so the target has to be looked at
    // as well.
    QTest::newRow("link to a journal") << "link.txt";
    QTest::newRow("journal by absolute path") << "@/20246d5.dia";
    QTest::newRow("the data folder") << ".";
    // Here no name is given at all; the journal is known from the open file behind standard
    // output.
    QTest::newRow("standard output appending to a journal") << "-";
}

void TestExportWindows::commandLineRefusesDiaryFiles()
{
    QFETCH(QString, output);
    TestFolder dir;
    writeDiary();
    writeBytes("User.usr", "user\r\n");
    // The target is relative and is looked up in the folder that holds the link.
    QVERIFY(::symlink("20246d5.dia", nativeInFolder("link.txt").constData()) == 0);
    const QMap<QString, QByteArray> before = folderBytes(dir.path());
    // Puts the folder in place of "@": "@/20246d5.dia" becomes the folder's path followed by
    // "/20246d5.dia".
    const QString given = output.startsWith('@') ? dir.path() + output.mid(1) : output;
    // Each format is tried, so the refusal has to come before any of them writes. One byte written
    // would show in the comparison at the end of the round.
    for (const char *format : {"text", "json", "pdf"}) {
        Quilmo program({"--export", format, "--output", given.toUtf8()}, dir.path());
        // Opened in each round but handed over just for "-". O_APPEND matches what >> does in a
        // shell, and O_CLOEXEC keeps the program from inheriting the descriptor in the other rows.
        const int journal = ::open(nativeInFolder("20246d5.dia").constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (output == "-")
            program.setStandardOutput(journal); // quilmo --export … --output - >> 20246d5.dia
        QVERIFY(program.start());
        ::close(journal);
        QVERIFY(program.wait());
        QCOMPARE(program.exitCode(), 2);
        QVERIFY2(program.errText().startsWith(u"書き出しができませんでした。"_qs)
                     && program.errText().contains(u"何も書き出していません。"_qs),
                 qPrintable(program.errText()));
        QCOMPARE(folderBytes(dir.path()), before);
    }
}

// days is the number the program reports. An oversized journal is written in part and counts,
// giving 3; an unreadable one is left out, giving 2. Both end with 1 although a file was written.
void TestExportWindows::exitCodes_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("told");
    QTest::newRow("everything whole") << "" << 0 << 2 << "";
    QTest::newRow("a journal over the bound")
        << "huge" << 1 << 3 << u"大きすぎるため始めの部分だけを書き出したファイル: 20246d7.dia"_qs;
    QTest::newRow("a journal that cannot be read")
        << "unreadable" << 1 << 2 << u"読めなかったため書き出していないファイル: 20246d7.dia"_qs;
}

void TestExportWindows::exitCodes()
{
    QFETCH(QString, fault);
    QFETCH(int, exitCode);
    QFETCH(int, days);
    QFETCH(QString, told);
    TestFolder dir;
    writeDiary();
    QTemporaryDir out;
    // Made ahead of the fault, because the unreadable case still has to change the user before
    // start().
    Quilmo program({"--export", "text", "--output", QFile::encodeName(out.filePath("d.txt"))}, dir.path());
    if (fault == "huge") {
        // One byte over the bound, the smallest size that is cut.
        writeHugeJournal("20246d7.dia", kJournalBound.maxBytes + 1);
    } else if (fault == "unreadable") {
        // Unreadable for its reader: as root, the program runs as nobody.
        writeBytes("20246d7.dia", "t\r\n");
        // Mode 0 alone would not stop root, who may read any file; hence the change of user below.
        QVERIFY(::chmod(nativeInFolder("20246d7.dia").constData(), 0) == 0);
        // Temporary folders are private to their owner. The other user needs to enter and list
        // this one, and to create the export in the next.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(out.path()).constData(), 0777) == 0);
        program.runAsNobody();
    }
    QVERIFY(program.start());
    QVERIFY(program.wait());
    QCOMPARE(program.exitCode(), exitCode);
    // Written, and said so; what is missing is told on standard error.
    QCOMPARE(QString::fromUtf8(program.out),
             u"%1日分を書き出しました。"_qs.arg(days) + (told.isEmpty() ? "" : "\n" + told) + "\n"
                 + out.filePath("d.txt") + "\n");
    QVERIFY(QFile::exists(out.filePath("d.txt")));
    if (told.isEmpty()) {
        QCOMPARE(program.errText(), QString());
    } else {
        // Standard error repeats what is missing, so it is seen even when standard output is
        // thrown away.
        QVERIFY2(program.errText().startsWith(u"書き出しましたが、日記の一部が欠けています。"_qs)
                     && program.errText().contains(told),
                 qPrintable(program.errText()));
    }
}

void TestExportWindows::standardOutput_data()
{
    // With "-" the summary moves to standard error and shows "-" where the path would be. A PDF
    // for a terminal is refused with 2 before any work; a reader that has gone or a full disk is
    // met while writing and gives 1.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("to"); // "pipe", "terminal", "closed pipe", "full disk"
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");
    QTest::newRow("text to a pipe") << "text"
                                    << "pipe" << 0 << u"2日分を書き出しました。\n-\n"_qs;
    QTest::newRow("json to a pipe") << "json"
                                    << "pipe" << 0 << u"2日分を書き出しました。\n-\n"_qs;
    QTest::newRow("pdf to a pipe") << "pdf"
                                   << "pipe" << 0 << u"2日分を書き出しました。\n-\n"_qs;
    QTest::newRow("text to a terminal") << "text"
                                        << "terminal" << 0 << u"2日分を書き出しました。\n-\n"_qs;
    QTest::newRow("pdf to a terminal") << "pdf"
                                       << "terminal" << 2 << u"PDF は端末には書き出せません。"_qs;
    QTest::newRow("a reader gone") << "text"
                                   << "closed pipe" << 1 << u"書き出しができませんでした。"_qs;
    QTest::newRow("a full disk") << "markdown"
                                 << "full disk" << 1 << u"ディスクの空きが足りません。"_qs;
}

void TestExportWindows::standardOutput()
{
    QFETCH(QString, format);
    QFETCH(QString, to);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    TestFolder dir;
    writeDiary();
    Quilmo program({"--export", format.toUtf8(), "--output", "-"}, dir.path());
    // Stays at -1 for the pipe rows: standard output is then not replaced, and the output is
    // collected in program.out.
    int given = -1;
    // The controlling end of the terminal. It is closed after the program has ended, since closing
    // it earlier would hang up the terminal under the program.
    int terminal = -1;
    if (to == "terminal") {
        QVERIFY(::openpty(&terminal, &given, nullptr, nullptr, nullptr) == 0);
    } else if (to == "closed pipe") {
        // The reading end is closed before the program starts, so a write fails with EPIPE. The
        // exit code 1 shows that the program survives SIGPIPE and reports the failure itself.
        int ends[2];
        QVERIFY(::pipe2(ends, O_CLOEXEC) == 0);
        ::close(ends[0]);
        given = ends[1];
    } else if (to == "full disk") {
        // Each write to /dev/full fails with "no space left", which stands for a full disk without
        // filling one.
        given = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    }
    if (given >= 0)
        program.setStandardOutput(given);
    QVERIFY(program.start());
    // After start() the program has its own copy, so this one is no longer needed.
    if (given >= 0)
        ::close(given);
    QVERIFY(program.wait());
    if (terminal >= 0)
        ::close(terminal);
    QCOMPARE(program.exitCode(), exitCode);
    // A success must print exactly the summary; for a failure the decisive words are enough.
    QVERIFY2(exitCode == 0 ? program.errText() == err : program.errText().contains(err), qPrintable(program.errText()));
    QCOMPARE(dir.entries(), (QStringList{"20231d1.dia", "20246d5.dia", "20246d5.hlt"})); // no file, no half
    if (to != "pipe")
        return;
    // The export itself, exactly as a file holds it.
    QTemporaryDir out;
    // The same export again, this time into a file, to compare with what came through the pipe.
    Quilmo file({"--export", format.toUtf8(), "--output", QFile::encodeName(out.filePath("d"))}, dir.path());
    QVERIFY(file.start());
    QVERIFY(file.wait());
    QCOMPARE(file.exitCode(), 0);
    // Two PDF runs differ in that time, so the header and a plausible size have to do; the other
    // formats must agree byte for byte.
    if (format == "pdf") // the time it was made is written in it
        QVERIFY(program.out.startsWith("%PDF-") && program.out.size() > 1000);
    else
        QCOMPARE(program.out, readBytes(out.filePath("d")));
}

void TestExportWindows::namesKeepTheirBytes()
{
    TestFolder dir;
    writeDiary();
    QTemporaryDir out;
    // 日記 in CP932, as a folder copied from Windows names it: not UTF-8.
    const QByteArray name = QFile::encodeName(out.path()) + "/\x93\xfa\x8b\x4c";
    Quilmo program({"--export", "text", "--output", name + ".txt"}, dir.path());
    QVERIFY(program.start());
    QVERIFY(program.wait());
    QCOMPARE(program.exitCode(), 0);
    // The path on the last line is printed with its bytes unchanged, so a script can open the file
    // with it.
    QVERIFY(program.out.endsWith("\n" + name + ".txt\n"));
    // Opened with the system call, since a QString path could not name this file.
    const int fd = ::open((name + ".txt").constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    // At most 63 bytes are read into 64 zeroed ones, so the text stays terminated. The beginning
    // compared below is 25 bytes long.
    char head[64] = {};
    QVERIFY(::read(fd, head, sizeof head - 1) > 0);
    ::close(fd);
    QVERIFY(QByteArray(head).startsWith(u"2023年1月1日(日)\nold\n"_qs.toUtf8()));

    // The same name without ".txt", now as the folder a backup goes to.
    QVERIFY(::mkdir(name.constData(), 0700) == 0);
    Quilmo backup({"--backup", name}, dir.path());
    QVERIFY(backup.start());
    QVERIFY(backup.wait());
    QCOMPARE(backup.exitCode(), 0);
    QVERIFY2(backup.out.startsWith(name + "/quilmo-backup-") && backup.out.endsWith(".zip\n"), backup.out.constData());
    const QByteArray archive = backup.out.trimmed();
    QVERIFY(::access(archive.constData(), F_OK) == 0);
    // Nothing else was made, under this name or any other.
    const auto names = [](const QByteArray &folder) {
        // Reads the folder with readdir(), which gives names as bytes; QDir would have to decode
        // them. Hidden files are included, so a half-written file left behind would show. The
        // order of readdir() is arbitrary, hence the sorting.
        QList<QByteArray> found;
        if (DIR *listing = ::opendir(folder.constData())) {
            while (const dirent *entry = ::readdir(listing))
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    found << entry->d_name;
            ::closedir(listing);
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    // The folder comes first, because a name sorts before a longer one that begins with it.
    QCOMPARE(names(QFile::encodeName(out.path())), (QList<QByteArray>{"\x93\xfa\x8b\x4c", "\x93\xfa\x8b\x4c.txt"}));
    // One entry, the archive, and nothing left over from writing it.
    QCOMPARE(names(name).size(), 1);
    // Names Qt cannot hold are removed by their bytes.
    QVERIFY(::unlink(archive.constData()) == 0);
    QVERIFY(::rmdir(name.constData()) == 0);
    QVERIFY(::unlink((name + ".txt").constData()) == 0);
}

void TestExportWindows::dataFolderNamedInCp932()
{
    // The diary itself in a folder copied from Windows, named 日記 in CP932:
    // its days are exported and backed up, as in any other folder.
    QTemporaryDir out;
    const QByteArray folder = QFile::encodeName(out.path()) + "/\x93\xfa\x8b\x4c";
    QVERIFY(::mkdir(folder.constData(), 0700) == 0);
    const int fd = ::open((folder + "/20246d5.dia").constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    // 12 is the length of the text: "Rain" and "body" with four letters each, and CR LF after
    // both.
    QVERIFY(::write(fd, "Rain\r\nbody\r\n", 12) == 12);
    ::close(fd);
    // The folder is given as bytes, which picks the second constructor of Quilmo.
    Quilmo exported({"--export", "text", "--output", QFile::encodeName(out.filePath("e.txt"))}, folder);
    QVERIFY(exported.start());
    QVERIFY(exported.wait());
    QCOMPARE(exported.exitCode(), 0);
    // The export ends its lines with LF, whereas the journal has CR LF.
    QVERIFY(readBytes(out.filePath("e.txt")).contains("Rain\nbody\n"));
    // Beside the diary folder, not inside it, and with a plain name: here it is the source that is
    // hard to name.
    QVERIFY(QDir().mkdir(out.filePath("backups")));
    Quilmo backup({"--backup", QFile::encodeName(out.filePath("backups"))}, folder);
    QVERIFY(backup.start());
    QVERIFY(backup.wait());
    QCOMPARE(backup.exitCode(), 0);
    QProcess unzip;
    // -Z1 prints the names in the archive, one to a line. The test needs the unzip program on the
    // machine.
    unzip.start("unzip", {"-Z1", QString::fromUtf8(backup.out.trimmed())});
    QVERIFY(unzip.waitForFinished());
    // The journal stands in the archive under its bare name, so the name of the diary folder does
    // not get into it.
    QCOMPARE(unzip.readAllStandardOutput(), QByteArray("20246d5.dia\n"));
    // Names Qt cannot hold are removed by their bytes.
    QVERIFY(::unlink((folder + "/20246d5.dia").constData()) == 0);
    QVERIFY(::rmdir(folder.constData()) == 0);
}

void TestExportWindows::signalRemovesTheHalf_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
}

// Interrupts an export in the middle and checks three things: the program says that it stopped, it
// ends by the signal, and the output folder is empty again.
void TestExportWindows::signalRemovesTheHalf()
{
    QFETCH(int, signal);
    TestFolder dir;
    // One day of 16 MB, sparse, laid out as a PDF of thousands of pages: it is
    // still being written when the signal comes, within that one day.
    writeHugeJournal("20246d5.dia", 16 * 1024 * 1024);
    QTemporaryDir out;
    Quilmo program({"--export", "pdf", "--output", QFile::encodeName(out.filePath("d.pdf"))}, dir.path());
    QVERIFY(program.start());
    // True once the folder holds one file, hidden or not, with the name of an unfinished export
    // and some bytes in it. Waiting for the bytes makes sure that writing has begun when the
    // signal is sent.
    const auto half = [&out] {
        const QFileInfoList files = QDir(out.path()).entryInfoList(QDir::Files | QDir::Hidden);
        return files.size() == 1 && isExportHalfName(files.first().fileName().toUtf8()) && files.first().size() > 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(half(), 60000);
    QVERIFY(::kill(program.pid(), signal) == 0);
    QVERIFY(program.wait());
    // Exiting with a number would not do: a shell or a service manager tells an interrupted
    // program by the signal that ended it.
    QCOMPARE(program.signal(), signal); // ended as the signal ends a program
    QVERIFY2(program.errText().contains(u"中止しました。"_qs), qPrintable(program.errText()));
    // Neither the half nor a d.pdf may be left.
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void TestExportWindows::windowRefusesDiaryFiles_data()
{
    // The empty string stands for the data folder itself; the test turns it into the folder's
    // path.
    QTest::addColumn<QString>("output");
    QTest::newRow("journal, upper case") << "20246D5.DIA";
    QTest::newRow("health record") << "20246d5.hlt";
    QTest::newRow("link to a journal") << "link.pdf";
    QTest::newRow("the data folder") << "";
}

void TestExportWindows::windowRefusesDiaryFiles()
{
    QFETCH(QString, output);
    MainFixture f;
    writeDiary();
    QVERIFY(::symlink("20246d5.dia", nativeInFolder("link.pdf").constData()) == 0);
    const QMap<QString, QByteArray> before = folderBytes(f.dir.path());
    f.window.showExport();
    ExportWindow *window = f.window.exportWindow();
    MessageBoxWatcher boxes;
    window->exportTo(output.isEmpty() ? f.dir.path() : f.dir.file(output));
    // The refusal comes within the call: no export is started, so there is no finished signal to
    // wait for.
    QVERIFY(!window->isExporting());
    // Polled, because the box may open after exportTo() has returned.
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.first().title, u"書き出しの失敗"_qs);
    QVERIFY2(boxes.boxes.first().text.contains(u"何も書き出していません。"_qs), qPrintable(boxes.boxes.first().text));
    QCOMPARE(control<QLabel>(window, "Summary")->text(), u"書き出せませんでした。"_qs);
    QCOMPARE(folderBytes(f.dir.path()), before);
}

void TestExportWindows::windowWarnsWhenNotWhole()
{
    MainFixture f;
    writeDiary();
    // The same fault as "huge" in exitCodes(), this time seen from the window.
    writeHugeJournal("20246d7.dia", kJournalBound.maxBytes + 1);
    f.window.showExport();
    ExportWindow *window = f.window.exportWindow();
    control<QRadioButton>(window, "FormatText")->click();
    QSignalSpy finished(window, &ExportWindow::finished);
    MessageBoxWatcher boxes;
    QTemporaryDir out;
    window->exportTo(out.filePath("d.txt"));
    QVERIFY(finished.wait(60000));
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.first().title, u"書き出しの注意"_qs);
    // A warning and not a failure: the file is written and kept, as the last check shows, but the
    // user is told which journal was cut.
    QCOMPARE(boxes.boxes.first().icon, QMessageBox::Warning);
    QVERIFY(boxes.boxes.first().text.contains(u"20246d7.dia"_qs));
    const QString summary = control<QLabel>(window, "Summary")->text();
    QVERIFY2(summary.startsWith(u"書き出しましたが、日記の一部が欠けています。"_qs), qPrintable(summary));
    QVERIFY(QFile::exists(out.filePath("d.txt")));
}

void TestExportWindows::windowStopsTheExport()
{
    MainFixture f;
    // One day of 16 MB, sparse, laid out as a PDF of thousands of pages: still
    // being written when 中止 is clicked.
    writeHugeJournal("20246d5.dia", 16 * 1024 * 1024);
    f.window.showExport();
    ExportWindow *window = f.window.exportWindow();
    QSignalSpy finished(window, &ExportWindow::finished);
    MessageBoxWatcher boxes;
    QTemporaryDir out;
    // The export goes on after this call; the next three checks look at the window while it is
    // busy.
    window->exportTo(out.filePath("d.pdf"));
    QVERIFY(window->isExporting());
    QCOMPARE(control<QLabel>(window, "Summary")->text(), u"書き出し中…"_qs);
    // Blocks a second export while one is running.
    QVERIFY(!control<QPushButton>(window, "Write")->isEnabled());
    // Hidden files are listed too, as the unfinished file may be one. Once it is there, the click
    // reaches an export that has begun to write.
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty(), 60000);
    control<QPushButton>(window, "Stop")->click();
    // Stopping takes effect after the click, and finished tells when it is complete. Looking at
    // the folder before that could still find the half.
    QVERIFY(finished.wait(60000));
    QCOMPARE(control<QLabel>(window, "Summary")->text(), u"中止しました。ファイルは作っていません。"_qs);
    QCOMPARE(control<QProgressBar>(window, "Progress")->value(), 0);
    // The buttons are back as before the start, ready for another export.
    QVERIFY(control<QPushButton>(window, "Write")->isEnabled());
    QVERIFY(!control<QPushButton>(window, "Stop")->isEnabled());
    // The user asked for the stop, so the line in the window is enough.
    QVERIFY(boxes.boxes.isEmpty());
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// Makes the QApplication that the windows need and runs the slots. The moc file follows because
// the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestExportWindows)
#include "tst_exportwindows.moc"
