// SPDX-License-Identifier: GPL-3.0-or-later
// A run: the world made, the main window started on its diary, each action
// followed by the checks, and what must hold at the end.
#include "Run.h"

#include "app/FormMain.h"
#include "convert/window/ConvertWindow.h"
#include "store/diary/Journal.h"
#include "store/diary/LineBreaks.h"
#include "windows/BackupWindow.h"
#include "windows/DayData.h"
#include "windows/ExportWindow.h"
#include "windows/FDocument.h"
#include "windows/FHealth.h"
#include "windows/RestoreWindow.h"
#include "windows/SearchWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QSettings>

#include <cstdio>

using namespace quilmo;
using namespace testsupport;

namespace monkey {

Run::Run(std::uint64_t seed, const QString &base) : m_seed(seed), m_rng(seed), m_answerRng(seed ^ 0x9E3779B97F4A7C15ULL)
{
    m_rootDir = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral("run-XXXXXX")));
    if (!m_rootDir->isValid())
        fail(QStringLiteral("cannot make the private folder"));
    m_world.root = QDir::cleanPath(m_rootDir->path());
    m_world.diary = m_world.root + QStringLiteral("/diary");
    m_world.away = m_world.root + QStringLiteral("/diary-away");
    m_world.output = m_world.root + QStringLiteral("/out");
    m_world.backups = m_world.output + QStringLiteral("/backups");
    m_world.convert = m_world.diary + QStringLiteral("/v6");
    QDir().mkpath(m_world.backups);
    // The settings of each run stand alone, so that one seed replays alone.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_world.root + QStringLiteral("/settings"));
    writeDiary(m_world);
    m_ledger.takeAll();
    setCurrent(seed, 0);
    m_main = std::make_unique<MainFixture>(m_world.diary);
    // The monkey never ends the program: it would end the run.
    control<QAction>(&m_main->window, "mExit")->setEnabled(false);
    m_answerer.setInterval(10);
    QObject::connect(&m_answerer, &QTimer::timeout, [this] { answerModal(); });
    m_answerer.start();
}

Run::~Run() = default;

void Run::note(const QString &text)
{
    const QByteArray bytes = text.left(200).toUtf8();
    logAction(m_action, bytes.constData());
}

// Lets the program work for a while, as a user's pause between two actions.
void Run::settle()
{
    QElapsedTimer t;
    t.start();
    const int ms = chance(0.1) ? 40 + pick(160) : pick(12);
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    while (t.elapsed() < ms);
}

void Run::actions(long count)
{
    QElapsedTimer t;
    t.start();
    for (m_action = 0; m_action < count; ++m_action) {
        setCurrent(m_seed, m_action);
        keepInside();
        watchNewWindows();
        snapshot();
        clearPostedCensus();
        armWatchdog(true);
        m_inAction = true;
        QElapsedTimer actTimer;
        actTimer.start();
        act();
        m_inAction = false;
        settle();
        // QUILMO_MONKEY_SLOW: each action slower than 150 ms is named, to find what
        // holds the GUI thread before the watchdog's bound is reached.
        if (qEnvironmentVariableIsSet("QUILMO_MONKEY_SLOW") && actTimer.elapsed() > 150)
            std::fprintf(stderr, "monkey: action %ld took %lld ms\n", m_action, actTimer.elapsed());
        armWatchdog(false);
        checkPostedCensus();
        keepInside();
        check();
        if (m_action == 99) {
            m_rssAfter100 = residentBytes();
            m_heapAfter100 = heapInUseBytes();
        }
        static const bool verbose = qEnvironmentVariableIsSet("QUILMO_MONKEY_VERBOSE");
        if (verbose && m_action % 250 == 249)
            std::fprintf(stderr, "monkey: resident %lld MiB after %ld actions\n", residentBytes() >> 20, m_action + 1);
    }
    m_seconds = t.elapsed() / 1000.0;
}

// Journal windows report each save: the text the window held then is what
// the file must read back as.
void Run::watchNewWindows()
{
    for (fDocument *doc : m_main->children<fDocument>()) {
        if (doc->property("monkeyWatched").toBool())
            continue;
        doc->setProperty("monkeyWatched", true);
        // No printout: the print server is one that is not there, and the
        // print commands are left alone besides.
        if (auto *print = doc->findChild<QAction *>(QStringLiteral("mDPrint")))
            print->setEnabled(false);
        QPointer<fDocument> watched(doc);
        QObject::connect(doc, &fDocument::saved, doc, [this, watched] {
            const std::optional<Day> day = parseDateKey(watched->captionKey());
            auto *editor = watched->findChild<QPlainTextEdit *>(QStringLiteral("Document"));
            if (day && editor)
                m_journalSaves << JournalSave{*day, watched->captionTitle(), editorToCrLf(editor->toPlainText())};
        });
    }
}

void Run::snapshot()
{
    m_healthHeld.clear();
    for (fHealth *health : m_main->children<fHealth>())
        if (const std::optional<Day> day = parseDateKey(health->captionKey()))
            m_healthHeld << HealthHeld{*day, health->record()};
    m_dayWindowDays.clear();
    if (DayData *dayWindow = m_main->window.dayWindow())
        m_dayWindowDays << dayWindow->day();
    m_programWrites = m_main->window.convertWindow() || m_main->window.restoreWindow();
    m_userInfoOpen = m_main->window.userInfoWindow() != nullptr;
}

} // namespace monkey
