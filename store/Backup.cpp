/*
 * Copies a folder's data files into one ZIP archive, reads the archive back against the files, and
 * only then gives it its final name and deletes surplus older archives. makeBackup drives this:
 * one sorted member list and one open folder go through writing and verifying, so archive entry i
 * must be member i. Failures travel as a Result, and a stop request becomes ECANCELED on either
 * half of the way. Settings and the record of the last backup live in the user settings, one group
 * per folder; makeBackup touches neither, so its caller has to call recordBackup.
 */
#include "store/Backup.h"

#include "store/AtomicFile.h"
#include "store/FolderFile.h"
#include "store/LibraryOnUse.h"
#include "store/OtherVersions.h"
#include "store/TextFile.h"
#include "store/UserSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace quilmo {
namespace {

// 1 MiB: the size of each of the two buffers in verifyArchive, so comparing takes the same memory
// however large a member is.
constexpr qsizetype kPiece = qsizetype(1024) * 1024;

// Whether name in the folder open at dirFd is a regular file that stays in
// the folder (a link out of it is not the diary's).
bool memberFile(int dirFd, const char *name)
{
    struct stat st;
    // Flags of 0 follow a link: one to a regular file passes S_ISREG and leaves the decision to
    // the last check, while a broken link already fails here.
    return ::fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode) && !leadsOutOfFolder(dirFd, name);
}

// The regular files of a converter's backup folder, with their names under it.
void addFolderFiles(int dirFd, const QByteArray &prefix, QList<BackupMember> &members)
{
    struct stat st;
    if (::fstatat(dirFd, prefix.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
        return; // a link to a folder is not the folder's own
    // O_NOFOLLOW repeats the check above, since the name may have become a link between the two
    // calls.
    const int sub = ::openat(dirFd, prefix.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR *dir = sub < 0 ? nullptr : fdopendir(sub);
    if (!dir) {
        // fdopendir takes over the descriptor only when it succeeds (closedir then closes it);
        // after a failure it is still ours to close.
        if (sub >= 0)
            ::close(sub);
        return;
    }
    while (struct dirent *entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // Only one level is taken: a folder inside this one is no regular file and is passed over.
        if (memberFile(dirfd(dir), entry->d_name))
            members.append({prefix + '/' + name});
    }
    closedir(dir);
}

// The path by which libzip opens a member: through the open folder, so the
// folder's own name never matters.
QByteArray memberPath(const DataFolder &folder, const BackupMember &member)
{
    // With descriptor 7 this gives /proc/self/fd/7/ and the member's name. It works only while the
    // folder stays open, which must be until zip_close has read the files.
    return "/proc/self/fd/" + QByteArray::number(folder.fd()) + '/' + member.name;
}

// The failure of a libzip call, with the system's errno when it has one.
Result zipFailure(const QString &path, zip_error_t *error)
{
    // libzip has its own code for a cancelled zip_close; as ECANCELED it matches what
    // verifyArchive returns, and makeBackup recognises both by it.
    if (zip_error_code_zip(error) == ZIP_ER_CANCELLED)
        return systemFailure(path, ECANCELED);
    // The second code is an errno only for errors of the system type; for a zlib error it is
    // zlib's own number, so that case falls through to libzip's text.
    if (const int system = zip_error_code_system(error); system != 0 && zip_error_system_type(error) == ZIP_ET_SYS)
        return systemFailure(path, system);
    return failure(QStringLiteral("%1: %2").arg(path, QString::fromUtf8(zip_error_strerror(error))));
}

// Opens an archive with libzip; on failure nothing, and failed says why.
zip_t *openArchive(const QString &path, int flags, Result &failed)
{
    if (const QString problem = zipLibraryProblem(); !problem.isEmpty()) {
        failed = failure(QStringLiteral("%1: ZIP のライブラリを読み込めません（%2）").arg(path, problem));
        return nullptr;
    }
    int code = 0;
    // Without an archive there is no error object to ask, only code. The object made from it below
    // picks up errno for system errors, so nothing that may change errno belongs in between.
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), flags, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        failed = zipFailure(path, &error);
        zip_error_fini(&error);
    }
    return archive;
}

// Returns 0 or the errno. The file is opened afresh because libzip has closed its own descriptor
// by then; fsync writes out the file's pending data whichever descriptor wrote them.
int flushFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // errno is saved before close, which could overwrite it.
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// Puts a rename in the folder on disk. Errors are ignored: the archive is already in place under
// its final name and its content was flushed before.
void flushFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// One group per data folder.
QString settingsGroup(const DataFolder &folder) { return QStringLiteral("backup/") + folderKey(folder); }

} // namespace

