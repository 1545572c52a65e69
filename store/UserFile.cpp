#include "UserFile.h"

#include "TextFile.h"

namespace quilmo {

UserFileContent readUserFile(const QString &path)
{
    UserFileContent content;
    TextReader file(path);
    QString first;
    if (!file.ReadLine(first) || first.isEmpty())
        return content;
    if (first != QLatin1String(kUserHeader)) {
        content.kind = UserFileContent::Kind::Older;
        return content;
    }
    content.kind = UserFileContent::Kind::Current;
    for (int i = 0; i < 6; ++i)
        file.ReadLine(content.fields[i]);
    QString line;
    bool firstLine = true;
    while (!file.AtEnd() && file.ReadLine(line)) {
        if (!firstLine)
            content.fields[6] += QStringLiteral("\r\n");
        content.fields[6] += line;
        firstLine = false;
    }
    return content;
}

QString readUserName(const QString &path)
{
    TextReader file(path);
    QString first, name;
    if (!file.ReadLine(first) || !file.ReadLine(name))
        return {};
    return name;
}

SaveResult writeUserFile(const UserProfile &fields, const QString &path)
{
    TextWriter file;
    file.WriteLine(QString::fromLatin1(kUserHeader));
    for (const QString &field : fields)
        file.WriteLine(field);
    return file.commit(path);
}

} // namespace quilmo
