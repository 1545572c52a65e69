// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/diary/Health.h"

#include "store/diary/RecordFile.h"
#include "store/diary/AtomicFile.h"
#include "store/calendar/DateKey.h"
#include "store/diary/Journal.h"
#include "store/diary/TextFile.h"

#include <cerrno>

namespace quilmo {

// Reads and writes a day's eight health fields as a record file in the data folder. Loading and
// saving both turn away an invalid day or one whose file name another day owns. The StoredFile
// that healthLoad fills goes back into HSave, so that commit can keep unchanged bytes and notice a
// changed file.
QString healthFileName(const QString &stem) { return stem + QStringLiteral(".hlt"); }

HealthRecord healthLoad(const DataFolder &folder, const Day &day, StoredFile *stored)
{
    HealthRecord fields;
    if (!isValidDay(day.year, day.month, day.day) || !ownsStem(day))
        return fields;
    StoredFile file = readStoredFile(folder, healthFileName(day), kRecordBound);
    const QStringList values = recordValues(file.bytes, kHealthFields);
    for (int i = 0; i < kHealthFields; ++i)
        fields[i] = values.at(i);
    // Moved only after the values are decoded, because the move may empty file.bytes.
    if (stored)
        *stored = std::move(file);
    return fields;
}

Result HSave(const HealthRecord &fields, const DataFolder &folder, const Day &day, StoredFile *stored, bool overwrite)
{
    if (!isValidDay(day.year, day.month, day.day))
        return invalidDay(dateKey(day.year, day.month, day.day));
    if (!ownsStem(day))
        return notTheDaysFile(folder, day, healthFileName(day));
    TextWriter file;
    for (const QString &field : fields)
        file.WriteLine(field);
    return file.commit(folder, healthFileName(day), stored, overwrite);
}

} // namespace quilmo