QList<BackupMember> backupMembers(const DataFolder &folder, bool *readable)
{
    QList<BackupMember> members;
    DIR *dir = listFolder(folder.fd());
    // An empty list alone does not tell an empty folder from one that cannot be listed; readable
    // does.
    if (readable)
        *readable = dir != nullptr;
    if (!dir)
        return members;
    while (struct dirent *entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith('.'))
            continue; // hidden: a save's temporary file, never a data file
        // Names decide first: data files and conflict copies of them, then converter backup
        // folders; anything else is left out of the backup.
        if (isDataFileName(name) || !conflictCopyOriginal(QFile::decodeName(name)).isEmpty()) {
            if (memberFile(dirfd(dir), entry->d_name))
                members.append({name});
        } else if (name.startsWith("ver6-backup-")) {
            addFolderFiles(dirfd(dir), name, members);
        }
    }
    closedir(dir);
    // readdir promises no order; sorted by bytes, the same files give the same order of entries in
    // each archive.
    std::sort(members.begin(), members.end(),
              [](const BackupMember &a, const BackupMember &b) { return a.name < b.name; });
    return members;
}

QString backupArchiveName(const QDateTime &when)
{
    // 31 January 2025, 07:05:00 gives quilmo-backup-20250131-070500.zip. A change of this form
    // must go into isBackupArchiveName too, or old archives are no longer found for removal.
    return QStringLiteral("quilmo-backup-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".zip");
}

bool isBackupArchiveName(const QString &name)
{
    // Anchored at both ends, because removeOldBackups deletes what matches. The optional part is
    // the number makeBackup adds when a name is taken, such as -2, up to four digits.
    static const QRegularExpression pattern(QStringLiteral("^quilmo-backup-\\d{8}-\\d{6}(-\\d{1,4})?\\.zip$"));
    return pattern.match(name).hasMatch();
}

// The loop only registers the members; libzip reads, compresses and writes them in zip_close. The
// callbacks must therefore be set before it, and the folder must stay open until it returns.
Result writeArchive(const QString &path, const DataFolder &folder, const QList<BackupMember> &members,
                    const std::atomic<bool> &stop, const BackupProgress &progress)
{
    const QByteArray encoded = QFile::encodeName(path);
    Result failed;
    // ZIP_TRUNCATE starts from an empty archive, whatever a file already at this path holds.
    zip_t *archive = openArchive(path, ZIP_CREATE | ZIP_TRUNCATE, failed);
    if (!archive)
        return failed;
    // The error belongs to the archive, so its text is copied into the result before zip_discard
    // frees it.
    const auto fail = [&](zip_error_t *error) {
        Result result = zipFailure(path, error);
        zip_discard(archive);
        ::unlink(encoded.constData());
        return result;
    };
    for (const BackupMember &member : members) {
        // Start 0 and length -1 mean the whole file.
        zip_source_t *source = zip_source_file(archive, memberPath(folder, member).constData(), 0, -1);
        if (!source)
            return fail(zip_get_error(archive));
        // A name that is UTF-8 is marked so, for every unzip to restore it as
        // it is; any other is stored as its bytes.
        const bool utf8 = QString::fromUtf8(member.name).toUtf8() == member.name;
        // Once added, the source belongs to the archive; when adding fails it is still ours and
        // must be freed.
        if (zip_file_add(archive, member.name.constData(), source, utf8 ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_RAW) < 0) {
            zip_source_free(source);
            return fail(zip_get_error(archive));
        }
    }
    // 0.001 limits the calls to steps of a thousandth of the work. An empty progress registers
    // nothing, as calling it would throw.
    if (progress)
        zip_register_progress_callback_with_state(
            archive, 0.001,
            [](zip_t *, double share, void *state) { (*static_cast<const BackupProgress *>(state))(share); }, nullptr,
            const_cast<BackupProgress *>(&progress));
    // A result other than 0 makes zip_close give up with ZIP_ER_CANCELLED, so a stop also takes
    // effect in the middle of a large file.
    zip_register_cancel_callback_with_state(
        archive, [](zip_t *, void *state) { return static_cast<const std::atomic<bool> *>(state)->load() ? 1 : 0; },
        nullptr, const_cast<std::atomic<bool> *>(&stop));
    if (zip_close(archive) != 0)
        return fail(zip_get_error(archive));
    ::chmod(encoded.constData(), 0600); // the archive holds the diary: the owner's alone
    // Flushed before makeBackup renames it, so that after a power loss the final name does not
    // stand for data that never reached the disk.
    if (const int error = flushFile(encoded)) {
        ::unlink(encoded.constData());
        return systemFailure(path, error);
    }
    return {};
}

// Compares with the files as they are now, not as they were when written: a file saved in between
// makes the backup fail, although the archive itself is intact.
Result verifyArchive(const QString &path, const DataFolder &folder, const QList<BackupMember> &members,
                     const std::atomic<bool> &stop, const BackupProgress &progress)
{
    Result failed;
    zip_t *archive = openArchive(path, ZIP_RDONLY | ZIP_CHECKCONS, failed);
    if (!archive)
        return failed;
    // Lets go of the archive on every return below; zip_discard writes nothing back.
    struct Closer {
        zip_t *archive;
        ~Closer() { zip_discard(archive); }
    } closer{archive};
    // With equal counts, the index i below is valid in the archive as well as in members.
    if (zip_get_num_entries(archive, 0) != members.size())
        return failure(QStringLiteral("%1: 書き込んだファイルの数が合いません").arg(path));
    QByteArray fromArchive(kPiece, Qt::Uninitialized);
    QByteArray fromFile(kPiece, Qt::Uninitialized);
    for (qsizetype i = 0; i < members.size(); ++i) {
        // Looked at once per member, so a member already begun is compared to its end first.
        if (stop.load(std::memory_order_relaxed))
            return systemFailure(path, ECANCELED);
        const BackupMember &member = members.at(i);
        const auto differs = [&](const QString &why) {
            return failure(QStringLiteral("%1: 「%2」%3").arg(path, QString::fromUtf8(member.name), why));
        };
        // ZIP_FL_ENC_RAW gives the stored bytes without conversion, so names that are not UTF-8
        // compare correctly too.
        if (QByteArray(zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW)) != member.name)
            return differs(QStringLiteral("の名前が書き込んだとおりではありません"));
        zip_file_t *entry = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!entry)
            return differs(QStringLiteral("を読み戻せません（%1）").arg(QString::fromUtf8(zip_strerror(archive))));
        // The file as the folder holds it now, never through a link out of it.
        const int fd = folder.open(member.name, O_RDONLY | O_NONBLOCK);
        const FdCloser closeFile(fd);
        const QString memberShown = folder.file(QFile::decodeName(member.name));
        if (fd < 0) {
            zip_fclose(entry);
            return systemFailure(memberShown, errno);
        }
        // Reads up to want bytes of the file; the count, or -1 with errno.
        const auto readFile = [fd, &fromFile](qsizetype want) -> qsizetype {
            qsizetype have = 0;
            // A read may return less than asked for; going on until want or the file's end keeps a
            // short read from looking like a difference.
            while (have < want) {
                const long n = readSome(fd, fromFile.data() + have, (unsigned long)(want - have));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    return -1;
                if (n == 0)
                    break;
                have += n;
            }
            return have;
        };
        bool same = true;
        for (;;) {
            const zip_int64_t got = zip_fread(entry, fromArchive.data(), zip_uint64_t(kPiece));
            if (got < 0) {
                const QString why = QString::fromUtf8(zip_file_strerror(entry));
                zip_fclose(entry);
                return differs(QStringLiteral("を読み戻せません（%1）").arg(why));
            }
            // As many bytes of the file; at the member's end, the file's end.
            const qsizetype have = readFile(got == 0 ? 1 : qsizetype(got));
            if (have < 0) {
                const int error = errno;
                zip_fclose(entry);
                return systemFailure(memberShown, error);
            }
            if (got == 0) {
                same = have == 0;
                break;
            }
            // A file that has become shorter gives have below got, which is tested first, so
            // memcmp sees only bytes read in this round.
            if (have != got || memcmp(fromArchive.constData(), fromFile.constData(), size_t(got)) != 0) {
                same = false;
                break;
            }
        }
        zip_fclose(entry);
        if (!same)
            return differs(
                QStringLiteral("の中身がファイルと一致しません（書き込み中に壊れたか、ファイルが変わりました）"));
        if (progress)
            progress(double(i + 1) / double(members.size()));
    }
    return {};
}

