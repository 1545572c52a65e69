// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/exchange/Restore.h"

#include "store/diary/AtomicFile.h"
#include "store/diary/DayFiles.h"
#include "store/diary/FolderFile.h"
#include "store/diary/StoredFile.h"
#include "store/diary/TextFile.h"
#include "store/exchange/BackupMembers.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quilmo {
namespace {

// The size of the buffers that hold the folder file's side of a comparison. compare and
// holdsMember read as many bytes as the archive reader hands over into such a buffer, so a piece
// must not be larger than this.
constexpr qsizetype kPiece = qsizetype(1024) * 1024;

// Where a member's file stands in the data folder: the folder itself, or a
// folder in it (a converter's backup folder, a day's pictures; never through
// a link), and the file's own name.
class Place {
public:
    // Splits at the last slash: "a/b.txt" gives the subfolder "a" and the leaf "b.txt", while
    // "b.txt" gives an empty subfolder and means the data folder itself.
    Place(const DataFolder &folder, const QByteArray &name) : m_folder(folder)
    {
        const qsizetype slash = name.lastIndexOf('/');
        m_leaf = slash < 0 ? name : name.mid(slash + 1);
        m_sub = slash < 0 ? QByteArray() : name.left(slash);
    }
    // Closes only the subfolder's descriptor, which this object opened. The data folder's own
    // descriptor is borrowed and is not kept in m_subFd.
    ~Place()
    {
        if (m_subFd >= 0)
            ::close(m_subFd);
    }
    // A copy would hold the same descriptor, and both destructors would close it.
    Place(const Place &) = delete;
    Place &operator=(const Place &) = delete;

