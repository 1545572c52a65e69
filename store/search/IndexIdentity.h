// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file's identity as the search index records it (inode, size,
// modification and change time; no device, for it names files of one
// folder), looked up in the folder, many files at once; and whether the
// system would tell of changes made to a folder elsewhere.
#include "store/search/InPieces.h"
#include "store/diary/StoredFile.h"

#include <QByteArray>

#include <algorithm>
#include <optional>

struct stat;

namespace quilmo {

// A file changed this close to when it was looked at may change again within
// the same tick of the file system's clock without its times showing it: its
// identity is not trusted the next time every file is compared.
constexpr qint64 kRacyNs = qint64(2) * 1000 * 1000 * 1000;

// The time now, in ns, as file times are given.
qint64 nowNs();

// A regular file's identity as the index records it; none for anything else.
std::optional<FileIdentity> recordedIdentity(const struct stat &st);
// The identity of a regular file of the folder open at dir; none when there
// is no regular file of that name. linked, when given, tells whether the
// file has more than one name.
std::optional<FileIdentity> identityAt(int dir, const QByteArray &name, bool *linked = nullptr);

// Whether the folder open at dir is on a file system whose changes made
// elsewhere the system would not tell (setRemoteFolderCheckForTesting).
bool remoteFolder(int dir);
// The identity of the folder open at dir (st, looked up at since) as the
// index records it; none for a folder whose changes the system would not
// tell, or one changed so shortly before that a change within the same tick
// of the file system's clock would not show in its times.
std::optional<FileIdentity> folderIdentityOf(int dir, const struct stat &st, qint64 since);

// Files looked up by one thread at a time, and the fewest worth a thread.
constexpr qsizetype kLookupsPerPiece = 256;
constexpr qsizetype kLookupsPerThread = 1024;

// Runs work(from, to) over [0, count) in pieces on several threads at once
// (inPieces). Comparing every file of a folder of fifty years is mostly one
// system call per file, which waits for nothing but a processor.
template <typename Work>
void inParts(qsizetype count, Work &&work)
{
    inPieces((count + kLookupsPerPiece - 1) / kLookupsPerPiece, threadsForPieces(count / kLookupsPerThread),
             [&](qsizetype piece) { work(piece * kLookupsPerPiece, std::min((piece + 1) * kLookupsPerPiece, count)); },
             [] {});
}

} // namespace quilmo