QStringList removeOldBackups(const QString &destination, int keep)
{
    QStringList ours;
    for (const QString &name : QDir(destination).entryList(QDir::Files | QDir::NoSymLinks, QDir::Name))
        if (isBackupArchiveName(name))
            ours << name;
    // The names sort by their time; the newest keep stay.
    std::sort(ours.begin(), ours.end());
    QStringList removed;
    // With 12 archives and keep 10, i is 0 and 1: the two first in order go. A keep below 1 counts
    // as 1, so the folder is never emptied.
    for (qsizetype i = 0; i + std::max(keep, 1) < ours.size(); ++i)
        if (QFile::remove(destination + u'/' + ours.at(i)))
            removed << ours.at(i);
    return removed;
}

BackupSummary makeBackup(const DataFolder &folder, const QString &destination, int keep, const std::atomic<bool> &stop,
                         const BackupProgress &progress, const QDateTime &when)
{
    BackupSummary summary;
    summary.when = when;
    bool readable = false;
    const QList<BackupMember> members = backupMembers(folder, &readable);
    if (!readable) {
        // Relies on errno from the failed listing, so no other call belongs in between; ENOENT
        // stands in when none was set.
        summary.result = systemFailure(folder.path(), errno ? errno : ENOENT);
        return summary;
    }
    QString name = backupArchiveName(when);
    // chopped(4) takes off .zip, so a second backup in the same second ends in -070500-2.zip. The
    // limit keeps n within the four digits isBackupArchiveName accepts.
    for (int n = 2; QFileInfo::exists(destination + u'/' + name) && n < 10000; ++n)
        name = backupArchiveName(when).chopped(4) + u'-' + QString::number(n) + QStringLiteral(".zip");
    const QString final = destination + u'/' + name;
    // In the same folder, so that the rename stays within one file system and replaces in one
    // step. The leading dot and .part keep an unfinished archive from being counted as a backup.
    const QString temporary = destination + QStringLiteral("/.") + name + QStringLiteral(".part");
    // Writing takes most of the time; reading back the rest.
    const auto share = [&progress](double from, double width) {
        // Maps a step's own 0 to 1 onto its part of the whole: verifying half done gives 0.7 + 0.3
        // * 0.5 = 0.85. An empty progress stays empty, so the callees' tests still work.
        return BackupProgress(progress ? BackupProgress([=](double s) { progress(from + width * s); })
                                       : BackupProgress());
    };
    summary.result = writeArchive(temporary, folder, members, stop, share(0.0, 0.7));
    if (summary.result.ok())
        summary.result = verifyArchive(temporary, folder, members, stop, share(0.7, 0.3));
    if (summary.result.ok()
        && ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(final).constData()) != 0)
        summary.result = systemFailure(final, errno);
    if (!summary.result.ok()) {
        ::unlink(QFile::encodeName(temporary).constData());
        // Tells a stop the user asked for from a real failure; both have removed the temporary
        // file.
        summary.stopped =
            summary.result.status == Result::Status::SystemError && summary.result.errorNumber == ECANCELED;
        return summary;
    }
    flushFolder(destination);
    summary.archive = final;
    summary.files = int(members.size());
    // Comes last, so a backup that failed or was stopped costs no older archive.
    summary.removed = removeOldBackups(destination, keep);
    return summary;
}

