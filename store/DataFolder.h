#pragma once
// The folder a diary lives in, as one value: every file name of a day's
// journal and health record and of the user file is made here, from a Day.
// The program makes it once at start from its working directory and hands
// it to everything that reads or writes the diary; nothing else looks at the
// working directory.
#include "store/DateKey.h"
#include "store/Result.h"

#include <QString>

namespace quilmo {

class DataFolder {
public:
    // The folder at path, made absolute (not resolved: a folder removed
    // since is still named as it was).
    explicit DataFolder(const QString &path);

    const QString &path() const { return m_path; }
    // A file of the folder by its name.
    QString file(const QString &name) const;
    // "<folder>/19986d5.dia" and "<folder>/19986d5.hlt" for 5 June 1998.
    QString journalFile(const Day &day) const;
    QString healthFile(const Day &day) const;
    // "<folder>/User.usr".
    QString userFile() const;
    // The result of an operation on a file of the folder, naming the file by
    // its name in the folder, as messages about the diary's own files do.
    Result named(Result result) const;

private:
    QString m_path;
};

} // namespace quilmo
