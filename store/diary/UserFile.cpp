// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/diary/UserFile.h"

#include "store/diary/RecordFile.h"
#include "store/diary/Cp932.h"
#include "store/diary/TextFile.h"

namespace quilmo {

// Reads and writes the user file as a list of values: the header, then the profile fields, so
// value 0 is the header and value i + 1 is field i. Reading sorts the file by its first line, and
// the fields are filled only under the exact header. The StoredFile that a read hands out can go
// back into writeUserFile, which passes it on to commit.
UserFileContent readUserFile(const DataFolder &folder, StoredFile *stored)
{
    UserFileContent content;
    StoredFile file = readStoredFile(folder, QString::fromLatin1(kUserFileName), kRecordBound);
    const QStringList values = recordValues(file.bytes, kUserFields + 1);
    // Moved only after recordValues has taken the values from file.bytes, which the move may
    // empty.
    if (stored)
        *stored = std::move(file);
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

QString readUserName(const DataFolder &folder)
{
    // Read within the bound of a record file: a huge file gives the name from
    // its beginning and never exhausts memory.
    const StoredFile stored = readStoredFile(folder, QString::fromLatin1(kUserFileName), kRecordBound);
    TextReader file(stored.bytes, TextReader::FromMemory{});
    QByteArray first, name;
    if (!file.readLineBytes(first) || !file.readLineBytes(name))
        return {};
    return decodeCp932(name);
}

Result writeUserFile(const UserProfile &fields, const DataFolder &folder, StoredFile *stored, bool overwrite)
{
    TextWriter file;
    file.WriteLine(QString::fromLatin1(kUserHeader));
    for (const QString &field : fields)
        file.WriteLine(field);
    return file.commit(folder, QString::fromLatin1(kUserFileName), stored, overwrite);
}

} // namespace quilmo