// Only for a summary whose result is ok: the text says that the archive was read back and checked.
QString backupSummaryText(const BackupSummary &summary)
{
    QString text = QStringLiteral("%1 に %2 個のファイルをバックアップし、読み戻して確かめました。")
                       .arg(summary.archive)
                       .arg(summary.files);
    if (!summary.removed.isEmpty())
        text += QStringLiteral("\n古いバックアップ %1 個を削除しました。").arg(summary.removed.size());
    return text;
}

BackupSettings loadBackupSettings(const DataFolder &folder)
{
    QSettings settings = userSettings();
    settings.beginGroup(settingsGroup(folder));
    BackupSettings backup;
    backup.destination = settings.value(QStringLiteral("destination")).toString();
    // Without a stored value 10 are kept; a stored 0, or text that is no number, becomes 1.
    backup.keep = std::clamp(settings.value(QStringLiteral("keep"), 10).toInt(), 1, kMaxKeptBackups);
    backup.daily = settings.value(QStringLiteral("daily"), false).toBool();
    backup.lastDaily = settings.value(QStringLiteral("lastDaily")).toDate();
    backup.lastWhen = settings.value(QStringLiteral("lastWhen")).toDateTime();
    backup.lastArchive = settings.value(QStringLiteral("lastArchive")).toString();
    backup.lastFiles = settings.value(QStringLiteral("lastFiles"), 0).toInt();
    return backup;
}

