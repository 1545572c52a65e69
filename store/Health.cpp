/*
 * Loads and saves one day's health record as a fixed array of text values. Both directions first
 * turn the date key into a file stem, and the StoredFile filled by healthLoad can be handed to
 * HSave, which passes it on to commit.
 */
#include "store/Health.h"

#include "store/AtomicFile.h"
#include "store/DateKey.h"
#include "store/TextFile.h"

#include <cerrno>

namespace quilmo {

QString healthFileName(const QString &stem) { return stem + QStringLiteral(".hlt"); }

HealthRecord healthLoad(const QString &key, StoredFile *stored)
{
    HealthRecord fields;
    const auto stem = fileStem(key);
    if (!stem)
        return fields;
    StoredFile file = readStoredFile(healthFileName(*stem), kRecordBound);
    const QStringList values = recordValues(file.bytes, kHealthFields);
    for (int i = 0; i < kHealthFields; ++i)
        fields[i] = values.at(i);
    // Moved only after recordValues has used its bytes, since file gives up its contents here.
    if (stored)
        *stored = std::move(file);
    return fields;
}

Result HSave(const HealthRecord &fields, const QString &key, StoredFile *stored, bool overwrite)
{
    const auto stem = fileStem(key);
    if (!stem)
        return invalidDay(key);
    TextWriter file;
    for (const QString &field : fields)
        file.WriteLine(field);
    return file.commit(healthFileName(*stem), stored, overwrite);
}

} // namespace quilmo
