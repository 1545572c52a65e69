// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/exchange/BackupArchive.h"

#include "store/diary/FolderFile.h"
#include "store/libraries/LibraryOnUse.h"
#include "store/diary/TextFile.h"
#include "store/exchange/ZipDirectory.h"
#include "store/exchange/ZipSources.h"

#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace quilmo {
namespace {

constexpr qsizetype kPiece = qsizetype(1024) * 1024;
static_assert(kArchiveLock == ZIP_EM_AES_256);
// How often an archive is written again without a member that could not be
// read as it was listed, before the backup fails.
constexpr int kMaxRewrites = 8;

// An archive without members: its end record and the comment alone (libzip
// writes no archive without a member).
Result writeEmptyArchive(int fd, const QString &shown, const QByteArray &comment)
{
    const QByteArray record = emptyZipArchive(comment);
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, record.constData(), size_t(record.size()), 0) != record.size()
        || ::fsync(fd) != 0)
        return systemFailure(shown, errno ? errno : EIO);
    return {};
}

// Whether a member's name is marked as UTF-8: only a name beyond ASCII that
// is UTF-8. libzip marks every name that merely looks like it (an overlong
// form, or CP932 half-width katakana that happen to), which a strict reader
// of the archive refuses.
bool markedUtf8(const QByteArray &name)
{
    return isUtf8Name(name) && std::any_of(name.begin(), name.end(), [](char c) { return uchar(c) >= 0x80; });
}

// Sets each member's UTF-8 mark right in the archive written at fd.
Result markNames(int fd, const QString &shown, const QList<BackupMember> &members)
{
    const std::optional<QList<ZipDirectoryEntry>> entries = zipDirectoryAt(fd);
    if (!entries || entries->size() != members.size())
        return failure(QStringLiteral("%1: 書き込んだアーカイブの目録を読めません").arg(shown));
    bool changed = false;
    for (qsizetype i = 0; i < members.size(); ++i) {
        const ZipDirectoryEntry &entry = entries->at(i);
        const bool utf8 = markedUtf8(members.at(i).name);
        if (((entry.flags & kZipUtf8Flag) != 0) == utf8)
            continue;
        if (!setZipUtf8Flag(fd, entry, utf8))
            return systemFailure(shown, errno);
        changed = true;
    }
    if (changed && ::fsync(fd) != 0)
        return systemFailure(shown, errno);
    return {};
}

// One try at writing the archive: failed, with refusal set when a member
// could not be read as listed.
Result writeOnce(int fd, const QString &shown, const DataFolder &folder, const QList<BackupMember> &members,
                 const QByteArray &comment, const QByteArray &password, const std::atomic<bool> &stop,
                 const BackupProgress &progress, MemberRefusal &refusal)
{
    ZipFileSource file(fd);
    Result failed;
    zip_t *archive = openZipArchive(file, shown, ZIP_CREATE | ZIP_TRUNCATE, failed);
    if (!archive)
        return failed;
    const auto fail = [&]() {
        Result result = zipFailure(shown, zip_get_error(archive));
        zip_discard(archive);
        return result;
    };
    ZipMemberSources sources(folder, stop, refusal); // outlive the archive, which frees their sources
    for (qsizetype i = 0; i < members.size(); ++i) {
        const BackupMember &member = members.at(i);
        zip_source_t *source = sources.create(archive, member, i);
        if (!source)
            return fail();
        // A name that is UTF-8 is marked so, for every unzip to restore it as
        // it is; any other is stored as its bytes, unmarked.
        const zip_int64_t index = zip_file_add(archive, member.name.constData(), source,
                                               isUtf8Name(member.name) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_RAW);
        if (index < 0) {
            zip_source_free(source);
            return fail();
        }
        if (zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(S_IFREG | (member.mode & 0777)) << 16)
            != 0)
            return fail();
        if (!password.isEmpty()
            && zip_file_set_encryption(archive, zip_uint64_t(index), kArchiveLock, password.constData()) != 0)
            return fail();
    }
    if (zip_set_archive_comment(archive, comment.constData(), zip_uint16_t(comment.size())) != 0)
        return fail();
    if (progress)
        zip_register_progress_callback_with_state(
            archive, 0.001,
            [](zip_t *, double share, void *state) { (*static_cast<const BackupProgress *>(state))(share); }, nullptr,
            const_cast<BackupProgress *>(&progress));
    zip_register_cancel_callback_with_state(
        archive, [](zip_t *, void *state) { return static_cast<const std::atomic<bool> *>(state)->load() ? 1 : 0; },
        nullptr, const_cast<std::atomic<bool> *>(&stop));
    if (zip_close(archive) != 0)
        return fail();
    return markNames(fd, shown, members);
}

