// SPDX-License-Identifier: GPL-3.0-or-later
// Two computers through Syncthing: tests/sync/syncthing-test.sh starts two
// Syncthing instances on 127.0.0.1 sharing folders A and B and runs this
// test, which holds a main window on each folder, as the program on each
// computer. Shown by bytes and through the windows: a journal saved on A
// reaches B, whose day list and open journal window notice it; the same day
// saved on both while the link is paused leaves Syncthing's conflict copy on
// both sides, shown as 「別の版があります」 and opened, with neither side's text
// lost; a backup made on A while B's change arrives is whole or fails
// clearly, never half. Run alone, it skips and says so.
#include "UiSupport.h"

#include "app/DayListWidget.h"
#include "windows/DayData.h"
#include "windows/FDocument.h"
#include "windows/OtherVersionWindow.h"

#include "store/exchange/Backup.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

using namespace quilmo;
using namespace testsupport;

namespace {

constexpr int kPatience = 60000; // each wait on the sync engine, at most

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// A POST to instance A's REST API, as curl on the loopback address sends it.
bool postToA(const QString &path)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"),
               {"-fsS", "--max-time", "5", "-X", "POST", "-H", "X-API-Key: " + qEnvironmentVariable("QUILMO_SYNC_KEY"),
                qEnvironmentVariable("QUILMO_SYNC_API_A") + path});
    return curl.waitForFinished(10000) && curl.exitCode() == 0;
}

QByteArray getFrom(const char *side, const QString &path)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"),
               {"-fsS", "--max-time", "5", "-H", "X-API-Key: " + qEnvironmentVariable("QUILMO_SYNC_KEY"),
                qEnvironmentVariable(side) + path});
    return curl.waitForFinished(10000) ? curl.readAllStandardOutput() : QByteArray();
}

QByteArray getFromA(const QString &path)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"),
               {"-fsS", "--max-time", "5", "-H", "X-API-Key: " + qEnvironmentVariable("QUILMO_SYNC_KEY"),
                qEnvironmentVariable("QUILMO_SYNC_API_A") + path});
    return curl.waitForFinished(10000) ? curl.readAllStandardOutput() : QByteArray();
}

// The folder's local sequence on one side: it grows with each change its
// Syncthing has scanned.
qint64 localSequence(const char *side)
{
    const QJsonDocument status = QJsonDocument::fromJson(getFrom(side, "/rest/db/status?folder=quilmo-diary"));
    return status.object().value("sequence").toInteger(-1);
}

QStringList conflictCopies(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("19986d5.sync-conflict-*.dia")}, QDir::Files, QDir::Name);
}

QListWidgetItem *dayEntry(MainFixture &m, int day) { return control<QListWidget>(&m.window, "DayList")->item(day); }

// Opens the day's journal window (with the title given when the day is new).
fDocument *openJournal(MainFixture &m, const QString &title = {})
{
    m.openDay("1998", 6, 5);
    DayData *day = m.window.dayWindow();
    if (!title.isEmpty())
        control<QLineEdit>(day, "Title")->setText(title);
    control<QPushButton>(day, "bMenu(0)")->click();
    return m.children<fDocument>().isEmpty() ? nullptr : m.children<fDocument>().last();
}

void closeAll(MainFixture &m) { control<QMdiArea>(&m.window, "childArea")->closeAllSubWindows(); }

void saveText(fDocument *journal, const QString &text)
{
    control<QPlainTextEdit>(journal, "Document")->setPlainText(text);
    control<QAction>(journal, "mDsave")->trigger();
}

} // namespace

class TestSync : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void savedOnAReachesB();
    void savedOnBothWhilePaused();
    void backupWhileAChangeArrives();
    void cleanupTestCase();

private:
    QString m_a;
    QString m_b;
    std::unique_ptr<MainFixture> a;
    std::unique_ptr<MainFixture> b;
};

