// The windows 「日記の書き出し」 and 「バックアップ」 in the main window, driven as
// a user drives them (menu, access keys, buttons), the daily backup at start,
// and the program without a window (--export, --backup, --help, --version).
#include "UiSupport.h"

#include "windows/BackupWindow.h"
#include "windows/ExportWindow.h"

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
#include <QProgressBar>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

using namespace quilmo;
using namespace testsupport;

namespace {

void writeDiary()
{
    writeBytes("20246d5.dia", "\x93\xfa\x8b\x4c\r\nbody\r\n");
    writeBytes("20246d5.hlt", "170\r\n62.5\r\n");
    writeBytes("20231d1.dia", "old\r\n");
}

template <class T>
T *control(QWidget *window, const char *name)
{
    T *found = window->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning("no control %s", name);
    return found;
}

} // namespace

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
    void commandLineExportAndBackup();
};

void TestExportWindows::initTestCase()
{
    // The settings of these tests stay in a folder of their own.
    static QTemporaryDir config;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
}

void TestExportWindows::menuOpensEachWindowOnce()
{
    MainFixture f;
    QCOMPARE(control<QAction>(&f.window, "mExport")->text(), u"書き出し(&E)"_qs);
    QCOMPARE(control<QAction>(&f.window, "mBackup")->text(), u"バックアップ(&B)"_qs);
    control<QAction>(&f.window, "mExport")->trigger();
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
        QSet<QWidget *> named;
        for (QLabel *label : window->findChildren<QLabel *>())
            if (label->buddy())
                named << label->buddy();
        for (QWidget *w : window->findChildren<QWidget *>()) {
            if (!w->focusPolicy() || qobject_cast<QLabel *>(w) || !w->isVisibleTo(window)
                || w->objectName().startsWith("qt_"))
                continue;
            const auto *button = qobject_cast<QAbstractButton *>(w);
            QVERIFY2(named.contains(w) || !w->accessibleName().isEmpty() || (button && !button->text().isEmpty()),
                     qPrintable(w->objectName() + " " + w->metaObject()->className()));
        }
    }
}

void TestExportWindows::periodButtons()
{
    MainFixture f;
    writeDiary();
    f.goTo("2024", 6);
    control<quilmo::DayListWidget>(f.panel(), "DayList")->setCurrentRow(5);
    f.window.showExport();
    ExportWindow *window = f.window.exportWindow();
    auto *from = control<QDateEdit>(window, "StartDate");
    auto *to = control<QDateEdit>(window, "EndDate");
    // すべて: the first file to the last.
    QCOMPARE(from->date(), QDate(2023, 1, 1));
    QCOMPARE(to->date(), QDate(2024, 6, 5));
    control<QPushButton>(window, "ThisMonth")->click();
    QCOMPARE(from->date(), QDate(2024, 6, 1));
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
    QVERIFY(control<QCheckBox>(window, "IncludeJournal")->isEnabled());
    from->setDate(QDate(2025, 1, 1));
    QVERIFY(!control<QPushButton>(window, "Write")->isEnabled());
}

void TestExportWindows::accessKeys()
{
    MainFixture f;
    f.window.showExport();
    ExportWindow *window = f.window.exportWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    QTest::keyClick(control<QDateEdit>(window, "StartDate"), Qt::Key_N, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), control<QDateEdit>(window, "EndDate"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::AltModifier);
    QVERIFY(control<QRadioButton>(window, "FormatJson")->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::AltModifier); // not ﾍﾙﾌﾟ(&H)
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
    QSignalSpy finished(window, &ExportWindow::finished);
    const QString output = f.dir.file("out/d.json");
    QDir().mkpath(f.dir.file("out"));
    window->exportTo(output);
    QVERIFY(window->isExporting());
    QVERIFY(finished.wait(30000));
    QVERIFY(!window->isExporting());
    const QString summary = control<QLabel>(window, "Summary")->text();
    QVERIFY2(summary.startsWith(u"2日分を書き出しました。"_qs) && summary.endsWith(output), qPrintable(summary));
    QCOMPARE(control<QProgressBar>(window, "Progress")->value(), control<QProgressBar>(window, "Progress")->maximum());
    const QJsonArray days = QJsonDocument::fromJson(readBytes(output)).object().value("days").toArray();
    QCOMPARE(days.size(), 2);
    QCOMPARE(days.at(1).toObject().value("journal").toObject().value("title").toString(), u"日記"_qs);
}