    bool inSubfolder() const { return !m_sub.isEmpty(); }
    const QByteArray &leaf() const { return m_leaf; }
    // The folder the file stands in, made when create says so; -1 with errno.
    int folderFd(bool create)
    {
        if (!inSubfolder())
            return m_folder.fd();
        // An opened subfolder is kept for later calls, whatever their create says. A failed
        // opening leaves -1, so the next call tries again.
        if (m_subFd >= 0)
            return m_subFd;
        m_subFd = openSubfolder(m_folder.fd(), m_sub, create);
        return m_subFd;
    }
    // Opens the file for reading: inside the folder a link is followed only
    // to a file in the folder; in a converter's folder no link at all.
    int open()
    {
        // O_NONBLOCK keeps the opening from hanging on a named pipe that has no writer; compare
        // then turns away what is no regular file. The returned descriptor belongs to the caller
        // and stays valid after this Place is gone.
        if (!inSubfolder())
            return m_folder.open(m_leaf, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int dir = folderFd(false);
        return dir < 0 ? -1 : ::openat(dir, m_leaf.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    }

private:
    const DataFolder &m_folder;
    QByteArray m_sub;
    QByteArray m_leaf;
    int m_subFd = -1;
};

QString errorText(int error) { return QString::fromLocal8Bit(strerror(error)); }

// Why a file of the folder cannot be compared or written, from the errno of
// its opening; empty when it is only missing.
QString blockedBy(int error)
{
    // The empty text is a signal: compare takes it to mean that the file is missing and may be
    // written, and any other text to mean Blocked.
    if (error == ENOENT)
        return {};
    if (error == kLinkOutOfFolder)
        return QStringLiteral("日記のフォルダーの外を指すリンクです");
    if (error == ELOOP || error == ENOTDIR)
        return QStringLiteral("リンクです");
    return errorText(error);
}

// Reads up to want bytes of the file into buffer; the count, or -1.
qsizetype readUpTo(int fd, char *buffer, qsizetype want)
{
    qsizetype have = 0;
    // One read may give fewer bytes than asked, so it repeats until want is reached or the file
    // ends. With want 10, reads of 4 and 6 give 10; a count below want therefore means the end of
    // the file. Without the loop, a short read would make equal files look different. The file
    // position moves on, so the next call continues where this one ended.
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

void remember(PlannedFile &file, const struct stat &st)
{
    file.device = qint64(st.st_dev);
    file.inode = qint64(st.st_ino);
    file.size = qint64(st.st_size);
    // Seconds and nanoseconds become one number, so 5 s and 7 ns give 5000000007 and a change
    // within the same second still shows.
    file.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool stillAsCompared(const PlannedFile &file, const struct stat &st)
{
    // Both sides go through remember, so they are computed alike. The inode matters because a file
    // replaced by rename can have the old size and time and still be another file.
    PlannedFile now;
    remember(now, st);
    return now.device == file.device && now.inode == file.inode && now.size == file.size
        && now.modifiedNs == file.modifiedNs;
}

// The plan's work on one archive: the reader, the stop flag and the share done.
struct Work {
    ArchiveReader reader;
    const std::atomic<bool> &stop;
    const RestoreProgress &progress;
    // Starts at 1, not 0, so that the division in advance is defined even when no member, or only
    // empty ones, are to be read.
    qint64 total = 1;
    qint64 done = 0;
    // One buffer for the whole plan. Its first content does not matter, since only pieces that
    // readUpTo has filled are compared.
    QByteArray fromFile = QByteArray(kPiece, Qt::Uninitialized);

    void advance(qint64 bytes)
    {
        // The share is capped at 1 should more bytes arrive than the listed sizes add up to. With
        // members of 100 bytes in all, total is 101, and 50 bytes done give 50/101.
        done += bytes;
        if (progress)
            progress(double(std::min(done, total)) / double(total));
    }
    bool stopped() const { return stop.load(std::memory_order_relaxed); }
};

// Compares the member with its file in the folder (or reads it to its end
// when there is none), setting the file's state.
void compare(const DataFolder &folder, PlannedFile &file, Work &work)
{
    Place place(folder, file.member.name);
    const int fd = place.open();
    // errno is saved at once, because the calls that follow may change it.
    const int openError = fd < 0 ? errno : 0;
    const FdCloser closer(fd);
    // A missing file passes this test: its member is still read below, so that damage is found now
    // and not first when writing.
    if (fd < 0 && !blockedBy(openError).isEmpty()) {
        file.state = RestoreState::Blocked;
        file.why = blockedBy(openError);
        return;
    }
    struct stat st;
    // The check is made on the opened descriptor, so it concerns the very file that is read
    // afterwards, even if the name is given to another one meanwhile.
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        file.state = RestoreState::Blocked;
        file.why = QStringLiteral("ファイルではないものがその名前にあります");
        return;
    }
    // Taken before the content is read. A change made during the comparison then differs from what
    // is remembered, and placeFile will not write over the file.
    if (fd >= 0)
        remember(file, st);
    // With no file there is nothing to compare, so the callback below only counts the bytes while
    // the reader checks the member.
    bool differs = fd < 0;
    int readError = 0;
    const Result read = work.reader.read(
        file.member.index, file.member.size,
        [&](const char *data, qsizetype size) {
            work.advance(size);
            // Returning 0 keeps the reader going after the first difference. Stopping here would
            // leave damage further on in the member unseen.
            if (differs)
                return 0;
            const qsizetype have = readUpTo(fd, work.fromFile.data(), size);
            if (have < 0) {
                // An error on the folder's side is only noted and does not end the reading, so a
                // damaged member is still told as Damaged before this error counts.
                readError = errno;
                differs = true;
            } else if (have != size || memcmp(data, work.fromFile.constData(), size_t(size)) != 0) {
                differs = true;
            }
            return 0;
        },
        work.stop);
    if (!read.ok()) {
        // The state stays at its default here, which says nothing about the file. planRestore sees
        // the stop flag afterwards and fails the whole plan, and applyRestore refuses a failed
        // plan.
        if (read.errorNumber == ECANCELED)
            return; // the plan is stopped
        // Damaged, or a member locked with another password: not restored.
        file.state = RestoreState::Damaged;
        file.why = read.systemText;
        return;
    }
    // The archive's end must be the file's end.
    char more = 0;
    // The pieces only prove that the file begins like the member. For a member "abc" and a file
    // "abcd" all pieces match, and the one byte more makes it different.
    if (!differs && readUpTo(fd, &more, 1) != 0)
        differs = true;
    if (readError != 0) {
        file.state = RestoreState::Blocked;
        file.why = errorText(readError);
        return;
    }
    file.state = fd < 0 ? RestoreState::Missing : differs ? RestoreState::Different : RestoreState::Same;
}

QString shown(const QByteArray &name) { return shownName(name); }

} // namespace

bool restoreChooses(const RestoreChoice &choice, const ArchiveMember &member)
{
    // A member with a name that is not restorable is taken only by Everything, where planRestore
    // lists it as Blocked with the reason. A choice by date passes over it.
    if (!member.restorable)
        return choice.scope == RestoreChoice::Scope::Everything;
    switch (choice.scope) {
    case RestoreChoice::Scope::Everything:
        return true;
    case RestoreChoice::Scope::Period:
        // Both ends are included, and an invalid date leaves its end open: from 3 March with no to
        // takes 3 March and all later days. A member without a day is not taken.
        return member.day && (!choice.from.isValid() || *member.day >= choice.from)
            && (!choice.to.isValid() || *member.day <= choice.to);
    case RestoreChoice::Scope::Days:
        return member.day && choice.days.contains(*member.day);
    }
    // Each scope returns above; a value outside the enum chooses nothing.
    return false;
}

int RestorePlan::count(RestoreState state) const
{
    return int(std::count_if(files.begin(), files.end(), [state](const PlannedFile &f) { return f.state == state; }));
}

bool RestorePlan::answered() const
{
    // True also when no file differs, or when the plan is empty.
    return std::none_of(files.begin(), files.end(), [](const PlannedFile &f) {
        return f.state == RestoreState::Different && f.answer == RestoreAnswer::Ask;
    });
}

void RestorePlan::answerAll(RestoreAnswer answer)
{
    // Answers already given for single files stay, so this can be called after the user has
    // decided some of them.
    for (PlannedFile &file : files)
        if (file.state == RestoreState::Different && file.answer == RestoreAnswer::Ask)
            file.answer = answer;
}

RestorePlan planRestore(const DataFolder &folder, const QByteArray &archive, const RestoreChoice &choice,
                        const QByteArray &password, const std::atomic<bool> &stop, const RestoreProgress &progress)
{
    RestorePlan plan;
    plan.archive = archive;
    plan.shown = QFile::decodeName(archive);
    const ArchiveInfo info = readArchiveInfo(archive, {});
    if (!info.result.ok()) {
        plan.result = info.result;
        return plan;
    }
    plan.when = info.when;
    Work work{{}, stop, progress};
    if (Result opened = work.reader.open(archive, plan.shown); !opened.ok()) {
        plan.result = opened;
        return plan;
    }
    QList<qsizetype> locked;
    // The first pass only sorts the members: it settles those that cannot be written, adds up the
    // sizes for the progress and gathers the locked ones. No file of the folder is opened yet.
    for (const ArchiveMember &member : info.members) {
        if (!restoreChooses(choice, member))
            continue;
        PlannedFile file;
        file.member = member;
        file.mayKeepBoth = member.day.has_value();
        if (!member.restorable) {
            file.state = RestoreState::Blocked;
            file.why = QStringLiteral("バックアップが書く名前ではありません");
        } else if (member.size > kMaxBackupMemberBytes) {
            file.state = RestoreState::Blocked;
            file.why = QStringLiteral("大きすぎます（%1）").arg(sizeText(member.size));
        } else {
            // Only members that will be read count here. One that is too large adds nothing to the
            // progress and does not ask for a password.
            work.total += member.size;
            if (member.locked)
                locked << member.index;
        }
        plan.files << file;
    }
    plan.password = work.reader.tryPassword(locked, password);
    // Returns with result untouched and the files still in their default state, Missing. The
    // caller must look at password before it believes any state.
    if (plan.password == PasswordFit::Needed || plan.password == PasswordFit::Wrong)
        return plan;
    // Checked before the comparison, so that a folder that has gone ends the plan before any file
    // gets its state from it.
    if (Result there = folder.checkStillThere(); !there.ok()) {
        plan.result = there;
        return plan;
    }
    for (PlannedFile &file : plan.files) {
        if (work.stopped()) {
            plan.stopped = true;
            plan.result = systemFailure(plan.shown, ECANCELED);
            return plan;
        }
        // Settled in the first pass; comparing would replace the reason found there.
        if (file.state == RestoreState::Blocked)
            continue;
        compare(folder, file, work);
    }
    // A stop during the last member leaves the loop without another check at its head, so it is
    // asked once more.
    if (work.stopped()) {
        plan.stopped = true;
        plan.result = systemFailure(plan.shown, ECANCELED);
    }
    if (progress)
        progress(1.0);
    return plan;
}

namespace {

// The writing of one restore: the archive, what it wrote, how far it is.
struct Writing {
    const DataFolder &folder;
    ArchiveReader reader;
    const std::atomic<bool> &stop;
    const RestoreProgress &progress;
    qint64 total = 1;
    qint64 done = 0;
};

// Failed and Damaged concern one file and the restore goes on with the next; Stopped ends it.
enum class Written { Ok, Damaged, Failed, Stopped };

// Writes the member under name (its own, or its copy's) by atomic replace,
// as the archive holds it, checked to its end before it gets the name. why
// says what failed.
Written writeMember(Writing &writing, const PlannedFile &file, const QByteArray &name, QString &why)
{
    // Asked again for each file, since the folder may be moved while a long restore runs.
    if (Result there = writing.folder.checkStillThere(); !there.ok()) {
        why = there.systemText.isEmpty() ? QStringLiteral("日記のフォルダーが移されました") : there.systemText;
        return Written::Failed;
    }
    Place place(writing.folder, name);
    // Makes the subfolder when it is missing, for a member like "a/b.txt" in a folder without "a".
    const int dir = place.folderFd(true);
    if (dir < 0) {
        why = blockedBy(errno);
        return Written::Failed;
    }
    bool damaged = false;
    // Kept outside the callback because replaceFileAt gets only an error number from it, while the
    // text saying what is wrong with the member is in here.
    Result read;
    const Result result = replaceFileAt(
        dir, place.leaf(), writing.folder.file(shown(name)),
        [&](int fd) {
            read = writing.reader.read(
                file.member.index, file.member.size,
                [&](const char *data, qsizetype size) {
                    writing.done += size;
                    if (writing.progress)
                        writing.progress(double(std::min(writing.done, writing.total)) / double(writing.total));
                    return writeFully(fd, data, size);
                },
                writing.stop, &damaged);
            if (read.ok())
                return 0;
            // Must not be 0 when the reading failed: 0 tells replaceFileAt that the content is
            // complete, and the bad bytes would get the name. A failure without a system error,
            // such as a failed check, is therefore passed on as EBADMSG.
            return read.errorNumber != 0 ? read.errorNumber : EBADMSG;
        },
        place.inSubfolder() ? Links::Refuse : Links::FollowInside);
    if (result.ok())
        return Written::Ok;
    // Asked before the other causes, because a damaged member also makes result fail and would
    // otherwise be told as a failure to write.
    if (damaged) {
        why = read.systemText;
        return Written::Damaged;
    }
    if (result.errorNumber == ECANCELED)
        return Written::Stopped;
    why = result.status == Result::Status::OutsideLink ? QStringLiteral("日記のフォルダーの外を指すリンクです")
        : result.status == Result::Status::ReadOnly ? QStringLiteral("書き込みが禁止されています")
        : !result.systemText.isEmpty()              ? result.systemText
                                                    : errorText(result.errorNumber);
    return Written::Failed;
}

// The file's state now, as compared: nothing when it is gone.
bool statNow(const DataFolder &folder, const QByteArray &name, struct stat &st)
{
    Place place(folder, name);
    // With create false, merely looking does not make the subfolder; a subfolder that is missing
    // means the file is not there.
    const int dir = place.folderFd(false);
    // In the data folder itself a link is followed, because compare remembered the state of the
    // file behind it. The link's own inode would not match that state.
    return dir >= 0
        && ::fstatat(dir, place.leaf().constData(), &st, place.inSubfolder() ? AT_SYMLINK_NOFOLLOW : 0) == 0;
}

// Whether the file of the folder holds exactly the member's bytes.
bool holdsMember(Writing &writing, const QByteArray &name, const PlannedFile &file)
{
    Place place(writing.folder, name);
    const int fd = place.open();
    if (fd < 0)
        return false;
    const FdCloser closer(fd);
    QByteArray buffer(kPiece, Qt::Uninitialized);
    bool same = true;
    const Result read = writing.reader.read(
        file.member.index, file.member.size,
        [&](const char *data, qsizetype size) {
            // Reading goes on after a difference only to let the reader finish; the answer is then
            // already false.
            if (same) {
                const qsizetype have = readUpTo(fd, buffer.data(), size);
                same = have == size && memcmp(data, buffer.constData(), size_t(size)) == 0;
            }
            return 0;
        },
        writing.stop);
    char more = 0;
    // True only if the member was read whole and sound, every piece matched and the file has no
    // byte more. A damaged member or a stop therefore gives false.
    return read.ok() && same && readUpTo(fd, &more, 1) == 0;
}

} // namespace

bool RestoreSummary::complete() const
{
    return result.ok() && !stopped && left.isEmpty() && damaged.isEmpty() && failed.isEmpty();
}

namespace {

// A file whose plan needs no writing (the same, damaged, not to be written
// here) told in its list; false for a file that is missing or different.
bool toldWithoutWriting(const PlannedFile &file, RestoredFile &told, RestoreSummary &summary)
{
    // There is no default, so that a compiler can warn when a new state is not handled here.
    switch (file.state) {
    case RestoreState::Same:
        summary.same << told;
        return true;
    case RestoreState::Damaged:
        told.why = file.why;
        summary.damaged << told;
        return true;
    case RestoreState::Blocked:
        told.why = file.why;
        summary.left << told;
        return true;
    case RestoreState::Missing:
    case RestoreState::Different:
        break;
    }
    return false;
}

// Left and Same both write nothing. Same means that a copy with the archive's bytes already stands
// beside the file.
enum class Going { Write, Left, Same };

// The first name of a copy beside the file that is free, or that holds this
// very version already (held).
QByteArray copyName(Writing &writing, const RestorePlan &plan, const PlannedFile &file, bool &held)
{
    held = false;
    for (int number = 1;; ++number) {
        QByteArray target = QFile::encodeName(restoredCopyName(shown(file.member.name), plan.when, number));
        struct stat copy;
        // Only ENOENT makes a name free; another error does not show that nothing is there.
        if (!statNow(writing.folder, target, copy) && errno == ENOENT)
            return target;
        // Restoring the same backup twice thus adds no second copy. If copy 1 holds other bytes
        // and number 2 is free, number 2 is returned; if copy 1 holds these bytes, it is returned
        // with held set.
        if (holdsMember(writing, target, file)) {
            held = true;
            return target;
        }
    }
}

// Where a missing or different file is written (target: its own name, or a
// copy beside it), or why it is left as it is (told.why).
Going placeFile(Writing &writing, const RestorePlan &plan, const PlannedFile &file, QByteArray &target,
                RestoredFile &told)
{
    struct stat st;
    // Time may have passed since the plan, while the user was answering, so the file is looked at
    // again just before it is written.
    const bool there = statNow(writing.folder, file.member.name, st);
    if (file.state == RestoreState::Missing) {
        // Missing when compared and still not there: nothing can be lost by writing. A file that
        // has appeared since was not part of any answer and is left.
        if (!there)
            return Going::Write;
        told.why = QStringLiteral("比べた後にファイルが作られました");
        return Going::Left;
    }
    // Comes before the check for changes, since a file that is kept needs none. An unanswered file
    // is treated as kept, only with another reason.
    if (file.answer == RestoreAnswer::Ask || file.answer == RestoreAnswer::Keep) {
        told.why = file.answer == RestoreAnswer::Keep ? QStringLiteral("今の版を残しました")
                                                      : QStringLiteral("バックアップと違うため残しました");
        return Going::Left;
    }
    if (!there || !stillAsCompared(file, st)) {
        told.why = QStringLiteral("比べた後にファイルが変わりました");
        return Going::Left;
    }
    // Replace: target still holds the member's own name, which the caller put there.
    if (file.answer != RestoreAnswer::KeepBoth)
        return Going::Write;
    if (!file.mayKeepBoth) {
        told.why = QStringLiteral("日記や健康状態のファイルではないため両方は残せず、今の版を残しました");
        return Going::Left;
    }
    bool held = false;
    target = copyName(writing, plan, file, held);
    // Set also when the copy was there before, so that the summary can name it.
    told.copy = target;
    if (!held)
        return Going::Write;
    told.why = QStringLiteral("バックアップの版はすでに %1 にあります").arg(shown(target));
    return Going::Same;
}

} // namespace

RestoreSummary applyRestore(const DataFolder &folder, const RestorePlan &plan, const QByteArray &password,
                            const std::atomic<bool> &stop, const RestoreProgress &progress)
{
    RestoreSummary summary;
    // A plan that failed or was stopped has states that were not all compared, so nothing is
    // written from it.
    if (!plan.result.ok()) {
        summary.result = plan.result;
        summary.stopped = plan.stopped;
        return summary;
    }
    Writing writing{folder, {}, stop, progress};
    if (Result opened = writing.reader.open(plan.archive, plan.shown); !opened.ok()) {
        summary.result = opened;
        return summary;
    }
    QList<qsizetype> locked;
    for (const PlannedFile &file : plan.files) {
        if (file.member.locked)
            locked << file.member.index;
        if (file.state == RestoreState::Missing || file.state == RestoreState::Different)
            writing.total += file.member.size;
    }
    // The password is tried before the first file is written, so a wrong one changes nothing in
    // the folder.
    const PasswordFit fit = writing.reader.tryPassword(locked, password);
    if (fit == PasswordFit::Needed || fit == PasswordFit::Wrong) {
        summary.result = failure(QStringLiteral("%1: パスワードが違います").arg(plan.shown));
        return summary;
    }
    for (const PlannedFile &file : plan.files) {
        if (stop.load(std::memory_order_relaxed)) {
            summary.stopped = true;
            break;
        }
        const QByteArray &name = file.member.name;
        RestoredFile told{name, {}, {}};
        if (toldWithoutWriting(file, told, summary))
            continue;
        // Starts as the member's own name; placeFile changes it only when both versions are to
        // stay.
        QByteArray target = name;
        switch (placeFile(writing, plan, file, target, told)) {
        case Going::Left:
            summary.left << told;
            continue;
        case Going::Same:
            summary.same << told;
            continue;
        case Going::Write:
            break;
        }
        // The reason goes straight into told.why. On success the target decides the list: the
        // member's own name goes to written, any other to copies.
        switch (writeMember(writing, file, target, told.why)) {
        case Written::Ok:
            (target == name ? summary.written : summary.copies) << told;
            break;
        case Written::Damaged:
            summary.damaged << told;
            break;
        case Written::Failed:
            summary.failed << told;
            break;
        case Written::Stopped:
            summary.stopped = true;
            break;
        }
        // The break in the switch leaves only the switch, so the loop needs its own.
        if (summary.stopped)
            break;
    }
    // Files written before the stop stay written and are in the lists, although result says
    // cancelled.
    if (summary.stopped)
        summary.result = systemFailure(plan.shown, ECANCELED);
    else if (progress)
        progress(1.0);
    return summary;
}

} // namespace quilmo