void TestSync::initTestCase()
{
    m_a = qEnvironmentVariable("QUILMO_SYNC_A");
    m_b = qEnvironmentVariable("QUILMO_SYNC_B");
    if (m_a.isEmpty() || m_b.isEmpty())
        QSKIP("no Syncthing folders: tests/sync/syncthing-test.sh runs this test between two instances");
    static QTemporaryDir config;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    a = std::make_unique<MainFixture>(m_a);
    b = std::make_unique<MainFixture>(m_b);
}

void TestSync::cleanupTestCase()
{
    b.reset();
    a.reset();
}

void TestSync::savedOnAReachesB()
{
    // B has the day open, empty, before A's journal arrives.
    fDocument *onB = openJournal(*b, QStringLiteral("Bee"));
    QVERIFY(onB);
    fDocument *onA = openJournal(*a, QStringLiteral("Alpha"));
    QVERIFY(onA);
    saveText(onA, QStringLiteral("from A"));
    const QByteArray fromA("Alpha\r\nfrom A\r\n");
    QCOMPARE(bytesOf(m_a + "/19986d5.dia"), fromA);
    QElapsedTimer waited;
    waited.start();
    QTRY_COMPARE_WITH_TIMEOUT(bytesOf(m_b + "/19986d5.dia"), fromA, kPatience);
    qInfo("B holds A's journal byte for byte %lld ms after A saved it", qlonglong(waited.elapsed()));
    b->goTo("1998", 6);
    QTRY_COMPARE_WITH_TIMEOUT(dayEntry(*b, 5)->text(), QStringLiteral("5:Alpha"), 10000);
    // B's window read the day before A's journal came: its save asks, and
    // キャンセル leaves A's journal as it is.
    MessageBoxWatcher cancel(QMessageBox::Cancel);
    saveText(onB, QStringLiteral("from B"));
    QTRY_VERIFY(!cancel.boxes.isEmpty());
    QVERIFY2(cancel.boxes.first().text.contains(u"開いた後に変更されています"_qs),
             qPrintable(cancel.boxes.first().text));
    QCOMPARE(bytesOf(m_b + "/19986d5.dia"), fromA);
    QCOMPARE(bytesOf(m_a + "/19986d5.dia"), fromA);
    closeAll(*a);
    closeAll(*b);
}

