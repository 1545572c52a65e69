/*
 * Keeps a user record as text: a header line, then one line for each of the kUserFields fields,
 * read back in the order written.
 */
#include "store/UserFile.h"

#include "store/TextFile.h"

namespace quilmo {

UserFileContent readUserFile(const QString &path, StoredFile *stored)
{
    UserFileContent content;
    StoredFile file = readStoredFile(path);
    const QStringList values = recordValues(file.bytes, kUserFields + 1);
    if (stored)
        *stored = std::move(file);
    // With an empty first value the content keeps its default kind and fields, but the caller
    // already has the stored file.
    if (values.at(0).isEmpty())
        return content;
    if (values.at(0) != QLatin1String(kUserHeader)) {
        content.kind = UserFileContent::Kind::Older;
        return content;
    }
    content.kind = UserFileContent::Kind::Current;
    for (int i = 0; i < kUserFields; ++i)
        content.fields[i] = values.at(i + 1);
    return content;
}

QString readUserName(const QString &path)
{
    // The name is the line after the header, which is not compared here; if either line cannot be
    // read the result is a null string.
    TextReader file(path);
    QString first, name;
    if (!file.ReadLine(first) || !file.ReadLine(name))
        return {};
    return name;
}

Result writeUserFile(const UserProfile &fields, const QString &path, StoredFile *stored)
{
    TextWriter file;
    file.WriteLine(QString::fromLatin1(kUserHeader));
    for (const QString &field : fields)
        file.WriteLine(field);
    return file.commit(path, stored);
}

} // namespace quilmo
