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
// them). Returns every picture that is not brought in, with why. The data
// folder keeps no pictures of a day yet, so for now every picture is
// returned, left in the archive, and named in the report.
QList<ImportProblem> importPicturesOfTheDay(const DataFolder &folder, const QString &archivePath,
                                            const QList<ImportPicture> &pictures, bool write);

} // namespace quilmo