// The check of an archive read back: what it is compared with, how far it
// is, and the buffers each member is read into.
struct Verification {
    const QString &shown;
    const DataFolder &folder;
    const std::atomic<bool> &stop;
    const BackupProgress &progress;
    bool locked = false;
    qint64 total = 1; // the bytes of all members, and one
    qint64 done = 0;
    QByteArray fromArchive = QByteArray(kPiece, Qt::Uninitialized);
    QByteArray fromFile = QByteArray(kPiece, Qt::Uninitialized);
};

// Whether libzip can lock archives and open them: a failure when not.
Result lockSupported(const QString &shown)
{
    if (const QString problem = archiveLockProblem(); !problem.isEmpty())
        return failure(QStringLiteral("%1: %2").arg(shown, problem));
    return {};
}

// A member that is not as it was written: the archive, the member and why.
Result memberDiffers(const QString &shown, const BackupMember &member, const QString &why)
{
    return failure(QStringLiteral("%1: 「%2」%3").arg(shown, shownName(member.name), why));
}

// Reads up to want bytes of the file into buffer; the count, or -1 with errno.
qsizetype readUpTo(int fd, char *buffer, qsizetype want)
{
    qsizetype have = 0;
    while (have < want) {
        const long n = readSome(fd, buffer + have, (unsigned long)(want - have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        have += n;
    }
    return have;
}

// Compares the member's bytes in the archive with those of its file open at
// fd, piece by piece, to the end of both.
Result compareContents(zip_file_t *entry, int fd, const BackupMember &member, const QString &memberShown,
                       Verification &check)
{
    for (;;) {
        if (check.stop.load(std::memory_order_relaxed))
            return systemFailure(check.shown, ECANCELED);
        const zip_int64_t got = zip_fread(entry, check.fromArchive.data(), zip_uint64_t(kPiece));
        if (got < 0)
            return memberDiffers(
                check.shown, member,
                QStringLiteral("を読み戻せません（%1）").arg(QString::fromUtf8(zip_file_strerror(entry))));
        // As many bytes of the file; at the member's end, the file's end.
        const qsizetype have = readUpTo(fd, check.fromFile.data(), got == 0 ? 1 : qsizetype(got));
        if (have < 0)
            return systemFailure(memberShown, errno);
        if (got == 0 && have == 0)
            return {};
        if (have != got || memcmp(check.fromArchive.constData(), check.fromFile.constData(), size_t(got)) != 0)
            return memberDiffers(
                check.shown, member,
                QStringLiteral("の中身がファイルと一致しません（書き込み中に壊れたか、ファイルが変わりました）"));
        check.done += got;
        if (check.progress)
            check.progress(double(std::min(check.done, check.total)) / double(check.total));
    }
}

// Checks the member at index of the archive: its name as bytes and its mark
// as the directory lists it (listed), and its bytes against its file.
Result verifyMember(zip_t *archive, qsizetype index, const BackupMember &member, const ZipDirectoryEntry &listed,
                    Verification &check)
{
    // The name as bytes, never as libzip would decode it, and its mark.
    const char *name = zip_get_name(archive, zip_uint64_t(index), ZIP_FL_ENC_RAW);
    if (!name || QByteArray(name) != member.name || listed.name != member.name
        || ((listed.flags & kZipUtf8Flag) != 0) != markedUtf8(member.name))
        return memberDiffers(check.shown, member, QStringLiteral("の名前が書き込んだとおりではありません"));
    // Locked exactly when a password was given, and then with AES-256.
    zip_stat_t st;
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &st) != 0 || (st.valid & ZIP_STAT_ENCRYPTION_METHOD) == 0
        || st.encryption_method != (check.locked ? kArchiveLock : ZIP_EM_NONE))
        return memberDiffers(check.shown, member,
                             check.locked ? QStringLiteral("が AES-256 で暗号化されていません")
                                          : QStringLiteral("が暗号化されています"));
    zip_file_t *entry = zip_fopen_index(archive, zip_uint64_t(index), 0);
    if (!entry)
        return memberDiffers(check.shown, member,
                             QStringLiteral("を読み戻せません（%1）").arg(QString::fromUtf8(zip_strerror(archive))));
    struct EntryCloser {
        zip_file_t *entry;
        ~EntryCloser() { zip_fclose(entry); }
    } closeEntry{entry};
    // The file as the folder holds it now, never through a link out of it.
    const int fd = openBackupMember(check.folder, member);
    const FdCloser closeFile(fd);
    const QString memberShown = check.folder.file(shownName(member.name));
    if (fd < 0)
        return systemFailure(memberShown, errno == kLinkOutOfFolder ? ELOOP : errno);
    return compareContents(entry, fd, member, memberShown, check);
}

} // namespace

