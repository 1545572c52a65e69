// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Other versions of a day's files that sync tools leave beside them when two
// computers changed the same day: Syncthing's
// "19986d5.sync-conflict-20240605-101010-ABCDEFG.dia", Nextcloud's (and
// ownCloud's) "19986d5 (conflicted copy 2024-06-05 101010).dia" and
// Dropbox's "19986d5 (NAME's conflicted copy 2024-06-05).dia". The program
// shows them and searches them; it never removes, renames or writes them.
#include "store/diary/DataFolder.h"
#include "store/diary/DayFiles.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace quilmo {

// What a conflict copy shows, read-only: a journal's title line and text, or
// a health record's fields after their captions, with the editors' line
// breaks. The first form reads the copy of the folder, within its kind's
// bound, and says so when it could not be read whole.
QString otherVersionText(const DataFolder &folder, const QString &name);
QString otherVersionText(const QString &name, const QByteArray &bytes);

// The conflict copies of the folder's day files, by the day file's name, in
// name order; one listing of the folder. Only regular files count.
// A link out of the folder is not one.
QHash<QString, QStringList> conflictCopies(const DataFolder &folder);

} // namespace quilmo
