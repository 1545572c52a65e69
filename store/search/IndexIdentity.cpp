// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/search/IndexIdentity.h"

#include "store/search/SearchIndex.h"

#include <ctime>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace quilmo {
namespace {

// A folder on another machine (or behind FUSE) whose changes made elsewhere
// the system would not tell: such a folder is compared file by file.
bool remoteFileSystem(int dir)
{
    struct statfs fs {};
    if (::fstatfs(dir, &fs) != 0)
        return true;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969: // NFS
    case 0x517B: // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x65735546: // FUSE
    case 0x01021997: // 9P
    case 0x00C36400: // Ceph
    case 0x73757245: // Coda
    case 0x5346414F: // AFS
        return true;
    default:
        return false;
    }
}

RemoteFolderCheck remoteFolderCheck = &remoteFileSystem;

} // namespace

void setRemoteFolderCheckForTesting(RemoteFolderCheck check) { remoteFolderCheck = check ? check : &remoteFileSystem; }

bool remoteFolder(int dir) { return remoteFolderCheck(dir); }

qint64 nowNs()
{
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000 * 1000 * 1000 + now.tv_nsec;
}

std::optional<FileIdentity> recordedIdentity(const struct stat &st)
{
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    FileIdentity identity = identityFrom(st);
    identity.device = 0;
    return identity;
}

std::optional<FileIdentity> identityAt(int dir, const QByteArray &name, bool *linked)
{
    struct stat st {};
    if (::fstatat(dir, name.constData(), &st, 0) != 0)
        return std::nullopt;
    if (linked)
        *linked = st.st_nlink > 1;
    return recordedIdentity(st);
}

std::optional<FileIdentity> folderIdentityOf(int dir, const struct stat &st, qint64 since)
{
    if (!S_ISDIR(st.st_mode) || remoteFolder(dir))
        return std::nullopt;
    FileIdentity identity = identityFrom(st);
    identity.device = 0;
    if (identity.changed >= since - kRacyNs)
        return std::nullopt;
    return identity;
}

} // namespace quilmo
