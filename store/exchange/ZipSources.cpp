// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/exchange/ZipSources.h"

#include "store/diary/FolderFile.h"
#include "store/diary/TextFile.h"
#include "store/libraries/LibraryOnUse.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quilmo {
namespace {

// Written bytes are sent to the disk in windows of this size.
constexpr qint64 kFlushWindow = qint64(2) * 1024 * 1024;

// A failed call that left its reason in error.
zip_int64_t failWith(zip_error_t &error, int zipError, int systemError = 0)
{
    // The -1 tells libzip to ask for the reason with ZIP_SOURCE_ERROR, which hands out this same
    // error.
    zip_error_set(&error, zipError, systemError);
    return -1;
}

// Where a seek leads: from the start, the current position or the end.
zip_int64_t seekTarget(void *data, zip_uint64_t length, zip_uint64_t current, zip_uint64_t end, zip_error_t &error)
{
    // The macro checks that length fits the arguments, and gives null with error set when it does
    // not.
    const auto *args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &error);
    if (!args)
        return -1;
    zip_int64_t base = 0;
    if (args->whence == SEEK_CUR)
        base = zip_int64_t(current);
    else if (args->whence == SEEK_END)
        base = zip_int64_t(end);
    else if (args->whence != SEEK_SET)
        return failWith(error, ZIP_ER_INVAL);
    const zip_int64_t target = base + args->offset;
    // A target before the start is refused, one past the end is allowed. With an end of 100, an
    // offset of -22 from SEEK_END leads to 78.
    return target < 0 ? failWith(error, ZIP_ER_INVAL) : target;
}

} // namespace

// The state behind one archive file. Reading and writing have positions of their own, and pread
// and pwrite leave the descriptor's own position out of it. The descriptor is borrowed and not
// closed here.
struct ZipFileSource::File {
    int fd;
    zip_uint64_t size = 0;
    zip_uint64_t readAt = 0;
    zip_uint64_t writeAt = 0;
    qint64 flushStarted = 0; // written back from here on: started, not waited for
    qint64 flushedTo = 0; // the end of what was sent to the disk
    zip_error_t error;

    explicit File(int file) : fd(file) { zip_error_init(&error); }
    ~File() { zip_error_fini(&error); }
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    zip_int64_t stat(void *data, zip_uint64_t length)
    {
        auto *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error);
        struct stat file;
        if (!st)
            return -1;
        if (::fstat(fd, &file) != 0)
            return failWith(error, ZIP_ER_READ, errno);
        zip_stat_init(st);
        // Only the fields named in valid count for libzip; the rest keep what zip_stat_init gave
        // them.
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        st->size = zip_uint64_t(file.st_size);
        st->mtime = file.st_mtim.tv_sec;
        return sizeof(zip_stat_t);
    }

    zip_int64_t read(void *data, zip_uint64_t length)
    {
        // Testing readAt first keeps the unsigned subtraction from wrapping after a seek past the
        // end. At 90 of 100 bytes a request for 64 is cut to 10, and at the end it becomes 0,
        // which libzip takes as the end of the data.
        const zip_uint64_t want = readAt >= size ? 0 : std::min(length, size - readAt);
        ssize_t n;
        do
            n = ::pread(fd, data, size_t(want), off_t(readAt));
        while (n < 0 && errno == EINTR);
        if (n < 0)
            return failWith(error, ZIP_ER_READ, errno);
        readAt += zip_uint64_t(n);
        return n;
    }

    zip_int64_t write(const void *data, zip_uint64_t length)
    {
        const auto *bytes = static_cast<const char *>(data);
        zip_uint64_t done = 0;
        // pwrite may take fewer bytes than offered, so this goes on until all are written. writeAt
        // moves only after that.
        while (done < length) {
            const ssize_t n = ::pwrite(fd, bytes + done, size_t(length - done), off_t(writeAt + done));
            if (n < 0 && errno == EINTR)
                continue;
            // No progress without an error would loop for ever, so it is reported as a full disk.
            if (n <= 0)
                return failWith(error, ZIP_ER_WRITE, n < 0 ? errno : ENOSPC);
            done += zip_uint64_t(n);
        }
        writeAt += length;
        // Writing again over an earlier part moves writeAt back but must not make the file look
        // shorter.
        size = std::max(size, writeAt);
        sendToDisk();
        return zip_int64_t(length);
    }

    // Starts writing back the last window and waits for the one before it,
    // so that no more than two windows wait for the disk at any time.
    void sendToDisk()
    {
        // Signed, so that after a seek back the difference is negative and nothing is sent.
        if (qint64(writeAt) - flushedTo < kFlushWindow)
            return;
        // At 2 MiB written nothing is waited for, as no window came before, and bytes 0 to 2 MiB
        // are started. At 4 MiB those are waited for and the next 2 MiB started. This only sets
        // the pace; the commit does the fsync.
        if (flushedTo > flushStarted)
            ::sync_file_range(fd, flushStarted, flushedTo - flushStarted,
                              SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        flushStarted = flushedTo;
        flushedTo = qint64(writeAt);
        ::sync_file_range(fd, flushStarted, flushedTo - flushStarted, SYNC_FILE_RANGE_WRITE);
    }

    // Begin, rollback and remove all end here. Writing goes straight into this file, so what it
    // held is gone once libzip begins to write, and a rollback leaves it empty rather than as it
    // was.
    zip_int64_t empty()
    {
        if (::ftruncate(fd, 0) != 0)
            return failWith(error, ZIP_ER_WRITE, errno);
        size = writeAt = 0;
        flushStarted = flushedTo = 0;
        return 0;
    }

    zip_int64_t command(void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        case ZIP_SOURCE_OPEN: {
            struct stat file;
            if (::fstat(fd, &file) != 0)
                return failWith(error, ZIP_ER_OPEN, errno);
            // Taken afresh at each open, since read and seek go by this size and not by the
            // file's.
            size = zip_uint64_t(file.st_size);
            readAt = 0;
            return 0;
        }
        case ZIP_SOURCE_READ:
            return read(data, length);
        // Nothing to give up: the descriptor is the caller's, and this state belongs to
        // ZipFileSource.
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_STAT:
            return stat(data, length);
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t target = seekTarget(data, length, readAt, size, error);
            if (target >= 0)
                readAt = zip_uint64_t(target);
            // libzip wants 0 for a seek that worked; it asks for the position itself with
            // ZIP_SOURCE_TELL.
            return target < 0 ? -1 : 0;
        }
        case ZIP_SOURCE_TELL:
            return zip_int64_t(readAt);
        case ZIP_SOURCE_BEGIN_WRITE:
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_REMOVE:
            return empty();
        case ZIP_SOURCE_WRITE:
            return write(data, length);
        case ZIP_SOURCE_SEEK_WRITE: {
            const zip_int64_t target = seekTarget(data, length, writeAt, size, error);
            if (target >= 0)
                writeAt = zip_uint64_t(target);
            return target < 0 ? -1 : 0;
        }
        case ZIP_SOURCE_TELL_WRITE:
            return zip_int64_t(writeAt);
        case ZIP_SOURCE_COMMIT_WRITE:
            // Success is reported only once the system has confirmed that the data is on the disk.
            return ::fsync(fd) == 0 ? 0 : failWith(error, ZIP_ER_WRITE, errno);
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error, data, length);
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_WRITABLE;
        default:
            return failWith(error, ZIP_ER_OPNOTSUPP);
        }
    }
};

