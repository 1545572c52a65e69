/*
 * Joins file names to one absolute folder path fixed at construction, and takes that same prefix
 * off again for messages.
 */
#include "store/DataFolder.h"

#include "store/Health.h"
#include "store/Journal.h"
#include "store/UserFile.h"

#include <QDir>

namespace quilmo {

DataFolder::DataFolder(const QString &path) : m_path(QDir::cleanPath(QDir(path).absolutePath())) {}

QString DataFolder::file(const QString &name) const
{
    // After cleanPath only the root still ends in a slash, so "/" gives "/User.usr" and not
    // "//User.usr".
    return m_path.endsWith(u'/') ? m_path + name : m_path + u'/' + name;
}

QString DataFolder::journalFile(const Day &day) const
{
    return file(journalFileName(fileStem(day.year, day.month, day.day)));
}

QString DataFolder::healthFile(const Day &day) const
{
    return file(healthFileName(fileStem(day.year, day.month, day.day)));
}

Result DataFolder::named(Result result) const
{
    // file() of an empty name is the folder with its slash, so "/a/bc" is not taken for a file of
    // "/a/b".
    const QString prefix = file(QString());
    if (result.path.startsWith(prefix) && result.path.size() > prefix.size())
        result.path.remove(0, prefix.size());
    return result;
}

QString DataFolder::userFile() const { return file(QString::fromLatin1(kUserFileName)); }

} // namespace quilmo
