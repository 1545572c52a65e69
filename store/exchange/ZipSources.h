// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two kinds of libzip source a backup uses. The archive is a file the
// backup holds open, read and written at positions of its own; a member is
// its file in the data folder, opened only while libzip reads it (never all
// at once: a diary may hold tens of thousands of files), as it was listed
// (openBackupMember), so no link out of the folder is ever followed. Both
// look at the stop flag at every step, so that a stop ends the work within
// moments, however large the member.
#include "store/exchange/BackupMembers.h"
#include "store/diary/Result.h"

#include <atomic>
#include <memory>
#include <vector>
#include <zip.h>

namespace quilmo {

class ZipFileSource;

// The failure of a libzip call, with the system's errno when it has one
// (ECANCELED for a stop); shown names the archive.
Result zipFailure(const QString &shown, const zip_error_t *error);
// Opens the archive in the file through its source with libzip's flags; on
// failure nothing, and failed says why (also when libzip cannot be loaded).
zip_t *openZipArchive(ZipFileSource &file, const QString &shown, int flags, Result &failed);

// The archive file open at fd for reading (and writing, for a new archive).
// What is written is sent to the disk in windows as it goes, so that the
// flush at the end, which cannot be stopped, has little left to do, even on
// a slow USB stick.
class ZipFileSource {
public:
    explicit ZipFileSource(int fd);
    ~ZipFileSource();
    ZipFileSource(const ZipFileSource &) = delete;
    ZipFileSource &operator=(const ZipFileSource &) = delete;
    // A source over the file; libzip frees it, and this outlives it.
    zip_source_t *create(zip_error_t *error);

    struct File;

private:
    std::unique_ptr<File> m_file;
};

// A member that could not be read as it was listed: which, and why.
struct MemberRefusal {
    qsizetype index = -1;
    LeftOutFile file;
};

// The members of one archive. A member that cannot be read as it was listed
// (gone, swapped for a link, no regular file now, unreadable, grown past the
// bound) fails libzip's read of it and is told in refusal.
class ZipMemberSources {
public:
    ZipMemberSources(const DataFolder &folder, const std::atomic<bool> &stop, MemberRefusal &refusal);
    ~ZipMemberSources();
    ZipMemberSources(const ZipMemberSources &) = delete;
    ZipMemberSources &operator=(const ZipMemberSources &) = delete;
    // A source of the archive for the member, the index-th of the archive;
    // libzip frees it, and this outlives it.
    zip_source_t *create(zip_t *archive, const BackupMember &member, qsizetype index);

    struct Member;

private:
    const DataFolder &m_folder;
    const std::atomic<bool> &m_stop;
    MemberRefusal &m_refusal;
    std::vector<std::unique_ptr<Member>> m_members;
};

} // namespace quilmo
