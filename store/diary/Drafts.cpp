// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/diary/Drafts.h"

#include "store/diary/FolderFile.h"
#include "store/diary/StoredFile.h"
#include "store/diary/UserSettings.h"

#include <QFile>
#include <QHash>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quilmo {
namespace {

// A draft being written: ".<draft's name>.<13 base-36 digits>.part".
QByteArray halfName(const QString &fileName)
{
    // Built as a dot, the draft's file name, a dot, 13 fresh random digits and ".part". It ends
    // otherwise than a draft does, so a half is not listed as one, and isHalfName must be changed
    // along with it.
    return '.' + QFile::encodeName(fileName) + '.' + newDraftOwner().toLatin1() + ".part";
}

// Takes a name apart the way halfName puts it together. A draft name of 38 characters gives a half
// of 1 + 38 + 19 = 58: the dot before the digits is at 58 - 19 = 39, and mid(1, 38) gives back the
// draft's name for draftNamed to judge.
bool isHalfName(const QByteArray &name)
{
    constexpr qsizetype kTail = 1 + 13 + 5; // ".", the digits, ".part"
    if (!name.startsWith('.') || !name.endsWith(".part") || name.size() <= 1 + kTail)
        return false;
    if (name.at(name.size() - kTail) != '.')
        return false;
    return draftNamed(QFile::decodeName(name.mid(1, name.size() - 1 - kTail))).has_value();
}

// Makes the folders of path that are missing, each 0700 whatever the umask;
// those that are there already stay as they are.
int makeFolders(const QByteArray &path)
{
    // Starting at 1 skips the leading slash of an absolute path. For "/a/b" the first round finds
    // the slash at 2 and makes "/a"; the next finds none, makes "/a/b" and returns.
    for (qsizetype from = 1;;) {
        const qsizetype slash = path.indexOf('/', from);
        const QByteArray part = slash < 0 ? path : path.left(slash);
        if (::mkdir(part.constData(), 0700) == 0) {
            // mkdir's mode is cut down by the umask, so the mode is set again, but only on a
            // folder this call has just made.
            if (::chmod(part.constData(), 0700) != 0)
                return errno;
        } else if (errno != EEXIST) {
            // EEXIST is also what a plain file of that name gives; the O_DIRECTORY open in
            // openFolder then fails and reports it.
            return errno;
        }
        if (slash < 0)
            return 0;
        from = slash + 1;
    }
}

// Closes the descriptor on every way out of the scope. The close may change errno, so a caller
// reads errno before its guard goes.
class FdGuard {
public:
    explicit FdGuard(int fd) : m_fd(fd) {}
    ~FdGuard()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FdGuard(const FdGuard &) = delete;
    FdGuard &operator=(const FdGuard &) = delete;

private:
    int m_fd;
};

// Equal means the same number of parts, each equal to the one at the same place. The size test
// comes first so that b[i] stays in range.
bool sameParts(const std::vector<SharedLines> &a, const std::vector<SharedLines> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i]))
            return false;
    }
    return true;
}

// Guards registry(), which may be touched only while this is held. Both are made at first use, so
// neither depends on the order in which globals are set up.
std::mutex &registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Holds weak pointers, so the registry keeps no store alive. An entry whose store is gone stays
// until DraftStore::of fills it again.
QHash<QString, std::weak_ptr<DraftStore>> &registry()
{
    static QHash<QString, std::weak_ptr<DraftStore>> stores;
    return stores;
}

} // namespace

QString draftsFolderOf(const DataFolder &folder)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return QString();
    // The key as the last folder gives each data folder drafts of its own. The empty result above
    // is caught in openFolder, which reports ENOENT for it.
    return data + QStringLiteral("/quilmo/drafts/") + folderKey(folder);
}

std::shared_ptr<DraftStore> DraftStore::of(const DataFolder &folder)
{
    const QString path = draftsFolderOf(folder);
    const std::lock_guard lock(registryMutex());
    std::weak_ptr<DraftStore> &slot = registry()[path];
    // Null both for a slot just made by the lookup and for one whose store has ended. The registry
    // stays locked until the slot is filled, so two windows opening at once get the same store.
    std::shared_ptr<DraftStore> store = slot.lock();
    if (!store) {
        store = std::make_shared<DraftStore>(path, quilmo::folderKey(folder));
        slot = store;
    }
    return store;
}

DraftStore::DraftStore(const QString &path, const QString &folderKey) : m_path(path), m_key(folderKey)
{
    // done carries these types from the store's thread; a queued connection can copy them only
    // when they are registered.
    qRegisterMetaType<DraftName>();
    qRegisterMetaType<DraftOutcome>();
    // Started last, when every member that run uses is ready.
    m_thread = std::thread([this] { run(); });
}

