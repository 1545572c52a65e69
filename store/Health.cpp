#include "Health.h"

#include "DateKey.h"
#include "TextFile.h"

#include <cerrno>
#include <cstring>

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
    if (!stem) {
        SaveResult r;
        r.status = SaveResult::Status::SystemError;
        r.path = key;
        r.errorNumber = EINVAL;
        r.systemText = QString::fromLocal8Bit(strerror(EINVAL));
        return r;
    }
    TextWriter file;
    for (const QString &field : fields)
        file.WriteLine(field);
    return file.commit(healthFileName(*stem));
}

} // namespace quilmo
