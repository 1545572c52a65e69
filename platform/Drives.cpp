// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Drives.h"

#include <QFile>
#include <QSet>

#include <mntent.h>

namespace quilmo {

// Picks the file-holding volumes out of the kernel's mount table for this process, and matches a
// path to one of them by its text alone. The list is a snapshot handed in by the caller, so a
// volume mounted later is missed until the table is read again.
QStringList mountedVolumes()
{
    static const QSet<QByteArray> pseudo = {"proc",     "sysfs",    "devpts",      "cgroup", "cgroup2",  "securityfs",
                                            "debugfs",  "tracefs",  "pstore",      "bpf",    "mqueue",   "hugetlbfs",
                                            "configfs", "fusectl",  "binfmt_misc", "autofs", "efivarfs", "rpc_pipefs",
                                            "nsfs",     "devtmpfs", "selinuxfs"};
    QStringList volumes{QStringLiteral("/")};
    FILE *table = setmntent("/proc/self/mounts", "r");
    if (!table)
        return volumes;
    while (struct mntent *entry = getmntent(table)) {
        const QString dir = QFile::decodeName(entry->mnt_dir);
        if (pseudo.contains(entry->mnt_type) || volumes.contains(dir))
            continue;
        // Some mounts here, such as a tmpfs on /dev/shm, have a type the set above does not name.
        if (dir.startsWith(QLatin1String("/proc")) || dir.startsWith(QLatin1String("/sys"))
            || dir.startsWith(QLatin1String("/dev")) || dir.startsWith(QLatin1String("/run")))
            continue;
        volumes.append(dir);
    }
    endmntent(table);
    return volumes;
}

QString volumeOf(const QString &path, const QStringList &volumes)
{
    QString best = QStringLiteral("/");
    for (const QString &volume : volumes) {
        // The added slash keeps /mnt/data2 out of /mnt/data. The root needs its own test, as "//"
        // would match no ordinary path.
        const bool inside = path == volume || volume == QLatin1String("/") || path.startsWith(volume + u'/');
        if (inside && volume.size() > best.size())
            best = volume;
    }
    return best;
}

} // namespace quilmo