DraftStore::~DraftStore()
{
    {
        const std::lock_guard lock(m_mutex);
        // Set under the mutex, or run could test its condition just before, go to sleep just after
        // and miss the wake-up.
        m_stopping = true;
    }
    m_wake.notify_all();
    // run empties the queue before it ends, so this can take as long as the waiting writes do. The
    // last holder must not let go on the store's own thread, which cannot join itself.
    m_thread.join();
}

QString DraftStore::pathOf(const DraftName &name) const { return m_path + u'/' + name.fileName(); }

// Only queues the job and returns. The key and the time are stamped in perform, so written tells
// when the draft was written, not when it was given.
void DraftStore::keep(Draft draft, std::vector<SharedLines> base, quint64 generation, QList<DraftName> replaces)
{
    Job job;
    job.draft = std::move(draft);
    job.base = std::move(base);
    job.replaces = std::move(replaces);
    job.generation = generation;
    // Taken before the call, as the job is moved from in the same argument list.
    const QString fileName = job.draft.name.fileName();
    submit(fileName, std::move(job));
}

void DraftStore::discard(const DraftName &name, quint64 generation)
{
    Job job;
    job.remove = true;
    job.draft.name = name;
    job.generation = generation;
    submit(name.fileName(), std::move(job));
}

// Each name in m_order stands there once and has its job in m_pending; run relies on this when it
// looks the job up. Both change only together, under the mutex.
void DraftStore::submit(const QString &fileName, Job job)
{
    {
        const std::lock_guard lock(m_mutex);
        auto waiting = m_pending.find(fileName);
        if (waiting != m_pending.end()) {
            // The newer takes the older's place; what the older was to
            // remove afterwards is still to be removed.
            for (const DraftName &name : waiting->second.replaces) {
                if (!job.replaces.contains(name))
                    job.replaces << name;
            }
            // The name keeps its place in m_order, so steady typing in one window cannot push its
            // draft back behind others. The older job never runs, and done is not emitted for its
            // generation.
            waiting->second = std::move(job);
        } else {
            m_pending.emplace(fileName, std::move(job));
            m_order.push_back(fileName);
        }
    }
    m_wake.notify_all();
}

void DraftStore::waitUntilDone()
{
    std::unique_lock lock(m_mutex);
    // Both tests are needed: run takes a job out of m_pending before performing it, so an empty
    // map alone may still mean a write under way.
    m_idle.wait(lock, [this] { return m_pending.empty() && !m_busy; });
}

void DraftStore::run()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        // m_stopping alone does not end the loop: while names wait they are taken first, so that
        // closing the store loses no draft.
        m_wake.wait(lock, [this] { return m_stopping || !m_order.empty(); });
        if (m_order.empty()) {
            // Stopping, and everything given is done.
            break;
        }
        const QString fileName = m_order.front();
        m_order.pop_front();
        // Taken out before the lock is released, so that a newer text given during the write is
        // queued as a new job instead of changing this one.
        Job job = std::move(m_pending.at(fileName));
        m_pending.erase(fileName);
        m_busy = true;
        // Neither the disk work nor the signal holds the mutex, so keep never waits for a write,
        // and a slot called directly may call keep or discard.
        lock.unlock();
        const DraftOutcome outcome = perform(job);
        emit done(job.draft.name, job.generation, outcome);
        lock.lock();
        // Cleared after done is emitted, so waitUntilDone returns only once directly connected
        // slots have run. Such a slot must not call waitUntilDone itself: it would wait for its
        // own return.
        m_busy = false;
        if (m_pending.empty())
            m_idle.notify_all();
    }
    m_idle.notify_all();
}

// The caller owns the descriptor returned. Only writing passes make, so listing, reading or
// removing drafts never creates the folder.
int DraftStore::openFolder(bool make) const
{
    if (m_path.isEmpty()) {
        // No system call has failed here, so errno is set by hand for callers that report it.
        errno = ENOENT;
        return -1;
    }
    const QByteArray path = QFile::encodeName(m_path);
    int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && make) {
        if (const int made = makeFolders(path); made != 0) {
            errno = made;
            return -1;
        }
        fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    return fd;
}