// One member as libzip reads it: its file is open only between libzip's
// open and close of the member.
struct ZipMemberSources::Member {
    // The pointers are borrowed: folder, member, stop and refusal must live as long as libzip may
    // read this source. All members of one ZipMemberSources share the same refusal.
    const DataFolder *folder;
    const BackupMember *member;
    qsizetype index;
    const std::atomic<bool> *stop;
    MemberRefusal *refusal;
    int fd = -1;
    qint64 read = 0;
    zip_error_t error;

    Member(const DataFolder &f, const BackupMember &m, qsizetype i, const std::atomic<bool> &s, MemberRefusal &r)
        : folder(&f), member(&m), index(i), stop(&s), refusal(&r)
    {
        zip_error_init(&error);
    }
    ~Member()
    {
        close();
        zip_error_fini(&error);
    }
    Member(const Member &) = delete;
    Member &operator=(const Member &) = delete;

    // May be called again without harm, as fd is set to -1; refuse, libzip's close and free, and
    // the destructor all come through here.
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    // Notes which member failed and why, in more detail than a libzip error can carry, and then
    // makes the read fail. The caller finds it in the shared refusal.
    zip_int64_t refuse(LeftOutFile file, int systemError)
    {
        close();
        file.name = member->name;
        *refusal = {index, file};
        return failWith(error, ZIP_ER_READ, systemError);
    }

    // Leaves refusal alone, as a stop is not the member's doing; zipFailure turns the code into
    // ECANCELED.
    zip_int64_t cancelled() { return failWith(error, ZIP_ER_CANCELLED); }

