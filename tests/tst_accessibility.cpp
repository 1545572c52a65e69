// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader hears in every window of the program, walked through
// the accessible tree as a screen reader walks it: a label that shows a value
// (a date, a count, the result of a search, an export or a backup) is heard
// as that value, and every control the keyboard reaches has a name.
#include "PictureSupport.h"
#include "UiSupport.h"
#include "convert/window/ConvertWindow.h"
#include "convert/window/FolderList.h"
#include "windows/BackupWindow.h"
#include "windows/RestoreWindow.h"
#include "windows/DayData.h"
#include "windows/DraftsWindow.h"
#include "windows/PictureViewer.h"
#include "windows/PictureWindow.h"
#include "windows/ExportWindow.h"
#include "windows/ImportWindow.h"
#include "windows/FDocument.h"
#include "windows/FVersion.h"
#include "windows/HealthChart.h"
#include "windows/OtherVersionWindow.h"
#include "windows/SameDayWindow.h"
#include "windows/DiaryRecord.h"
#include "windows/TemplateWindow.h"
#include "windows/SearchWindow.h"

#include "store/diary/Drafts.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace quilmo;
using namespace testsupport;

namespace {

// What a walk of one window's accessible tree heard.
struct Hearing {
    QStringList silent; // value labels not heard as their text
    QStringList unnamed; // controls without a name, or not heard by theirs
    QSet<const QLabel *> heard; // value labels heard as their text
    QSet<const QLabel *> checked; // value labels looked at
    QSet<const QWidget *> reached; // widgets the accessible tree reached
};

// A control by its class and name, and the window it stands in.
QString described(const QWidget *widget)
{
    const QWidget *window = widget;
    while (window->parentWidget() && !window->isWindow() && !qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        window = window->parentWidget();
    return QStringLiteral("%1 %2 in %3")
        .arg(QLatin1String(widget->metaObject()->className()), widget->objectName(), window->objectName());
}

// A label that shows a value: a label with text that is no box's caption
// (a caption is heard as its box's name, with its access key).
bool showsValue(const QLabel *label) { return label && !label->buddy() && !label->text().isEmpty(); }

void hearLabel(const QLabel *label, const QString &name, Hearing &hearing)
{
    hearing.checked << label;
    if (name.contains(label->text()))
        hearing.heard << label;
    else
        hearing.silent
            << QStringLiteral("%1 shows \"%2\" but is heard as \"%3\"").arg(described(label), label->text(), name);
}

void walk(QAccessibleInterface *node, Hearing &hearing, int depth = 0)
{
    if (!node || !node->isValid() || node->state().invisible || depth > 64)
        return;
    const QString name = node->text(QAccessible::Name);
    auto *widget = qobject_cast<QWidget *>(node->object());
    if (widget)
        hearing.reached << widget;
    if (node->role() == QAccessible::StaticText) {
        if (auto *label = qobject_cast<QLabel *>(node->object()); showsValue(label))
            hearLabel(label, name, hearing);
    }
    if (widget && node->state().focusable) {
        // A name the window gave it is heard, also where Qt hears a box's
        // value as its name (a combo box on Linux).
        const QString own = widget->accessibleName();
        if (name.trimmed().isEmpty())
            hearing.unnamed << described(widget) + QStringLiteral(" has no name");
        else if (!own.isEmpty() && !name.contains(own) && !node->text(QAccessible::Description).contains(own))
            hearing.unnamed << QStringLiteral("%1 is heard as \"%2\", not as \"%3\"").arg(described(widget), name, own);
    }
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), hearing, depth + 1);
}

// Walks the window's accessible tree, and checks each of its labels found as
// objects too, so that a label the tree does not reach is not passed over.
Hearing hear(QWidget *window)
{
    Hearing hearing;
    walk(QAccessible::queryAccessibleInterface(window), hearing);
    for (const QLabel *label : window->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(window) || !showsValue(label) || hearing.checked.contains(label))
            continue;
        hearLabel(label, QAccessible::queryAccessibleInterface(const_cast<QLabel *>(label))->text(QAccessible::Name),
                  hearing);
    }
    return hearing;
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyValueIsHeard();

