#include "Health.h"

#include "AtomicFile.h"
#include "DateKey.h"
#include "TextFile.h"

#include <cerrno>

namespace quilmo {

QString healthFileName(const QString &stem)
{
    return stem + QStringLiteral(".hlt");
}

HealthRecord healthLoad(const QString &key)
{
    HealthRecord fields;
    const auto stem = fileStem(key);
    if (!stem)
        return fields;
    TextReader file(healthFileName(*stem));
    if (!file.isOpen())
        return fields;
    for (int i = 0; i < 7; ++i)
        file.ReadLine(fields[i]);
    file.ReadLine(fields[7]);
    QString line;
    while (!file.AtEnd() && file.ReadLine(line)) {
        fields[7] += QStringLiteral("\r\n");
        fields[7] += line;
    }
    return fields;
}

SaveResult HSave(const HealthRecord &fields, const QString &key)
{
    const auto stem = fileStem(key);
    if (!stem)
        return systemFailure(key, EINVAL); // the key names no day
    TextWriter file;
    for (const QString &field : fields)
        file.WriteLine(field);
    return file.commit(healthFileName(*stem));
}

} // namespace quilmo
