// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/diary/UserSettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace quilmo {

// Opens the program's settings in the user's scope and derives the 40-digit hex key that stands
// for one data folder's path.
QSettings userSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("quilmo"), QStringLiteral("quilmo"));
}

QString folderKey(const DataFolder &folder)
{
    return QString::fromLatin1(QCryptographicHash::hash(folder.nativePath(), QCryptographicHash::Sha1).toHex());
}

} // namespace quilmo