private:
    // Opens every window the main window can open, each showing its values:
    // a search, an export and a backup run, a version 6 folder converted.
    static void openEveryWindow(MainFixture &m, const QString &elsewhere);
};

void TestAccessibility::initTestCase()
{
    // The backup settings and the index choice stay in a folder of their own.
    static QTemporaryDir config;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
}

void TestAccessibility::openEveryWindow(MainFixture &m, const QString &elsewhere)
{
    writeBytes("19986d5.dia", "Rain\r\nwet day\r\n");
    writeBytes("19986d5.hlt", "170\r\n62.5\r\n");
    // A user's name with the marks a label could take for markup or an
    // access key: heard as it is shown.
    writeBytes("User.usr", "Diary UserData For Ver8\r\nTaro & <b>Hanako</b>\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    writeBytes("19986d5.sync-conflict-20240605-101010-ABCDEFG.dia", "There\r\nthe other computer\r\n");
    makeFolder("v6");
    writeBytes("v6/19986d7.dia", "\"Sun\"");
    writeBytes("v6/User.usr", "\"Taro\"\r\n");

    // A draft an earlier window left: the journal window offers it.
    Draft left;
    left.name = {DraftKind::Journal, {1998, 6, 5}, QStringLiteral("earlier000001")};
    left.title = QStringLiteral("Rain");
    left.parts.emplace_back(QStringLiteral("an earlier window's text"));
    DraftStore::of(diary())->keep(left, {}, 1);
    DraftStore::of(diary())->waitUntilDone();

    m.openDay("1998", 6, 5);
    DayData *day = m.window.dayWindow();
    control<QPushButton>(day, "bMenu(0)")->click();
    // Unsaved: the strip says so.
    QTest::keyClicks(control<QPlainTextEdit>(m.children<fDocument>().first(), "Document"), QStringLiteral("typed"));
    control<QPushButton>(day, "bMenu(1)")->click();
    control<QPushButton>(day, "bOther")->click();
    m.window.UserDatLoad();
    m.window.showHealthChart();
    m.window.showSameDay();
    m.window.showTemplate();
    m.window.showDiaryRecord();
    if (!m.window.diaryRecord()->counted()) {
        QSignalSpy counted(m.window.diaryRecord(), &DiaryRecord::countsShown);
        QVERIFY(counted.wait(30000));
    }

    m.window.showSearch();
    SearchWindow *search = m.window.searchWindow();
    QSignalSpy searched(search, &SearchWindow::finished);
    control<QLineEdit>(search, "Query")->setText(QStringLiteral("wet"));
    QTest::keyClick(control<QLineEdit>(search, "Query"), Qt::Key_Return);
    QVERIFY(!searched.isEmpty() || searched.wait(30000));

    m.window.showExport();
    ExportWindow *exporting = m.window.exportWindow();
    control<QRadioButton>(exporting, "FormatText")->click();
    QSignalSpy exported(exporting, &ExportWindow::finished);
    exporting->exportTo(QDir(elsewhere).filePath(QStringLiteral("diary.txt")));
    QVERIFY(exported.wait(30000));

    // The import window with a preview of a jrnl journal file in its table.
    const QString journal = QDir(elsewhere).filePath(QStringLiteral("journal.txt"));
    writeBytes(journal, "[1998-06-07 09:00] Sun\nwarm day\n");
    m.window.showImport();
    ImportWindow *importing = m.window.importWindow();
    importing->setSource(ImportFormat::Jrnl, journal);
    QSignalSpy previewed(importing, &ImportWindow::previewed);
    importing->preview();
    QVERIFY(previewed.wait(30000));

    m.window.showBackup();
    BackupWindow *backup = m.window.backupWindow();
    QTest::keyClicks(control<QLineEdit>(backup, "Destination"), elsewhere);
    control<QPushButton>(backup, "BackUp")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!backup->isBackingUp(), 30000);

    // The restore window lists the archive just made and shows what it holds.
    m.window.showRestore();
    QTRY_VERIFY(control<QTreeWidget>(m.window.restoreWindow(), "Archives")->topLevelItemCount() > 0);

    m.window.showConverter();
    Convert *convert = m.window.convertWindow();
    control<FolderList>(convert, "Dir1")->setPath(m.dir.file(QStringLiteral("v6")));
    MessageBoxWatcher yes(QMessageBox::Yes);
    QSignalSpy converted(convert, &Convert::finished);
    control<QPushButton>(convert, "Start")->click();
    QTRY_COMPARE_WITH_TIMEOUT(converted.count(), 1, 30000);

    // The day's pictures, one of them shown large.
    QVERIFY(addPictureData(diary(), Day{1998, 6, 5}, QStringLiteral("a.png"), encoded(quarters(), "png")).ok());
    PictureWindow *pictures = m.window.openPictures(Day{1998, 6, 5});
    QTRY_VERIFY(pictures->thumbnailsDone());
    PictureViewer *viewer = m.window.viewPicture(pictures->pictures(), 0);
    QTRY_VERIFY(viewer->loaded());

    m.window.showDrafts();
    m.window.showGuideWindow();
    m.window.showAbout();
}