void TestExportWindows::exportFailureIsTold()
{
    MainFixture f;
    writeDiary();
    f.window.showExport();
    ExportWindow *window = f.window.exportWindow();
    QSignalSpy finished(window, &ExportWindow::finished);
    MessageBoxWatcher boxes;
    window->exportTo(f.dir.file("no such folder/d.pdf"));
    QVERIFY(finished.wait(30000));
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.first().title, u"書き出しの失敗"_qs);
    QVERIFY(boxes.boxes.first().text.contains(u"no such folder/d.pdf"_qs));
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
    QTest::keyClicks(control<QLineEdit>(window, "Destination"), destination.path());
    QVERIFY(control<QPushButton>(window, "BackUp")->isEnabled());
    control<QPushButton>(window, "BackUp")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isBackingUp(), 30000);
    const QStringList archives = QDir(destination.path()).entryList(QDir::Files);
    QCOMPARE(archives.size(), 1);
    QVERIFY(isBackupArchiveName(archives.first()));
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
    QVERIFY(!daily.startIfDue()); // once a calendar day
    QVERIFY(daily.startIfDue(QDate::currentDate().addDays(1)));
    QVERIFY(succeeded.wait(30000));

    // A failure opens 「バックアップ」 with what failed, no message box.
    settings = loadBackupSettings(quilmo::DataFolder(f.window.dataFolder().path()));
    settings.destination = destination.filePath("unplugged");
    settings.lastDaily = {};
    saveBackupSettings(quilmo::DataFolder(f.window.dataFolder().path()), settings);
    MessageBoxWatcher boxes;
    f.window.startDailyBackup();
    QTRY_VERIFY_WITH_TIMEOUT(f.window.backupWindow() != nullptr, 30000);
    const QString told = control<QLabel>(f.window.backupWindow(), "LastBackup")->text();
    QVERIFY2(told.startsWith(u"起動時の毎日のバックアップができませんでした。"_qs) && told.contains("unplugged"),
             qPrintable(told));
    QVERIFY(boxes.boxes.isEmpty());
}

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
    QTest::newRow("no output") << QStringList{"--export", "pdf"} << 2 << ""
                               << "--output FILE";
    QTest::newRow("bad date") << QStringList{"--export", "json", "--output", "x", "--from", "2024-6-5"} << 2 << ""
                              << "2024-06-05";
    QTest::newRow("backwards") << QStringList{"--export", "json",       "--output", "x",
                                              "--from",   "2024-06-05", "--to",     "2024-01-01"}
                               << 2 << ""
                               << "--from";
    QTest::newRow("unwritable output") << QStringList{"--export", "json", "--output", "no/such/x.json"} << 1 << ""
                                       << u"書き出しができませんでした。"_qs;
    QTest::newRow("keep out of range") << QStringList{"--backup", ".", "--keep", "0"} << 2 << ""
                                       << "--keep";
}

void TestExportWindows::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    TestFolder dir;
    writeDiary();
    QProcess program;
    program.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    program.setWorkingDirectory(dir.path()); // the program's diary is the folder it starts in
    program.start(QUILMO_PROGRAM, arguments);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), exitCode);
    const QString stdOut = QString::fromUtf8(program.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(program.readAllStandardError());
    if (out.contains('|')) {
        for (const QString &option : out.split('|'))
            QVERIFY2(stdOut.contains(option), qPrintable(option));
    } else {
        QCOMPARE(stdOut.isEmpty(), out.isEmpty());
        QVERIFY2(out.isEmpty() || stdOut.startsWith(out), qPrintable(stdOut));
    }
    QCOMPARE(stdErr.isEmpty(), err.isEmpty());
    QVERIFY2(err.isEmpty() || stdErr.contains(err), qPrintable(stdErr));
    QCOMPARE(dir.entries(), (QStringList{"20231d1.dia", "20246d5.dia", "20246d5.hlt"})); // nothing else made
}

void TestExportWindows::commandLineExportAndBackup()
{
    TestFolder dir;
    writeDiary();
    QTemporaryDir out;
    QProcess program;
    program.setWorkingDirectory(dir.path());
    program.start(QUILMO_PROGRAM,
                  {"--export", "json", "--output", out.filePath("d.json"), "--from", "2024-01-01", "--health"});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()),
             u"1日分を書き出しました。\n"_qs + out.filePath("d.json") + "\n");
    const QJsonArray days = QJsonDocument::fromJson(readBytes(out.filePath("d.json"))).object().value("days").toArray();
    QCOMPARE(days.size(), 1);
    QVERIFY(!days.at(0).toObject().contains("journal"));

    program.start(QUILMO_PROGRAM, {"--backup", out.path(), "--keep", "2"});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 0);
    const QString archive = QString::fromUtf8(program.readAllStandardOutput()).trimmed();
    QVERIFY(archive.startsWith(out.path() + "/quilmo-backup-"));
    QVERIFY(QFile::exists(inFolder(archive)));
    QVERIFY(program.readAllStandardError().isEmpty());
}

QTEST_MAIN(TestExportWindows)
#include "tst_exportwindows.moc"
