// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pictures an imported entry refers to (Day One's photos), brought in as
// the pictures of their day. Every picture goes through importPicturesOfTheDay.
#include "store/diary/DataFolder.h"
#include "store/import/ImportSource.h"

#include <QList>
#include <QString>

namespace quilmo {

// Brings the pictures, read from the archive at archivePath, in as the
// pictures of their days (write: false only tells what would become of
// them), each under its own file name in the day's folder of pictures. A
// picture the day holds already under that name with the same bytes (an
// import made before) is not added again. Returns every picture that is not
// brought in, with why: missing from the archive, unreadable, too large, not
// of a format the program shows, or not written.
QList<ImportProblem> importPicturesOfTheDay(const DataFolder &folder, const QString &archivePath,
                                            const QList<ImportPicture> &pictures, bool write);

} // namespace quilmo
