// SPDX-License-Identifier: GPL-3.0-or-later
// The invariants after each action and at the end of a run: no file changes
// its bytes unless the monkey changed it or the program saved it, a save
// reads back as the text its window held, no temporary file is left, and
// memory does not grow without bound.
#include "Run.h"

#include "app/FormMain.h"
#include "convert/window/ConvertWindow.h"
#include "store/diary/Journal.h"
#include "store/pictures/Pictures.h"
#include "store/search/SearchIndex.h"
#include "windows/BackupWindow.h"
#include "windows/ExportWindow.h"
#include "windows/ImportWindow.h"
#include "windows/PictureWindow.h"
#include "windows/RestoreWindow.h"
#include "windows/SearchWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMdiArea>

#include <cstdio>

using namespace quilmo;
using namespace testsupport;

namespace monkey {

namespace {

// The nine characters CP932 writes with the byte a Windows program writes
// for them, and which read back as that byte's own character (〜 U+301C is
// written 81 60 and reads back as ～ U+FF5E): a save keeps them so.
QString asReadBack(QString text)
{
    static const std::pair<char16_t, char16_t> kFolds[] = {
        {u'\u00A2', u'\uFFE0'}, {u'\u00A3', u'\uFFE1'}, {u'\u00A5', u'\\'},
        {u'\u00AC', u'\uFFE2'}, {u'\u2014', u'\u2015'}, {u'\u2016', u'\u2225'},
        {u'\u203E', u'~'},      {u'\u2212', u'\uFF0D'}, {u'\u301C', u'\uFF5E'},
    };
    for (const auto &[written, read] : kFolds)
        text.replace(QChar(written), QChar(read));
    return text;
}

// Line breaks in one form: a line the window left as it was keeps its own
// break in the file (a lone LF stays a lone LF), which the editor shows as
// any other break.
QString breaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QString shown(const QString &text) { return text.size() > 120 ? text.left(120) + QStringLiteral("…") : text; }

} // namespace

// A save the program made of a file: it must read back as what the window
// held when 保存 was pressed.
bool Run::explainedSave(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const DataFolder folder(m_world.diary);
    for (const JournalSave &save : std::as_const(m_journalSaves)) {
        if (journalFileName(save.day) != name)
            continue;
        const JournalEntry back = loadJournal(folder, save.day);
        if (back.title != asReadBack(save.title) || breaks(back.text) != breaks(asReadBack(save.text)))
            fail(QStringLiteral("%1 reads back as \"%2\" / \"%3\", not as saved: \"%4\" / \"%5\"")
                     .arg(name, shown(back.title), shown(back.text), shown(save.title), shown(save.text)));
        return true;
    }
    // Two health windows may show one day: the file holds what one of them held.
    QString mismatch;
    for (const HealthHeld &held : std::as_const(m_healthHeld)) {
        if (healthFileName(held.day) != name)
            continue;
        const HealthRecord back = healthLoad(folder, held.day);
        mismatch.clear();
        for (int i = 0; i < kHealthFields && mismatch.isEmpty(); ++i)
            if (breaks(back[size_t(i)]) != breaks(asReadBack(held.record[size_t(i)])))
                mismatch = QStringLiteral("%1 field %2 reads back as \"%3\", not as the window held it: \"%4\"")
                               .arg(name)
                               .arg(i)
                               .arg(shown(back[size_t(i)]), shown(held.record[size_t(i)]));
        if (mismatch.isEmpty())
            return true;
    }
    if (!mismatch.isEmpty())
        fail(mismatch);
    // The day window saves a journal's title as it is typed.
    for (const Day &day : std::as_const(m_dayWindowDays))
        if (journalFileName(day) == name)
            return true;
    return false;
}

void Run::checkChanged(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    if (explainedSave(path)) {
        m_ledger.rebase(path);
        return;
    }
    // The converter writes in the folder it converts; a restore writes the
    // days it puts back; the user information window saves User.usr.
    const bool converted = path.startsWith(m_world.convert + u'/') && m_programWrites;
    const bool restored = m_main->window.restoreWindow() != nullptr;
    // An import writes the days it brings in; pictures added or removed are
    // the picture window's (or a drop on the day list, which opens it).
    const bool imported = m_main->window.importWindow() != nullptr || m_importWindowSeen;
    const bool picture = path.startsWith(m_world.diary + u'/' + QString::fromUtf8(kPicturesFolderName) + u'/')
        && (m_pictureWindowSeen || !m_main->children<PictureWindow>().isEmpty());
    const bool userFile = name == QLatin1String("User.usr") && (m_userInfoOpen || m_main->window.userInfoWindow());
    if (converted || restored || imported || picture || userFile) {
        m_ledger.rebase(path);
        return;
    }
    fail(QStringLiteral("%1 changed though nothing saved it (identity now: %2 bytes, %3)")
             .arg(path)
             .arg(qlonglong(identityOf(path).size))
             .arg(identityOf(path).present ? QStringLiteral("present") : QStringLiteral("missing")));
}

void Run::check()
{
    if (m_folderAway)
        return; // checked once the folder is back
    m_programWrites = m_programWrites || m_main->window.convertWindow() || m_main->window.restoreWindow();
    m_importWindowSeen = m_importWindowSeen || m_main->window.importWindow() != nullptr;
    m_pictureWindowSeen = m_pictureWindowSeen || !m_main->children<PictureWindow>().isEmpty();
    for (const QString &path : m_ledger.changedFiles())
        checkChanged(path);
    // A save whose file is unchanged (the same text saved again) still
    // reads back as the text.
    const DataFolder folder(m_world.diary);
    for (const JournalSave &save : std::as_const(m_journalSaves))
        explainedSave(folder.journalFile(save.day));
    m_journalSaves.clear();
    if (!m_main->window.isVisible())
        fail(QStringLiteral("the main window is no longer shown"));
}

void Run::finish()
{
    setCurrent(m_seed, m_action);
    note(QStringLiteral("end: long work stopped, windows closed"));
    putFolderBack();
    formMain &w = m_main->window;
    if (SearchWindow *search = w.searchWindow())
        search->stop();
    // Long work ends on its own or is stopped when its window closes; the
    // run waits for the backups, exports and restores to end.
    QElapsedTimer t;
    t.start();
    const auto busy = [&w] {
        return (w.backupWindow() && w.backupWindow()->isBackingUp())
            || (w.exportWindow() && w.exportWindow()->isExporting())
            || (w.restoreWindow() && w.restoreWindow()->isRestoring());
    };
    while (busy() && t.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (busy())
        fail(QStringLiteral("long work did not end within two minutes"));
    snapshot();
    check();
    control<QMdiArea>(&w, "childArea")->closeAllSubWindows();
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    check();
    m_answerer.stop();
    m_main.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The index of this run's diary goes with it, as the program's own end
    // closes it: the next seed starts in a process like a new one.
    closeSearchIndexes();
    QStringList left = leftOvers(m_world.diary) + leftOvers(m_world.output);
    if (!left.isEmpty())
        fail(QStringLiteral("temporary files left: %1").arg(left.join(QStringLiteral(", "))));
    const qint64 rss = residentBytes();
    const qint64 heap = heapInUseBytes();
    std::printf("monkey: seed %llu: %ld actions in %.1f s (%.1f actions/s), heap in use %lld MiB (after 100: %lld "
                "MiB), resident %lld MiB (after 100: %lld MiB)\n",
                (unsigned long long)m_seed, m_action, m_seconds, m_seconds > 0 ? m_action / m_seconds : 0.0, heap >> 20,
                m_heapAfter100 >> 20, rss >> 20, m_rssAfter100 >> 20);
    std::fflush(stdout);
    // Every window closed, the heap holds what the first hundred actions left
    // (caches, the index, threads' buffers) and no more than a bound besides.
    const qint64 bound = m_heapAfter100 + (qint64(64) << 20) + m_heapAfter100 / 2;
    if (!underAddressSanitizer() && m_heapAfter100 > 0 && heap > bound)
        fail(QStringLiteral("the heap in use grew from %1 MiB after 100 actions to %2 MiB")
                 .arg(m_heapAfter100 >> 20)
                 .arg(heap >> 20));
}

} // namespace monkey
