// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/diary/DayFiles.h"

#include "store/calendar/DateKey.h"
#include "store/diary/FolderFile.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace quilmo {

// Tells from a name alone whether it is one of the diary's data files, which day and kind it
// stands for and whether it is another version of a day's file, then lists a folder's day files in
// a fixed order. listDayFiles hands the entry names to dayFileNamed, which maps a marked copy back
// through conflictCopyOriginal to the day's own file name and takes the day from that name's stem.
// An entry's type is looked at only once its name has passed. restoredCopyName builds the names
// that the last pattern of conflictCopyOriginal reads back, so the two must change together.
bool isDataFileName(QByteArrayView name)
{
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (name.compare("User.usr", Qt::CaseInsensitive) == 0)
        return true;
    // "YMdD.dia" or "YMdD.hlt", in any letter case (a Windows copy's
    // "19986D5.DIA" is rewritten under its own name).
    if (name.size() < 8)
        return false;
    // The shortest day name is eight bytes, such as "19d5.dia", so after the size check the four
    // bytes of the extension and a stem of four or more are there to take.
    const QByteArrayView extension = name.last(4);
    if (extension.compare(".dia", Qt::CaseInsensitive) != 0 && extension.compare(".hlt", Qt::CaseInsensitive) != 0)
        return false;
    const QByteArrayView stem = name.first(name.size() - 4);
    qsizetype i = 0;
    while (i < stem.size() && isDigit(stem.at(i)))
        ++i;
    // Year and month run together without a separator, so two digits are the least that can hold
    // both. For "19986d5" i stops at 5, on the "d", and dayDigits is 7 - 5 - 1 = 1. Whether the
    // digits make a real day is not checked.
    if (i < 2 || i >= stem.size() || (stem.at(i) != 'd' && stem.at(i) != 'D'))
        return false;
    const qsizetype dayDigits = stem.size() - i - 1;
    if (dayDigits < 1 || dayDigits > 2)
        return false;
    for (++i; i < stem.size(); ++i) {
        if (!isDigit(stem.at(i)))
            return false;
    }
    return true;
}

namespace {

// The mark of a restore's copy: "バックアップ".
constexpr char16_t kRestoredMark[] = u"\u30D0\u30C3\u30AF\u30A2\u30C3\u30D7";
// The same mark as kRestoredMark in UTF-8. If the two differed, mayBeOtherVersion would turn away
// copies that conflictCopyOriginal can read.
constexpr char kRestoredMarkUtf8[] = "\xE3\x83\x90\xE3\x83\x83\xE3\x82\xAF\xE3\x82\xA2\xE3\x83\x83\xE3\x83\x97";

} // namespace

bool mayBeOtherVersion(QByteArrayView name)
{
    return name.contains(QByteArrayView("conflict")) || name.contains(QByteArrayView(kRestoredMarkUtf8));
}

QString restoredCopyName(const QString &dayFileName, const QDateTime &when, int number)
{
    const qsizetype dot = dayFileName.lastIndexOf(u'.');
    const QString stem = dot < 0 ? dayFileName : dayFileName.left(dot);
    const QString extension = dot < 0 ? QString() : dayFileName.mid(dot);
    QString mark = QString::fromUtf16(kRestoredMark) + u' ' + when.toString(QStringLiteral("yyyy-MM-dd HHmmss"));
    // The first copy carries no number, and the pattern that reads these names back takes (2) and
    // up but not (1).
    if (number > 1)
        mark += QStringLiteral(" (%1)").arg(number);
    return stem + QStringLiteral(" (") + mark + u')' + extension;
}

