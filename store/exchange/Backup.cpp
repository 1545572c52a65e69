// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/exchange/Backup.h"

#include "store/diary/TextFile.h"
#include "store/diary/UserSettings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSettings>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quilmo {
namespace {

// One group per data folder.
QString settingsGroup(const DataFolder &folder) { return QStringLiteral("backup/") + folderKey(folder); }

// The progress of one part of the work, as a share of the whole.
BackupProgress part(const BackupProgress &progress, double from, double width)
{
    // An unset callback stays unset: wrapped, it would pass the callers' "if (progress)" test and
    // then call nothing.
    if (!progress)
        return {};
    // Captured by value, so the result does not depend on the argument's lifetime. With from 0.7
    // and width 0.3 a share of 0.5 is reported as 0.85, and a share of 1.2 is held at 1.0.
    return [=](double share) { progress(from + width * std::clamp(share, 0.0, 1.0)); };
}

// At most limit of the lines (0: all), then how many more.
QStringList limited(const QStringList &lines, int limit)
{
    if (limit <= 0 || lines.size() <= limit)
        return lines;
    // With 25 lines and a limit of 20 this gives 21 lines: the first 20 and one that counts the
    // other 5.
    return lines.mid(0, limit) << QStringLiteral("ほかに %1 個").arg(lines.size() - limit);
}

// Judges by the error, not by the stop flag: a stop set after some other failure does not hide
// that failure.
bool stoppedBy(const Result &result)
{
    return result.status == Result::Status::SystemError && result.errorNumber == ECANCELED;
}

} // namespace