QByteArray backupComment(const BackupStamp &stamp)
{
    const int offset = stamp.when.offsetFromUtc();
    const QString zone = QStringLiteral("%1%2:%3")
                             .arg(QChar(offset < 0 ? u'-' : u'+'))
                             .arg(qAbs(offset) / 3600, 2, 10, QChar(u'0'))
                             .arg(qAbs(offset) % 3600 / 60, 2, 10, QChar(u'0'));
    return QStringLiteral("quilmo-backup folder=%1 time=%2%3 counter=%4")
        .arg(stamp.folderKey, stamp.when.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")), zone)
        .arg(stamp.counter)
        .toLatin1();
}

std::optional<BackupStamp> parseBackupComment(const QByteArray &comment)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^quilmo-backup folder=([0-9a-f]{40}) time=(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d) "
        "counter=([1-9]\\d{0,3})$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(comment));
    if (!match.hasMatch())
        return std::nullopt;
    BackupStamp stamp;
    stamp.folderKey = match.captured(1);
    stamp.when = QDateTime::fromString(match.captured(2), Qt::ISODate);
    stamp.counter = match.captured(3).toInt();
    if (!stamp.when.isValid())
        return std::nullopt;
    return stamp;
}

QString archiveLockProblem()
{
    if (const QString problem = zipLibraryProblem(); !problem.isEmpty())
        return QStringLiteral("ZIP のライブラリを読み込めません（%1）").arg(problem);
    if (!zip_encryption_method_supported(kArchiveLock, 1) || !zip_encryption_method_supported(kArchiveLock, 0))
        return QStringLiteral("この libzip は AES-256 の暗号化に対応していません");
    return {};
}

Result writeArchiveAt(int fd, const QString &shown, const DataFolder &folder, BackupListing &listing,
                      const QByteArray &comment, const QByteArray &password, const std::atomic<bool> &stop,
                      const BackupProgress &progress)
{
    if (!password.isEmpty())
        if (Result supported = lockSupported(shown); !supported.ok())
            return supported;
    for (int attempt = 0;; ++attempt) {
        if (stop.load(std::memory_order_relaxed))
            return systemFailure(shown, ECANCELED);
        if (listing.members.isEmpty())
            return writeEmptyArchive(fd, shown, comment);
        MemberRefusal refusal;
        Result result = writeOnce(fd, shown, folder, listing.members, comment, password, stop, progress, refusal);
        if (result.ok() || stop.load(std::memory_order_relaxed) || refusal.index < 0)
            return result;
        if (attempt == kMaxRewrites)
            return failure(
                QStringLiteral("%1: 読めないファイルや、書き込むあいだに変わったファイルが多すぎます（最後のもの: %2）")
                    .arg(shown, leftOutLines({refusal.file}).constFirst()));
        // Written again without it: the archive holds what could be read.
        listing.leftOut.append(refusal.file);
        listing.members.removeAt(refusal.index);
    }
}

Result verifyArchiveAt(int fd, const QString &shown, const DataFolder &folder, const QList<BackupMember> &members,
                       const QByteArray &comment, const QByteArray &password, const std::atomic<bool> &stop,
                       const BackupProgress &progress)
{
    if (!password.isEmpty())
        if (Result supported = lockSupported(shown); !supported.ok())
            return supported;
    // What the disk holds, not what was just written to memory.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ZipFileSource file(fd);
    Result failed;
    zip_t *archive = openZipArchive(file, shown, ZIP_RDONLY | ZIP_CHECKCONS, failed);
    if (!archive)
        return failed;
    struct Closer {
        zip_t *archive;
        ~Closer() { zip_discard(archive); }
    } closer{archive};
    // Every member is read with the password, as a restore reads it.
    if (!password.isEmpty() && zip_set_default_password(archive, password.constData()) != 0)
        return zipFailure(shown, zip_get_error(archive));
    int commentLength = 0;
    const char *written = zip_get_archive_comment(archive, &commentLength, ZIP_FL_ENC_RAW);
    if (QByteArray(written, written ? commentLength : 0) != comment)
        return failure(QStringLiteral("%1: アーカイブのコメントが書き込んだとおりではありません").arg(shown));
    const std::optional<QList<ZipDirectoryEntry>> entries = zipDirectoryAt(fd);
    if (zip_get_num_entries(archive, 0) != members.size() || !entries || entries->size() != members.size())
        return failure(QStringLiteral("%1: 書き込んだファイルの数が合いません").arg(shown));
    Verification check{shown, folder, stop, progress, !password.isEmpty()};
    for (const BackupMember &member : members)
        check.total += member.size;
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (stop.load(std::memory_order_relaxed))
            return systemFailure(shown, ECANCELED);
        if (Result result = verifyMember(archive, i, members.at(i), entries->at(i), check); !result.ok())
            return result;
    }
    if (progress)
        progress(1.0);
    return {};
}

} // namespace quilmo