void DraftStore::sweepHalves(int folderFd)
{
    // Halves a write that was cut off (a crash, a power cut) left: one
    // program per data folder writes here, so an hour-old half is no one's.
    const time_t cutoff = time(nullptr) - 3600;
    // Only a regular file with a half's name and an old enough time is removed; a link is looked
    // at itself, not followed, and so stays.
    forEachEntry(folderFd, [cutoff](const FolderEntry &entry) {
        if (!isHalfName(QByteArray(entry.name)))
            return;
        struct stat st;
        if (fstatat(entry.folderFd, entry.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && st.st_mtime < cutoff)
            unlinkat(entry.folderFd, entry.name, 0);
    });
}

DraftOutcome DraftStore::perform(Job &job)
{
    // An empty base means there is no saved text to compare with, so the draft is written whatever
    // it holds.
    const bool asSaved = !job.remove && !job.base.empty() && sameParts(job.draft.parts, job.base);
    if (job.remove || asSaved)
        return removeDraft(job.draft.name, asSaved);
    DraftOutcome outcome;
    const QString fileName = job.draft.name.fileName();
    const int folder = openFolder(true);
    if (folder < 0) {
        outcome.kind = DraftOutcome::Kind::Failed;
        outcome.result = systemFailure(m_path.isEmpty() ? fileName : m_path, errno);
        return outcome;
    }
    const FdGuard closer(folder);
    // Once per store, before its first write. m_swept needs no lock, as only the store's thread
    // uses it.
    if (!m_swept) {
        sweepHalves(folder);
        m_swept = true;
    }
    const QByteArray target = QFile::encodeName(fileName);
    struct stat old;
    // Asked before the write, since afterwards the name exists in any case. It keeps changed from
    // being emitted each time an existing draft is merely rewritten.
    const bool existed = ::fstatat(folder, target.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    job.draft.folderKey = m_key;
    job.draft.written = QDateTime::currentDateTime();
    // The new draft is on disk before those it replaces are removed; when the write fails, they
    // are all still there.
    if (const int error = writeWhole(folder, job.draft); error != 0) {
        outcome.kind = DraftOutcome::Kind::Failed;
        outcome.result = systemFailure(pathOf(job.draft.name), error);
        return outcome;
    }
    bool removedOthers = false;
    for (const DraftName &other : std::as_const(job.replaces)) {
        // Without this a draft listed among its own replaces would be deleted right after being
        // written.
        if (other == job.draft.name)
            continue;
        // A draft that is already gone does not count, so the folder is flushed, once for all of
        // them, only when something was removed.
        removedOthers |= ::unlinkat(folder, QFile::encodeName(other.fileName()).constData(), 0) == 0;
    }
    if (removedOthers)
        ::fsync(folder);
    if (!existed || removedOthers)
        emit changed();
    outcome.kind = DraftOutcome::Kind::Written;
    outcome.result.path = pathOf(job.draft.name);
    return outcome;
}

DraftOutcome DraftStore::removeDraft(const DraftName &name, bool asSaved)
{
    DraftOutcome outcome;
    outcome.kind = DraftOutcome::Kind::Removed;
    outcome.asSaved = asSaved;
    const int folder = openFolder(false);
    // Nothing is emitted by changed here, nor below when the file was already missing: both count
    // as Removed, because the draft is not there.
    if (folder < 0)
        return outcome; // no folder, no draft
    const FdGuard closer(folder);
    if (::unlinkat(folder, QFile::encodeName(name.fileName()).constData(), 0) == 0) {
        ::fsync(folder);
        emit changed();
    } else if (errno != ENOENT) {
        outcome.kind = DraftOutcome::Kind::Failed;
        outcome.result = systemFailure(pathOf(name), errno);
    }
    return outcome;
}

int DraftStore::writeWhole(int folder, const Draft &draft)
{
    // A half of its own, the owner's alone whatever the umask, flushed and
    // renamed over the draft: a power cut leaves the old draft or the new.
    const QString fileName = draft.name.fileName();
    QByteArray half;
    int fd = -1;
    // O_EXCL refuses a name that exists, so a half is never shared; only that clash is tried
    // again, with new digits, and any other error ends the write at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        half = halfName(fileName);
        fd = ::openat(folder, half.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    // From here each step runs only if those before it succeeded, and error keeps the first
    // failure. The text is flushed before the rename, or a power cut could leave the new name on
    // an incomplete file.
    int error = ::fchmod(fd, 0600) != 0 ? errno : writeDraftTo(fd, draft);
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    // Closed even after a failure, but its own error counts only when there was none before.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // The half lies in the same folder, hence on the same file system, which lets the rename
    // replace the old draft in one step.
    if (error == 0 && ::renameat(folder, half.constData(), folder, QFile::encodeName(fileName).constData()) != 0)
        error = errno;
    // Up to the rename the old draft is untouched, so on failure only the half has to go.
    if (error != 0) {
        ::unlinkat(folder, half.constData(), 0);
        return error;
    }
    // The new name must outlast a power cut as well as the text.
    ::fsync(folder);
    return 0;
}

QList<DraftSummary> DraftStore::list() const { return listWhere({}); }

// An empty wanted accepts every draft. The test needs only the file name, so refused drafts cost
// no open.
QList<DraftSummary> DraftStore::listWhere(const std::function<bool(const DraftName &)> &wanted) const
{
    QList<DraftSummary> drafts;
    const int folder = openFolder(false);
    if (folder < 0)
        return drafts;
    const FdGuard closer(folder);
    forEachEntry(folder, [&](const FolderEntry &entry) {
        const QString fileName = QFile::decodeName(entry.name);
        const std::optional<DraftName> named = draftNamed(fileName);
        // A draft of another day is not read: a window lists its own day's
        // drafts as it opens, among those of every day there are.
        if (!named || (wanted && !wanted(*named)))
            return;
        DraftSummary summary;
        // O_NONBLOCK keeps a named pipe with a draft's name from blocking the open until someone
        // writes to it; the S_ISREG test below then reports it as no draft.
        const int fd = ::openat(entry.folderFd, entry.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            summary.fileName = fileName;
            summary.name = *draftNamed(fileName);
            summary.damage = DraftDamage::Unreadable;
            summary.errorNumber = errno;
        } else if (!S_ISREG(st.st_mode)) {
            summary.fileName = fileName;
            summary.name = *draftNamed(fileName);
            summary.damage = DraftDamage::NotADraft;
        } else {
            summary = summarizeDraft(fd, fileName);
        }
        if (fd >= 0) {
            // A draft whose own time could not be read is sorted by the file's modification time
            // instead: 5 s and 250000000 ns become 5250 ms.
            if (!summary.written.isValid() && ::fstat(fd, &st) == 0)
                summary.written =
                    QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
            ::close(fd);
        }
        summary.path = m_path + u'/' + fileName;
        // Another data folder's draft is never this folder's.
        if (!summary.damaged() && summary.folderKey != m_key)
            return;
        drafts << summary;
    });
    // Stable, so drafts of the same time keep the order in which the folder gave them.
    std::stable_sort(drafts.begin(), drafts.end(),
                     [](const DraftSummary &a, const DraftSummary &b) { return a.written > b.written; });
    return drafts;
}

QList<DraftSummary> DraftStore::listDay(DraftKind kind, const Day &day) const
{
    QList<DraftSummary> drafts = listWhere([&](const DraftName &name) {
        return name.kind == kind && name.day.year == day.year && name.day.month == day.month && name.day.day == day.day;
    });
    // The first test saw only file names; this one checks the name each summary carries after
    // reading.
    drafts.removeIf([&](const DraftSummary &draft) {
        return draft.name.kind != kind || draft.name.day.year != day.year || draft.name.day.month != day.month
            || draft.name.day.day != day.day;
    });
    return drafts;
}

// Goes by file names alone, so unlike list it also gives drafts whose content names another data
// folder.
QList<DraftName> DraftStore::names() const
{
    QList<DraftName> names;
    const int folder = openFolder(false);
    if (folder < 0)
        return names;
    const FdGuard closer(folder);
    forEachEntry(folder, [&names](const FolderEntry &entry) {
        if (std::optional<DraftName> name = draftNamed(QFile::decodeName(entry.name)))
            names << *name;
    });
    return names;
}

std::optional<Draft> DraftStore::read(const DraftName &name, DraftDamage *damage, int *errorNumber) const
{
    const int folder = openFolder(false);
    const int fd = folder < 0 ? -1
                              : ::openat(folder, QFile::encodeName(name.fileName()).constData(),
                                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // Kept before the folder is closed, which may change errno. When the folder itself could not
    // be opened, this is openFolder's error.
    const int openError = errno;
    if (folder >= 0)
        ::close(folder);
    if (fd < 0) {
        if (damage)
            *damage = DraftDamage::Unreadable;
        if (errorNumber)
            *errorNumber = openError;
        return std::nullopt;
    }
    const FdGuard closer(fd);
    std::optional<Draft> draft = readDraft(fd, name.fileName(), damage, errorNumber);
    // A draft with another folder's key is refused even though its frame is whole, as list leaves
    // it out too.
    if (draft && draft->folderKey != m_key) {
        if (damage)
            *damage = DraftDamage::OtherName;
        return std::nullopt;
    }
    return draft;
}

// Claims live in memory only, so after a restart every draft is free to be offered. They are a
// set, not a count: one release ends the claim however often it was made.
void DraftStore::claim(const QString &owner)
{
    const std::lock_guard lock(m_mutex);
    m_claimed.insert(owner);
}

void DraftStore::release(const QString &owner)
{
    const std::lock_guard lock(m_mutex);
    m_claimed.remove(owner);
}

// list and listDay do not look at claims, so whoever offers drafts has to ask here.
bool DraftStore::isClaimed(const QString &owner) const
{
    const std::lock_guard lock(m_mutex);
    return m_claimed.contains(owner);
}

} // namespace quilmo
