#include "Journal.h"

#include "AtomicFile.h"
#include "DateKey.h"
#include "TextFile.h"

#include <cerrno>

namespace quilmo {

QString journalFileName(const QString &stem)
{
    return stem + QStringLiteral(".dia");
}

QString titleLoadFromStem(const QString &stem)
{
    TextReader file(journalFileName(stem));
    QString title;
    file.ReadLine(title);
    return title;
}

QString TitleLoad(const QString &key)
{
    const auto stem = fileStem(key);
    return stem ? titleLoadFromStem(*stem) : QString();
}

QString DocLoad(const QString &key)
{
    const auto stem = fileStem(key);
    if (!stem)
        return {};
    TextReader file(journalFileName(*stem));
    QString line;
    if (!file.ReadLine(line)) // the title
        return {};
    QString text;
    if (!file.ReadLine(text))
        return {};
    while (!file.AtEnd()) {
        if (!file.ReadLine(line))
            break;
        text += QStringLiteral("\r\n");
        text += line;
    }
    return text;
}

SaveResult DocSave(const QString &text, const QString &title, const QString &key)
{
    const auto stem = fileStem(key);
    if (!stem)
        return systemFailure(key, EINVAL); // the key names no day
    TextWriter file;
    file.WriteLine(title);
    file.WriteLine(text);
    return file.commit(journalFileName(*stem));
}

} // namespace quilmo
