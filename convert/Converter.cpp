/*
 * Rewrites version 6 journals and the user file in place, keeping a copy of each original.
 * Building a run fixes the folder path and the file lists; each convert call then hands one file
 * and a byte-level conversion function to the same sequence: read whole, check the mode, back up,
 * replace, and rename if needed. A failed step ends the sequence before later ones touch the file
 * and adds a line to the failure list. The backup folder is made at the first backup and shared by
 * the rest of the run.
 */
#include "Converter.h"

#include "AtomicFile.h"
#include "TextFile.h"
#include "UserFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quilmo {
namespace {

// Reads a regular file whole. Opened without blocking, so a FIFO that
// appeared under a listed name cannot hang the run.
bool readWholeFile(const QString &path, QByteArray &bytes, QString &why)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A FIFO or folder opens without an error, so errno says nothing about it and EINVAL
        // supplies the text.
        why = QString::fromLocal8Bit(strerror(fd < 0 ? errno : EINVAL));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    bytes.resize(qsizetype(st.st_size));
    qsizetype got = 0;
    // The size from fstat is only a first guess; the end is a read that returns 0. A full buffer
    // must grow first, since a read of zero bytes would also return 0: a 100-byte file is read,
    // the buffer grows to 65636, and the next read finds the end.
    for (;;) {
        if (got == bytes.size())
            bytes.resize(got + 65536); // the file grew since fstat
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = QString::fromLocal8Bit(strerror(errno));
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    // Drops the unused tail, which would otherwise reach the backup and the converted file.
    bytes.truncate(got);
    return true;
}

bool fsyncPath(const QByteArray &path, int flags)
{
    const int fd = ::open(path.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

QByteArray firstField(const QByteArray &bytes)
{
    TextReader reader(bytes, TextReader::FromMemory{});
    QByteArray field;
    reader.readFieldBytes(field);
    return field;
}

QByteArray convertedJournal(const QByteArray &bytes)
{
    return firstField(bytes) + "\r\n";
}

QByteArray convertedUserFile(const QByteArray &bytes)
{
    const QByteArray field = firstField(bytes);
    const qsizetype cr = field.indexOf('\r');
    // A field "A\rB" gives the header line and then "A"; a field without a CR is kept whole.
    return QByteArray(kUserHeader) + "\r\n" + (cr < 0 ? field : field.left(cr)) + "\r\n";
}

QString folderWithSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

QString findUserFile(const QString &folder)
{
    const QStringList names = ListDir(folderWithSlash(folder) + QLatin1String(kUserFileName));
    if (names.contains(QLatin1String(kUserFileName)))
        return QString::fromLatin1(kUserFileName);
    // Without an exact match the first name listed is used; value(0) gives empty text for an empty
    // list.
    return names.value(0);
}

bool needsConversion(const QString &folder)
{
    const QString name = findUserFile(folder);
    if (name.isEmpty())
        return false;
    TextReader file(folderWithSlash(folder) + name);
    QString first;
    file.ReadLine(first);
    // A user file whose first line is empty does not count as older.
    return !first.isEmpty() && first != QLatin1String(kUserHeader);
}

// The folder path must be initialised first, because both listings are built from it; members are
// initialised in the order of their declaration.
ConversionRun::ConversionRun(const QString &folder)
    : m_folder(folderWithSlash(folder)),
      m_journals(ListDir(m_folder + QStringLiteral("*.dia"))),
      m_userFile(findUserFile(m_folder))
{
}

bool ConversionRun::backUp(const QString &name, const QByteArray &bytes)
{
    if (m_backup.isEmpty()) {
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString candidate = m_folder + QStringLiteral("ver6-backup-") + stamp;
        // mkdir also fails on a name taken since the check, so the loop moves on to the suffixes
        // -2 up to -100 and then gives up, leaving m_backup empty for the next file to try again.
        for (int n = 2; QFileInfo::exists(candidate) || !QDir().mkdir(candidate); ++n) {
            if (n > 100)
                return false;
            candidate = m_folder + QStringLiteral("ver6-backup-%1-%2").arg(stamp).arg(n);
        }
        m_backup = candidate;
    }
    // The copy is on disk, and listed in its folder, before the original is
    // replaced: a crash in between never leaves a file without its copy.
    const QString copy = m_backup + u'/' + name;
    QFile file(copy);
    // flush hands Qt's buffer to the system before fsync, which can only sync what the system
    // already has.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size()
        || !file.flush() || fsync(file.handle()) != 0) {
        file.close();
        QFile::remove(copy);
        return false;
    }
    file.close();
    return fsyncPath(QFile::encodeName(m_backup), O_RDONLY | O_DIRECTORY);
}

bool ConversionRun::rewrite(const QString &name, const QString &canonicalName,
                            QByteArray (*convert)(const QByteArray &))
{
    const QString path = m_folder + name;
    QByteArray bytes;
    QString why;
    if (!readWholeFile(path, bytes, why)) {
        m_failures << name + QStringLiteral(": ") + why;
        return false;
    }
    struct stat st;
    // Replacing a file by rename needs write permission on the folder, not on the file, so the
    // mode is checked here: 0444 is refused, 0644 goes on.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & 0222) == 0) {
        m_failures << name + QStringLiteral(": read-only");
        return false;
    }
    if (!backUp(name, bytes)) {
        m_failures << name + QStringLiteral(": no backup copy could be made");
        return false;
    }
    const SaveResult saved = replaceFile(path, convert(bytes));
    if (!saved.ok()) {
        m_failures << name + QStringLiteral(": ") + saved.systemText;
        return false;
    }
    // The converted file takes the name the rest of the program opens, unless
    // a file of exactly that name is already there.
    if (name != canonicalName && !QFileInfo::exists(m_folder + canonicalName))
        ::rename(QFile::encodeName(path).constData(), QFile::encodeName(m_folder + canonicalName).constData());
    // The content is converted by now, so this is true even if the file keeps its old name.
    return true;
}

bool ConversionRun::convertJournal(const QString &name)
{
    // "19986D5.DIA" is converted under that name and then becomes "19986d5.dia".
    return rewrite(name, name.toLower(), &convertedJournal);
}

bool ConversionRun::convertUserFile()
{
    // A folder without a user file gives false and adds no failure.
    if (m_userFile.isEmpty())
        return false;
    return rewrite(m_userFile, QString::fromLatin1(kUserFileName), &convertedUserFile);
}

} // namespace quilmo