Result writeArchive(const QString &path, const DataFolder &folder, const QList<BackupMember> &members,
                    const std::atomic<bool> &stop, const BackupProgress &progress, const QByteArray &password)
{
    const QByteArray encoded = QFile::encodeName(path);
    // O_RDWR, because the names are marked by reading the directory back through this same
    // descriptor. O_NOFOLLOW refuses a link as the last part of the path. O_TRUNC empties an
    // existing file at once, so a later failure cannot bring it back.
    const int fd = ::open(encoded.constData(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return systemFailure(path, errno);
    const FdCloser closer(fd);
    BackupListing listing;
    listing.members = members;
    Result result = writeArchiveAt(fd, path, folder, listing, {}, password, stop, progress);
    // writeArchiveAt drops a member it cannot read from its listing and still succeeds. Here the
    // caller asked for exactly these members, so one left out makes the whole call fail, and the
    // archive is removed below.
    if (result.ok() && !listing.leftOut.isEmpty())
        result = failure(leftOutLines(listing.leftOut).join(u'\n'));
    if (!result.ok())
        ::unlink(encoded.constData());
    return result;
}

Result verifyArchive(const QString &path, const DataFolder &folder, const QList<BackupMember> &members,
                     const std::atomic<bool> &stop, const BackupProgress &progress, const QByteArray &password)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return systemFailure(path, errno);
    const FdCloser closer(fd);
    // The empty comment has to match what writeArchive wrote; an archive from makeBackup carries a
    // stamp and would fail this comparison.
    return verifyArchiveAt(fd, path, folder, members, {}, password, stop, progress);
}

BackupSummary makeBackup(const DataFolder &folder, const QByteArray &destination, int keep,
                         const std::atomic<bool> &stop, const BackupProgress &progress, const QDateTime &when,
                         const QByteArray &password)
{
    BackupSummary summary;
    summary.when = when;
    const QString shown = QFile::decodeName(destination);
    // Serves the stops before anything is claimed, when there is no archive to take back; later
    // stops arrive as ECANCELED in a result.
    const auto stopped = [&summary, &shown]() {
        summary.result = systemFailure(shown, ECANCELED);
        summary.stopped = true;
        return summary;
    };
    if (stop.load())
        return stopped();
    BackupListing listing = listBackup(folder, stop);
    if (listing.stopped)
        return stopped();
    if (!listing.readable) {
        summary.result = systemFailure(folder.path(), listing.error);
        return summary;
    }
    // The destination, held open: its name is looked up once.
    const int dirFd = ::open(destination.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        summary.result = systemFailure(shown, errno);
        return summary;
    }
    const FdCloser closeDir(dirFd);
    const QString key = folderKey(folder);
    summary.halvesRemoved = removeLeftHalves(dirFd, key, stop);

    // Declared after closeDir, so it is destroyed first, while dirFd is still open for its
    // clean-up.
    ClaimedArchive claimed;
    summary.result = claimed.claim(dirFd, shown, when, key);
    const QString archive = shown + u'/' + claimed.name();
    // Built once and given to both writing and verifying, which compares it byte for byte.
    const QByteArray comment = backupComment({key, when, claimed.counter()});
    // Writing takes most of the time; reading back the rest.
    if (summary.result.ok())
        summary.result =
            writeArchiveAt(claimed.fd(), archive, folder, listing, comment, password, stop, part(progress, 0, 0.7));
    // The listing may have shrunk while it was written: with 10 members and one unreadable, 9 are
    // verified and counted in files, and the tenth is in leftOut.
    if (summary.result.ok())
        summary.result = verifyArchiveAt(claimed.fd(), archive, folder, listing.members, comment, password, stop,
                                         part(progress, 0.7, 0.3));
    // Only an archive that has passed verification is completed; each step runs only if the one
    // before it succeeded.
    if (summary.result.ok())
        summary.result = claimed.complete();
    if (!summary.result.ok()) {
        summary.stopped = stoppedBy(summary.result);
        return summary; // the claim removes the half and the placeholder
    }
    if (progress)
        progress(1.0);
    summary.archive = archive;
    summary.locked = !password.isEmpty();
    summary.files = int(listing.members.size());
    summary.leftOut = listing.leftOut;
    for (const BackupMember &member : listing.members)
        if (!unzipKeepsName(member.name))
            summary.unzipRenames << member.name;
    // Reached only with a completed archive, so a failed backup costs no older one. A stop from
    // here on sets rotationStopped alone: result stays ok and stopped stays false, because the new
    // archive exists.
    const Rotation rotation = rotateBackups(dirFd, key, keep, claimed.name(), stop);
    summary.removed = rotation.removed;
    summary.notRemoved = rotation.notRemoved;
    summary.rotationStopped = rotation.stopped;
    return summary;
}

BackupSummary makeBackup(const DataFolder &folder, const QString &destination, int keep, const std::atomic<bool> &stop,
                         const BackupProgress &progress, const QDateTime &when, const QByteArray &password)
{
    return makeBackup(folder, QFile::encodeName(destination), keep, stop, progress, when, password);
}

// The limit holds for each kind of problem separately, so the whole list can be longer than limit.
QStringList backupProblemLines(const BackupSummary &summary, int limit)
{
    QStringList lines = leftOutLines(summary.leftOut, limit);
    QStringList renamed;
    for (const QByteArray &name : summary.unzipRenames)
        renamed << QStringLiteral("名前に制御文字か FF のバイトがあり、unzip で戻すと名前が変わるファイル"
                                  "（中身はバックアップしました）: %1")
                       .arg(shownName(name));
    lines << limited(renamed, limit);
    QStringList notRemoved;
    for (const QString &name : summary.notRemoved)
        notRemoved << QStringLiteral("削除できなかった古いバックアップ: %1").arg(name);
    lines << limited(notRemoved, limit);
    if (summary.rotationStopped)
        lines << QStringLiteral("古いバックアップの削除は途中で中止しました。");
    return lines;
}

// Does not look at summary.result and words everything as done, so it is for a summary whose
// result is ok.
QString backupSummaryText(const BackupSummary &summary, int limit)
{
    QString text = QStringLiteral("%1 に %2 個のファイルを%3バックアップし、読み戻して確かめました。")
                       .arg(summary.archive)
                       .arg(summary.files)
                       .arg(summary.locked ? QStringLiteral("パスワードで暗号化して") : QString());
    // Gives the full count, even where limit shortens the names that follow.
    if (!summary.leftOut.isEmpty())
        text += QStringLiteral("\n%1 個はバックアップしませんでした。").arg(summary.leftOut.size());
    if (const QStringList problems = backupProblemLines(summary, limit); !problems.isEmpty())
        text += u'\n' + problems.join(u'\n');
    if (summary.halvesRemoved > 0)
        text += QStringLiteral("\n中断されたバックアップの作りかけ %1 個を削除しました。").arg(summary.halvesRemoved);
    if (!summary.removed.isEmpty())
        text += QStringLiteral("\n古いバックアップ %1 個を削除しました: %2")
                    .arg(summary.removed.size())
                    .arg(limited(summary.removed, limit).join(QStringLiteral("、")));
    return text;
}

BackupSettings loadBackupSettings(const DataFolder &folder)
{
    QSettings settings = userSettings();
    settings.beginGroup(settingsGroup(folder));
    BackupSettings backup;
    backup.destination = settings.value(QStringLiteral("destination")).toString();
    // Keeps a hand-edited value in range: 0 or text that is no number becomes 1, and 20000 becomes
    // kMaxKeptBackups.
    backup.keep = std::clamp(settings.value(QStringLiteral("keep"), 10).toInt(), 1, kMaxKeptBackups);
    backup.daily = settings.value(QStringLiteral("daily"), false).toBool();
    backup.encrypt = settings.value(QStringLiteral("encrypt"), false).toBool();
    backup.toldNoPassword = settings.value(QStringLiteral("toldNoPassword"), false).toBool();
    // Without a stored day this is an invalid date, which differs from any real today, so a first
    // daily backup counts as due.
    backup.lastDaily = settings.value(QStringLiteral("lastDaily")).toDate();
    backup.lastWhen = settings.value(QStringLiteral("lastWhen")).toDateTime();
    backup.lastArchive = settings.value(QStringLiteral("lastArchive")).toString();
    backup.lastFiles = settings.value(QStringLiteral("lastFiles"), 0).toInt();
    backup.lastLeftOut = settings.value(QStringLiteral("lastLeftOut"), 0).toInt();
    backup.toldLeftOut = settings.value(QStringLiteral("toldLeftOut")).toString();
    return backup;
}

void saveBackupSettings(const DataFolder &folder, const BackupSettings &backup)
{
    QSettings settings = userSettings();
    settings.beginGroup(settingsGroup(folder));
    // Not read back by loadBackupSettings. The group is named by a digest, so this entry is what
    // shows which folder it belongs to.
    settings.setValue(QStringLiteral("folder"), folder.path());
    settings.setValue(QStringLiteral("destination"), backup.destination);
    settings.setValue(QStringLiteral("keep"), backup.keep);
    settings.setValue(QStringLiteral("daily"), backup.daily);
    settings.setValue(QStringLiteral("encrypt"), backup.encrypt);
    settings.setValue(QStringLiteral("toldNoPassword"), backup.toldNoPassword);
    settings.setValue(QStringLiteral("lastDaily"), backup.lastDaily);
    settings.setValue(QStringLiteral("lastWhen"), backup.lastWhen);
    settings.setValue(QStringLiteral("lastArchive"), backup.lastArchive);
    settings.setValue(QStringLiteral("lastFiles"), backup.lastFiles);
    settings.setValue(QStringLiteral("lastLeftOut"), backup.lastLeftOut);
    settings.setValue(QStringLiteral("toldLeftOut"), backup.toldLeftOut);
    settings.endGroup();
    settings.sync();
}

bool dailyBackupDue(const BackupSettings &settings, const QDate &today)
{
    // Compares for a different day, not an earlier one: if the clock was set back and lastDaily
    // lies in the future, the backup is still due.
    return settings.daily && !settings.destination.isEmpty() && settings.lastDaily != today;
}

void recordBackup(const DataFolder &folder, const BackupSummary &summary)
{
    // Loaded first because saving writes every value: destination, keep and the others must
    // survive. lastDaily is not touched here, so whoever runs the daily backup has to set it.
    BackupSettings settings = loadBackupSettings(folder);
    settings.lastWhen = summary.when;
    settings.lastArchive = summary.archive;
    settings.lastFiles = summary.files;
    settings.lastLeftOut = int(summary.leftOut.size());
    if (summary.locked)
        settings.toldNoPassword = false; // a password is at hand again: a later lack of one is news
    saveBackupSettings(folder, settings);
}

QString leftOutDigest(const BackupSummary &summary)
{
    // Empty text stands for nothing to tell, distinct from any digest.
    if (summary.leftOut.isEmpty() && summary.unzipRenames.isEmpty())
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const LeftOutFile &file : summary.leftOut) {
        hash.addData(file.name);
        // The reason counts too, so a file left out for a new reason is news again. It is hashed
        // as its enum number: renumbering the reasons would change the digests and no longer match
        // a stored toldLeftOut.
        hash.addData(QByteArray::number(int(file.reason)) + '\0');
    }
    for (const QByteArray &name : summary.unzipRenames)
        hash.addData(name + '\0');
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace quilmo