    zip_int64_t open()
    {
        if (stop->load(std::memory_order_relaxed))
            return cancelled();
        fd = openBackupMember(*folder, *member);
        if (fd < 0) {
            // Saved at once, before other calls can change errno.
            const int e = errno;
            LeftOutFile file;
            // ELOOP means a change only for a member that was not listed as reached through a
            // link; otherwise it counts as unreadable.
            file.reason = e == kLinkOutOfFolder      ? LeftOutReason::LinkOutOfFolder
                : e == ELOOP && !member->throughLink ? LeftOutReason::ChangedToLink
                                                     : LeftOutReason::Unreadable;
            file.error = e;
            return refuse(file, e);
        }
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            LeftOutFile file;
            file.error = errno;
            return refuse(file, file.error);
        }
        if (!S_ISREG(st.st_mode)) {
            LeftOutFile file;
            file.reason = LeftOutReason::NotAFile;
            file.kind = st.st_mode & S_IFMT;
            return refuse(file, EINVAL);
        }
        // Each open counts from zero, so a member opened again is not measured against the bytes
        // of its first reading.
        read = 0;
        return 0;
    }

    zip_int64_t readInto(void *data, zip_uint64_t length)
    {
        if (stop->load(std::memory_order_relaxed))
            return cancelled();
        long n;
        do
            n = readSome(fd, data, (unsigned long)length);
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            LeftOutFile file;
            file.error = errno;
            return refuse(file, file.error);
        }
        read += n;
        // Counts the bytes that really come, since the file may have grown after its size was
        // noted. Exactly the limit is still accepted.
        if (read > kMaxBackupMemberBytes) {
            LeftOutFile file;
            file.reason = LeftOutReason::TooLarge;
            file.size = read;
            return refuse(file, EFBIG);
        }
        return n;
    }

    zip_int64_t stat(void *data, zip_uint64_t length)
    {
        auto *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error);
        if (!st)
            return -1;
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
        // Size and time are those noted in the BackupMember, so this can be answered while the
        // file is closed.
        st->size = zip_uint64_t(member->size);
        st->mtime = time_t(member->modified);
        st->comp_method = ZIP_CM_STORE; // what the source gives: the file's bytes
        st->encryption_method = ZIP_EM_NONE;
        return sizeof(zip_stat_t);
    }

    zip_int64_t command(void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            return open();
        case ZIP_SOURCE_READ:
            return readInto(data, length);
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            close();
            return 0;
        case ZIP_SOURCE_STAT:
            return stat(data, length);
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error, data, length);
        case ZIP_SOURCE_SUPPORTS:
            // Readable without seeking: the member is read from front to back.
            return ZIP_SOURCE_SUPPORTS_READABLE;
        default:
            return failWith(error, ZIP_ER_OPNOTSUPP);
        }
    }
};

namespace {

// The plain function libzip calls back. State must be the type whose pointer was given when the
// source was created, as the cast cannot check it.
template <typename State>
zip_int64_t command(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    return static_cast<State *>(state)->command(data, length, command);
}

} // namespace

Result zipFailure(const QString &shown, const zip_error_t *error)
{
    // Asked first, so that a stop is reported as a stop and not as a failure of the archive.
    if (zip_error_code_zip(error) == ZIP_ER_CANCELLED)
        return systemFailure(shown, ECANCELED);
    // The second number is an errno only for errors of type ZIP_ET_SYS; for others it may be a
    // zlib code, which must not be shown as a system error.
    if (const int system = zip_error_code_system(error); system != 0 && zip_error_system_type(error) == ZIP_ET_SYS)
        return systemFailure(shown, system);
    zip_error_t copy;
    // A copy with the libzip code alone, so the text is libzip's general one for that code.
    zip_error_init_with_code(&copy, zip_error_code_zip(error));
    const QString text = QString::fromUtf8(zip_error_strerror(&copy));
    zip_error_fini(&copy);
    return failure(QStringLiteral("%1: %2").arg(shown, text));
}

zip_t *openZipArchive(ZipFileSource &file, const QString &shown, int flags, Result &failed)
{
    // Comes before the first libzip call here, as none can be made when the library did not load.
    if (const QString problem = zipLibraryProblem(); !problem.isEmpty()) {
        failed = failure(QStringLiteral("%1: ZIP のライブラリを読み込めません（%2）").arg(shown, problem));
        return nullptr;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_t *archive = nullptr;
    if (zip_source_t *source = file.create(&error)) {
        archive = zip_open_from_source(source, flags, &error);
        // An archive that opened owns its source; when opening fails the source is still ours to
        // free.
        if (!archive)
            zip_source_free(source);
    }
    if (!archive)
        failed = zipFailure(shown, &error);
    zip_error_fini(&error);
    return archive;
}

ZipFileSource::ZipFileSource(int fd) : m_file(std::make_unique<File>(fd)) {}

ZipFileSource::~ZipFileSource() = default;

zip_source_t *ZipFileSource::create(zip_error_t *error)
{
    // The source points into m_file, so this object must outlive the archive opened from it.
    return zip_source_function_create(command<File>, m_file.get(), error);
}

ZipMemberSources::ZipMemberSources(const DataFolder &folder, const std::atomic<bool> &stop, MemberRefusal &refusal)
    : m_folder(folder), m_stop(stop), m_refusal(refusal)
{}

ZipMemberSources::~ZipMemberSources() = default;

zip_source_t *ZipMemberSources::create(zip_t *archive, const BackupMember &member, qsizetype index)
{
    // libzip keeps the Member's address and reads through it later, when the archive is written.
    // Holding it by unique_ptr keeps that address the same while m_members grows, so this object
    // must stay until the archive is closed or discarded.
    m_members.push_back(std::make_unique<Member>(m_folder, member, index, m_stop, m_refusal));
    return zip_source_function(archive, command<Member>, m_members.back().get());
}

} // namespace quilmo