void TestSync::savedOnBothWhilePaused()
{
    const QString deviceB = qEnvironmentVariable("QUILMO_SYNC_DEVICE_B");
    QVERIFY(postToA("/rest/system/pause?device=" + deviceB));
    QTRY_VERIFY_WITH_TIMEOUT(!getFromA("/rest/system/connections").contains("\"connected\": true"), kPatience);
    qInfo("the link is paused");
    const qint64 sequenceA = localSequence("QUILMO_SYNC_API_A");
    const qint64 sequenceB = localSequence("QUILMO_SYNC_API_B");
    saveText(openJournal(*a), QStringLiteral("A offline"));
    saveText(openJournal(*b), QStringLiteral("B offline"));
    const QByteArray onA("Alpha\r\nA offline\r\n");
    const QByteArray onB("Alpha\r\nB offline\r\n");
    QCOMPARE(bytesOf(m_a + "/19986d5.dia"), onA);
    QCOMPARE(bytesOf(m_b + "/19986d5.dia"), onB);
    closeAll(*a);
    closeAll(*b);

    // Each side's Syncthing has seen its own change, as two computers apart
    // for a while have, before the link is back.
    QTRY_VERIFY_WITH_TIMEOUT(
        localSequence("QUILMO_SYNC_API_A") > sequenceA && localSequence("QUILMO_SYNC_API_B") > sequenceB, kPatience);
    QVERIFY(postToA("/rest/system/resume?device=" + deviceB));
    // Syncthing keeps both: one as the day's file, the other as a conflict
    // copy, the same on both sides once synced.
    const auto synced = [&] {
        return conflictCopies(m_a).size() == 1 && conflictCopies(m_a) == conflictCopies(m_b)
            && bytesOf(m_a + "/19986d5.dia") == bytesOf(m_b + "/19986d5.dia");
    };
    QElapsedTimer waited;
    waited.start();
    while (!synced() && waited.elapsed() < kPatience)
        QTest::qWait(100);
    if (!synced()) {
        qInfo("A: %s %s\nB: %s %s\nA's file: %s\nB's file: %s", qPrintable(QDir(m_a).entryList().join(u' ')),
              bytesOf(m_a + "/19986d5.dia").toHex(' ').constData(), qPrintable(QDir(m_b).entryList().join(u' ')),
              bytesOf(m_b + "/19986d5.dia").toHex(' ').constData(),
              getFromA("/rest/db/file?folder=quilmo-diary&file=19986d5.dia").constData(),
              getFrom("QUILMO_SYNC_API_B", "/rest/db/file?folder=quilmo-diary&file=19986d5.dia").constData());
        QFAIL("Syncthing did not bring both sides the same files and one conflict copy");
    }
    qInfo("synced %lld ms after the link was resumed", qlonglong(waited.elapsed()));
    const QString copy = conflictCopies(m_a).first();
    qInfo("conflict copy on both sides: %s", qPrintable(copy));
    for (const QString &folder : {m_a, m_b}) {
        const QSet<QByteArray> kept{bytesOf(folder + "/19986d5.dia"), bytesOf(folder + '/' + copy)};
        QCOMPARE(kept, (QSet<QByteArray>{onA, onB})); // neither side's text lost
    }
    // Each program shows the other version and opens it.
    for (MainFixture *m : {a.get(), b.get()}) {
        m->goTo("1998", 6);
        QTRY_VERIFY_WITH_TIMEOUT(dayEntry(*m, 5)->toolTip().contains(u"別の版があります"_qs), 10000);
    }
    b->openDay("1998", 6, 5);
    auto *other = control<QPushButton>(b->window.dayWindow(), "bOther");
    QVERIFY(other->isEnabled());
    other->click();
    QTRY_COMPARE(b->children<OtherVersionWindow>().size(), 1);
    const QString shown = control<QPlainTextEdit>(b->children<OtherVersionWindow>().first(), "Document")->toPlainText();
    QVERIFY2(shown.contains(QLatin1String(bytesOf(m_b + '/' + copy).split('\r').value(1).trimmed())),
             qPrintable(shown));
    closeAll(*b);
}

void TestSync::backupWhileAChangeArrives()
{
    QTemporaryDir destination;
    const QByteArray again("Alpha\r\nB again\r\n");
    fDocument *onB = openJournal(*b);
    QVERIFY(onB);
    saveText(onB, QStringLiteral("B again"));
    QCOMPARE(bytesOf(m_b + "/19986d5.dia"), again);
    // Backups on A, one after another, until B's change has arrived (and
    // one more): each is verified whole, or fails and leaves nothing.
    const std::atomic<bool> stop{false};
    QStringList made;
    int failed = 0;
    QElapsedTimer waited;
    waited.start();
    bool arrived = false;
    for (int after = 0; after < 2 && waited.elapsed() < kPatience;) {
        arrived = bytesOf(m_a + "/19986d5.dia") == again;
        const BackupSummary summary = makeBackup(a->window.dataFolder(), destination.path(), 1000, stop);
        if (summary.result.ok()) {
            QVERIFY2(QFile::exists(summary.archive), qPrintable(summary.archive));
            made << QFileInfo(summary.archive).fileName();
        } else {
            QVERIFY2(summary.archive.isEmpty() && !backupSummaryText(summary).isEmpty(),
                     qPrintable(backupSummaryText(summary)));
            ++failed;
        }
        if (arrived)
            ++after;
        QTest::qWait(20);
    }
    QVERIFY(arrived);
    made.sort();
    QCOMPARE(QDir(destination.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), made);
    qInfo("%lld backups verified, %d failed clearly, while B's change arrived", qlonglong(made.size()), failed);
    closeAll(*b);
}

QTEST_MAIN(TestSync)
#include "tst_sync.moc"
