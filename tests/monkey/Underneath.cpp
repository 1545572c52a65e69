// SPDX-License-Identifier: GPL-3.0-or-later
// The diary changed underneath the program (as another program, a sync tool
// or a second computer changes it), and long work started and stopped.
#include "Run.h"

#include "app/FormMain.h"
#include "convert/window/ConvertWindow.h"
#include "convert/window/FolderList.h"
#include "store/diary/Journal.h"
#include "windows/BackupWindow.h"
#include "windows/DayData.h"
#include "windows/ExportWindow.h"
#include "windows/FDocument.h"
#include "windows/FHealth.h"
#include "windows/HealthChart.h"
#include "windows/SearchWindow.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>

#include <fcntl.h>
#include <unistd.h>

using namespace quilmo;
using namespace testsupport;

namespace monkey {

namespace {

// True only when the file opened, a single write took all the bytes and the close succeeded. The
// flags decide whether a missing file is made: without O_CREAT it stays missing and the answer is
// false.
bool writeAll(const QString &path, const QByteArray &bytes, int flags)
{
    // Never blocking: a FIFO named as a day has no reader.
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // close() stands first in the condition so that the descriptor is released after a short write
    // too.
    return ::close(fd) == 0 && ok;
}

} // namespace

// A file of a day that is open in a window, most of the time.
QString Run::underneathTarget()
{
    // A day open in both a journal and a health window is listed twice, which makes it likelier to
    // be drawn.
    QList<Day> open;
    for (fDocument *doc : main().children<fDocument>())
        if (const std::optional<Day> day = parseDateKey(doc->captionKey()))
            open << *day;
    for (fHealth *health : main().children<fHealth>())
        if (const std::optional<Day> day = parseDateKey(health->captionKey()))
            open << *day;
    if (DayData *dayWindow = main().window.dayWindow())
        open << dayWindow->day();
    // The test for an empty list comes first because among() cannot draw from one; someDay() then
    // gives the day. The file named below need not exist.
    const Day day = !open.isEmpty() && chance(0.7) ? among(open) : someDay(*this);
    const QString name = chance(0.75) ? journalFileName(day) : healthFileName(day);
    return QDir(m_world.diary).filePath(name);
}

// Makes one change to path, the kinds numbered as in kKinds of changeUnderneath(), then has the
// ledger accept the result. Results of the system calls are mostly ignored, since the ledger is
// rebased whether or not the change took place.
void Run::underneath(int kind, const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // 雨 and a number, in CP932.
    const QByteArray line = "\r\n\x89\x4A appended " + QByteArray::number(m_action) + "\r\n";
    switch (kind) {
    case 0:
        writeAll(path, line, O_WRONLY | O_APPEND);
        break;
    case 1: {
        // Written under another name and renamed over the day's file, so the program meets either
        // the old file or the whole new one, never a part. After a successful rename the unlink
        // finds nothing; after a failed one it removes the leftover.
        const QString fresh = QDir(m_world.diary).filePath(QStringLiteral(".monkey-new"));
        if (writeAll(fresh, "\x93\xFA\x8B\x4C replaced\r\n" + line, O_WRONLY | O_CREAT | O_TRUNC))
            ::rename(QFile::encodeName(fresh).constData(), native.constData());
        ::unlink(QFile::encodeName(fresh).constData());
        break;
    }
    case 2:
        ::unlink(native.constData());
        break;
    case 3:
        ::chmod(native.constData(), 0);
        // Remembered so that a later changeUnderneath() can give the file its permissions back.
        m_unreadable << path;
        break;
    case 4: {
        // The copy keeps the day's extension at its end. The action number modulo 60 fills two
        // digits: action 125 gives 05, as action 65 does, and a second copy of the same name
        // overwrites the first.
        const QString suffix = path.right(4); // ".dia" or ".hlt"
        const QString copy = path.left(path.size() - 4)
            + QStringLiteral(".sync-conflict-20250101-0102%1-MONKEYX").arg(m_action % 60, 2, 10, QLatin1Char('0'))
            + suffix;
        writeAll(copy, "\x93\xFA\x8B\x4C\r\nthe other computer" + line, O_WRONLY | O_CREAT | O_TRUNC);
        // The copy is a second file, which the rebase of path at the end does not cover.
        m_ledger.rebase(copy);
        break;
    }
    default: {
        const QString fresh = QDir(m_world.diary).filePath(QStringLiteral(".monkey-large"));
        const int fd = ::open(QFile::encodeName(fresh).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // The cast comes before the shift because 40 << 30 does not fit in an int. ftruncate()
        // sets the length without writing data, so the file can claim 40 GB and take up hardly any
        // disk.
        if (fd >= 0 && ftruncate(fd, off_t(40) << 30) == 0 && ::close(fd) == 0)
            ::rename(QFile::encodeName(fresh).constData(), native.constData());
        ::unlink(QFile::encodeName(fresh).constData());
        ++m_sparseMade;
        break;
    }
    }
    // Without this the ledger would go on expecting the old state and report the monkey's own
    // change.
    m_ledger.rebase(path);
}

void Run::changeUnderneath()
{
    if (chance(0.12)) {
        note(QStringLiteral("diary folder moved away, then put back"));
        // Both names lie in the private root, so this is a plain rename. It leaves the inodes and
        // times of the files inside alone, which is why this branch rebases nothing.
        if (::rename(QFile::encodeName(m_world.diary).constData(), QFile::encodeName(m_world.away).constData()) != 0)
            return;
        m_folderAway = true;
        QElapsedTimer t;
        t.start();
        // For 20 to 319 ms the program handles its events with no diary folder in place.
        const int ms = 20 + pick(300);
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        putFolderBack();
        return;
    }
    if (!m_unreadable.isEmpty() && chance(0.3)) {
        // The oldest entry goes first and leaves the list. The chmod changes mode and ctime, both
        // part of a file's identity, hence the rebase.
        const QString path = m_unreadable.takeFirst();
        note(QStringLiteral("%1 made readable again").arg(path));
        ::chmod(QFile::encodeName(path).constData(), 0644);
        m_ledger.rebase(path);
        return;
    }
    const QString path = underneathTarget();
    // The order must match the cases of underneath(), since kind indexes this table for the log
    // and then selects the change.
    static const char *const kKinds[] = {"appended to",   "replaced by rename",    "deleted",
                                         "made mode 000", "given a conflict copy", "replaced by a 40 GB sparse file"};
    int kind = pick(6);
    // After three sparse files a draw of 5 becomes an append, so appends then take two draws of
    // six.
    if (kind == 5 && m_sparseMade >= 3)
        kind = 0;
    note(QStringLiteral("underneath: %1 %2").arg(path.section(u'/', -1), QLatin1String(kKinds[kind])));
    underneath(kind, path);
}

void Run::putFolderBack()
{
    if (!m_folderAway)
        return;
    // The rename fails if something has made a new diary folder there and put files in it. The run
    // cannot go on without its diary, so that ends it.
    if (::rename(QFile::encodeName(m_world.away).constData(), QFile::encodeName(m_world.diary).constData()) != 0)
        fail(QStringLiteral("cannot put the diary folder back"));
    m_folderAway = false;
}

void Run::startLongWork()
{
    formMain &w = main().window;
    switch (pick(7)) {
    case 0: {
        note(QStringLiteral("search started"));
        // Each case shows its window before using it, because the pointer the main window gives
        // for it is used at once, without a null test.
        w.showSearch();
        // The fourth query can match the line that underneath() appends; the empty one tries a
        // search for nothing.
        static const QStringList queries = {QStringLiteral("日記"),
                                            QStringLiteral("晴れ"),
                                            QStringLiteral("walked 3"),
                                            QStringLiteral("雨 appended"),
                                            QString(),
                                            QStringLiteral("表ソ")};
        control<QLineEdit>(w.searchWindow(), "Query")->setText(among(queries));
        w.searchWindow()->search();
        break;
    }
    case 1: {
        note(QStringLiteral("export started"));
        w.showExport();
        static const char *const formats[] = {"FormatPdf", "FormatMarkdown", "FormatText", "FormatCsv", "FormatJson"};
        control<QAbstractButton>(w.exportWindow(), formats[pick(5)])->click();
        static const char *const ranges[] = {"ThisMonth", "ThisYear", "Everything"};
        control<QAbstractButton>(w.exportWindow(), ranges[pick(3)])->click();
        // Half the time the export skips the file dialog. The action number in the name keeps one
        // export from overwriting another.
        if (chance(0.5))
            w.exportWindow()->exportTo(QDir(m_world.output).filePath(QStringLiteral("export-%1.out").arg(m_action)));
        else if (auto *write = control<QAbstractButton>(w.exportWindow(), "Write"); write->isEnabled())
            write->click(); // its file dialog is answered
        break;
    }
    case 2:
        note(QStringLiteral("backup started"));
        w.showBackup();
        // Set before the click, so that the backup is written inside the private root.
        control<QLineEdit>(w.backupWindow(), "Destination")->setText(m_world.backups);
        if (auto *start = control<QAbstractButton>(w.backupWindow(), "BackUp"); start->isEnabled())
            start->click();
        break;
    case 3:
        note(QStringLiteral("conversion of the version 6 folder started"));
        w.showConverter();
        control<FolderList>(w.convertWindow(), "Dir1")->setPath(m_world.convert);
        if (auto *start = control<QAbstractButton>(w.convertWindow(), "Start"); start->isEnabled())
            start->click();
        break;
    case 4:
        note(QStringLiteral("health chart of a year"));
        w.showHealthChart();
        if (auto *year = w.healthChart()->findChild<QAbstractButton *>(QStringLiteral("YearView")))
            year->click();
        break;
    case 5:
        note(QStringLiteral("restore window opened"));
        w.showRestore();
        break;
    default:
        note(QStringLiteral("same day and drafts windows opened"));
        chance(0.5) ? w.showSameDay() : w.showDrafts();
        break;
    }
}

void Run::stopLongWork()
{
    // Only buttons a user could press now are gathered, from all windows below the main one; if
    // several jobs can be stopped, one is drawn.
    QList<QAbstractButton *> stops;
    for (QAbstractButton *b : main().window.findChildren<QAbstractButton *>(QStringLiteral("Stop")))
        if (b->isVisible() && b->isEnabled())
            stops << b;
    if (!stops.isEmpty()) {
        QAbstractButton *stop = among(stops);
        note(QStringLiteral("中止 pressed in %1").arg(stop->window()->objectName()));
        stop->click();
        return;
    }
    note(QStringLiteral("search stopped"));
    // With no button to press, the search is stopped by a direct call, provided its window exists.
    if (SearchWindow *search = main().window.searchWindow())
        search->stop();
}

} // namespace monkey
