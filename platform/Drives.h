// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Drives" on Linux: the mounted volumes, named by their mount points.
#include <QString>
#include <QStringList>

namespace quilmo {

// The mount points of the mounted volumes that hold files (pseudo file
// systems such as proc or sysfs left out), in mount order, "/" first.
QStringList mountedVolumes();
// The mount point of the volume holding path: the longest mount point that is
// a prefix of it.
QString volumeOf(const QString &path, const QStringList &volumes);

} // namespace quilmo