QString conflictCopyOriginal(const QString &name)
{
    if (!name.contains(QLatin1String("conflict")) && !name.contains(QString::fromUtf16(kRestoredMark)))
        return {};
    // The four namings; the day's own stem and extension stand around the mark.
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("^(.+)\\.sync-conflict-\\d{8}-\\d{6}-[A-Za-z0-9]+(\\.[A-Za-z]{3})$")),
        QRegularExpression(QStringLiteral("^(.+) \\(conflicted copy \\d{4}-\\d{2}-\\d{2} \\d{6}\\)(\\.[A-Za-z]{3})$")),
        QRegularExpression(QStringLiteral(
            "^(.+) \\(.+['\\x{2019}]s conflicted copy \\d{4}-\\d{2}-\\d{2}(?: \\(\\d+\\))?\\)(\\.[A-Za-z]{3})$")),
        QRegularExpression(
            QStringLiteral("^(.+) \\(") + QString::fromUtf16(kRestoredMark)
            + QStringLiteral(" \\d{4}-\\d{2}-\\d{2} \\d{6}(?: \\((?:[2-9]|[1-9]\\d+)\\))?\\)(\\.[A-Za-z]{3})$")),
    };
    for (const QRegularExpression &pattern : patterns) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        // "19986d5.sync-conflict-20240605-101010-ABCDEFG.dia" gives "19986d5" and ".dia", joined
        // to "19986d5.dia". The patterns take any three letters as the extension, so the test that
        // follows keeps out a copy of User.usr, and an extension in capitals too.
        QString original = match.captured(1) + match.captured(2);
        const bool dayFile = original.endsWith(QLatin1String(".dia")) || original.endsWith(QLatin1String(".hlt"));
        if (dayFile && isDataFileName(QFile::encodeName(original)))
            return original;
    }
    return {};
}

bool dayFileNamed(const QByteArray &entryName, const DayFileKinds &kinds, DayFile &file)
{
    const QString name = QFile::decodeName(entryName);
    // A conflict copy stands for the day of the file it copies.
    QString dayName = name;
    file.otherVersion = false;
    // A name that holds a mark but fits no pattern keeps its own text as dayName and is judged
    // below like an ordinary name.
    if (mayBeOtherVersion(entryName)) {
        const QString original = conflictCopyOriginal(name);
        if (!original.isEmpty()) {
            dayName = original;
            file.otherVersion = true;
        }
    }
    if (kinds.journals && dayName.endsWith(QLatin1String(".dia")))
        file.kind = DayFileKind::Journal;
    else if (kinds.health && dayName.endsWith(QLatin1String(".hlt")))
        file.kind = DayFileKind::Health;
    else
        return false;
    // A stem two days share is listed under the day that owns it.
    const std::optional<Day> day = dayOfStem(QStringView(dayName).chopped(4));
    // file may already be partly filled in here, so its contents count only when the result is
    // true.
    if (!day)
        return false;
    file.year = day->year;
    file.month = day->month;
    file.day = day->day;
    // The copy's own name is kept, not the name of the file it copies, since this is the name by
    // which it can be opened.
    file.name = name;
    file.encodedName = entryName;
    return true;
}

bool dayFileBefore(const DayFile &a, const DayFile &b)
{
    if (a.year != b.year)
        return a.year > b.year;
    if (a.month != b.month)
        return a.month > b.month;
    if (a.day != b.day)
        return a.day > b.day;
    if (a.kind != b.kind)
        return a.kind == DayFileKind::Journal;
    // Only the flag tells a day's own file from its copies at this point; the name then settles
    // the order among several copies, so that a listing does not depend on the order of the
    // directory.
    if (a.otherVersion != b.otherVersion)
        return !a.otherVersion;
    return a.name < b.name;
}

QList<DayFile> listDayFiles(const DataFolder &folder, const DayFileKinds &kinds, bool *readable,
                            QStringList *outsideLinks)
{
    QList<DayFile> files;
    const bool listed = forEachEntry(folder.fd(), [&](const FolderEntry &entry) {
        DayFile file;
        if (!dayFileNamed(QByteArray(entry.name), kinds, file))
            return;
        // Regular files only; the directory entry says so without a stat,
        // except for a link or where the file system does not tell.
        if (entry.type != DT_REG) {
            struct stat st;
            if (entry.type != DT_LNK && entry.type != DT_UNKNOWN)
                return;
            // Flags of 0 follow a link, so a link counts by what it points to, and one that points
            // nowhere fails here and is left out.
            if (fstatat(entry.folderFd, entry.name, &st, 0) != 0 || !S_ISREG(st.st_mode))
                return;
            // A link out of the folder is never read: left out, and told.
            if (leadsOutOfFolder(entry.folderFd, entry.name)) {
                // The link is left out whether or not the caller asked to be told of it.
                if (outsideLinks)
                    outsideLinks->append(file.name);
                return;
            }
        }
        files.append(std::move(file));
    });
    if (readable)
        *readable = listed;
    std::sort(files.begin(), files.end(), dayFileBefore);
    if (outsideLinks)
        outsideLinks->sort();
    return files;
}

} // namespace quilmo