void saveBackupSettings(const DataFolder &folder, const BackupSettings &backup)
{
    QSettings settings = userSettings();
    settings.beginGroup(settingsGroup(folder));
    settings.setValue(QStringLiteral("folder"), folder.path());
    settings.setValue(QStringLiteral("destination"), backup.destination);
    settings.setValue(QStringLiteral("keep"), backup.keep);
    settings.setValue(QStringLiteral("daily"), backup.daily);
    settings.setValue(QStringLiteral("lastDaily"), backup.lastDaily);
    settings.setValue(QStringLiteral("lastWhen"), backup.lastWhen);
    settings.setValue(QStringLiteral("lastArchive"), backup.lastArchive);
    settings.setValue(QStringLiteral("lastFiles"), backup.lastFiles);
    settings.endGroup();
    // Writes the values out now instead of at some later moment.
    settings.sync();
}

bool dailyBackupDue(const BackupSettings &settings, const QDate &today)
{
    // Any other day counts, also a later one, so a clock set back does not hold up backups. Before
    // the first daily backup lastDaily is null and differs from today.
    return settings.daily && !settings.destination.isEmpty() && settings.lastDaily != today;
}

void recordBackup(const DataFolder &folder, const BackupSummary &summary)
{
    // Loads first so that destination, keep and daily survive the save. lastDaily is kept as well,
    // so this alone does not settle dailyBackupDue for today.
    BackupSettings settings = loadBackupSettings(folder);
    settings.lastWhen = summary.when;
    settings.lastArchive = summary.archive;
    settings.lastFiles = summary.files;
    saveBackupSettings(folder, settings);
}

} // namespace quilmo
