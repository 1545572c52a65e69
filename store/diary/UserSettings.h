// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user's own settings of the program (~/.config/quilmo/quilmo.conf), and
// the key that names a data folder there and in the cache folder.
#include "store/diary/DataFolder.h"

#include <QSettings>
#include <QString>

namespace quilmo {

QSettings userSettings();
// The hex SHA-1 of the folder's absolute path: a path holds characters a
// settings key or a file name cannot.
QString folderKey(const DataFolder &folder);

} // namespace quilmo