void TestAccessibility::everyValueIsHeard()
{
    MainFixture m;
    QTemporaryDir elsewhere;
    openEveryWindow(m, elsewhere.path());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m.children<ChildWindow>().size(), 19);

    Hearing all;
    for (QWidget *window : {static_cast<QWidget *>(&m.window), static_cast<QWidget *>(m.window.versionWindow())}) {
        const Hearing hearing = hear(window);
        all.silent << hearing.silent;
        all.unnamed << hearing.unnamed;
        all.heard.unite(hearing.heard);
        all.reached.unite(hearing.reached);
    }
    QVERIFY2(all.silent.isEmpty(), qPrintable(all.silent.join(u'\n')));
    QVERIFY2(all.unnamed.isEmpty(), qPrintable(all.unnamed.join(u'\n')));

    // The walk went through every window.
    for (const ChildWindow *child : m.children<ChildWindow>())
        QVERIFY2(all.reached.contains(child), qPrintable(child->objectName()));
    QVERIFY(all.reached.contains(m.window.versionWindow()));
    // It reached every value the windows show, each filled, and heard it with
    // what the value is.
    const QList<QPair<QWidget *, const char *>> values{
        {m.panel(), "Datanow"},
        {m.panel(), "Selected"},
        {m.panel(), "YearText"},
        {m.window.searchWindow(), "Summary"},
        {m.window.sameDayWindow(), "Summary"},
        {m.window.healthChart(), "Period"},
        {m.window.healthChart(), "Summary"},
        {m.window.diaryRecord(), "Period"},
        {m.window.diaryRecord(), "Numbers"},
        {m.window.diaryRecord(), "HealthLine"},
        {m.window.templateWindow(), "Fields"},
        {m.window.exportWindow(), "Summary"},
        {m.window.importWindow(), "Summary"},
        {m.window.backupWindow(), "LastBackup"},
        {m.window.convertWindow(), "Progress"},
        {m.window.versionWindow(), "UserName1"},
        {m.children<fDocument>().first(), "DraftState"},
        {m.window.draftsWindow(), "Summary"},
        {m.children<PictureWindow>().first(), "Summary"},
        {m.children<PictureViewer>().first(), "Status"},
    };
    QVERIFY(control<QLabel>(m.window.versionWindow(), "UserName1")->text().startsWith(u"Taro & <b>Hanako</b>"));
    for (const auto &[window, name] : values) {
        auto *label = control<QLabel>(window, QLatin1String(name));
        QVERIFY2(all.reached.contains(label) && all.heard.contains(label),
                 qPrintable(described(label) + " was not heard"));
        QVERIFY2(!QAccessible::queryAccessibleInterface(label)->text(QAccessible::Description).isEmpty(),
                 qPrintable(described(label) + " is not told what it shows"));
    }
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
