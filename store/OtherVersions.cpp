/*
 * Finds the conflict copies that sync tools leave beside a day's files and turns their contents
 * into readable text. conflictCopies scans the folder and groups the copies under the name of the
 * day file they belong to, which conflictCopyOriginal works out from the copy's name.
 * otherVersionText then shows a version by its own name, choosing the health or journal layout by
 * the extension.
 */
#include "store/OtherVersions.h"

#include "store/AtomicFile.h"
#include "store/FolderFile.h"
#include "store/Health.h"
#include "store/LineBreaks.h"
#include "store/StoredFile.h"

#include <QFile>
#include <QRegularExpression>

#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace quilmo {

QString conflictCopyOriginal(const QString &name)
{
    if (!name.contains(QLatin1String("conflict")))
        return {};
    // The three namings; the day's own stem and extension stand around the mark.
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("^(.+)\\.sync-conflict-\\d{8}-\\d{6}-[A-Za-z0-9]+(\\.[A-Za-z]{3})$")),
        QRegularExpression(QStringLiteral("^(.+) \\(conflicted copy \\d{4}-\\d{2}-\\d{2} \\d{6}\\)(\\.[A-Za-z]{3})$")),
        QRegularExpression(QStringLiteral(
            "^(.+) \\(.+['\\x{2019}]s conflicted copy \\d{4}-\\d{2}-\\d{2}(?: \\(\\d+\\))?\\)(\\.[A-Za-z]{3})$")),
    };
    for (const QRegularExpression &pattern : patterns) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        // The stem and the extension around the mark are joined:
        // "19986d5.sync-conflict-20240605-101500-ABC1234.dia" gives "19986d5.dia".
        QString original = match.captured(1) + match.captured(2);
        const bool dayFile = original.endsWith(QLatin1String(".dia")) || original.endsWith(QLatin1String(".hlt"));
        // The patterns accept any three-letter extension, so a copy of "User.usr" matches but is
        // turned down here.
        if (dayFile && isDataFileName(QFile::encodeName(original)))
            return original;
    }
    return {};
}

QString otherVersionText(const QString &name, const QByteArray &bytes)
{
    if (name.endsWith(QLatin1String(".hlt"))) {
        const QStringList values = recordValues(bytes, kHealthFields);
        QStringList lines;
        for (int i = 0; i < kHealthFields; ++i)
            lines << QString::fromUtf16(kHealthCaptions[i]) + QStringLiteral(": ") + crLfToEditor(values.at(i));
        return lines.join(u'\n');
    }
    // A journal: the title line, then the text, as the journal windows show them.
    const QStringList values = recordValues(bytes, 2);
    return crLfToEditor(values.at(0) + QStringLiteral("\r\n") + values.at(1));
}

QString otherVersionText(const DataFolder &folder, const QString &name)
{
    const bool journal = name.endsWith(QLatin1String(".dia"));
    const StoredFile stored = readStoredFile(folder, name, journal ? kJournalBound : kRecordBound);
    if (stored.outsideLink)
        return QStringLiteral("（このファイルは日記のフォルダーの外を指すリンクのため、読んでいません）");
    QString text = otherVersionText(name, stored.bytes);
    // Tested ahead of complete(), so that a file over the bound gets the notice about its size and
    // not the general one.
    if (stored.tooLarge)
        return QStringLiteral("（ファイルが大きすぎるため、始めの部分だけを表示しています）\n") + text;
    if (!stored.complete())
        return QStringLiteral("（ファイルを最後まで読めませんでした）\n") + text;
    return text;
}

QHash<QString, QStringList> conflictCopies(const DataFolder &folder)
{
    QHash<QString, QStringList> copies;
    DIR *dir = listFolder(folder.fd());
    if (!dir)
        return copies;
    while (struct dirent *entry = readdir(dir)) {
        // Most names are day files: only those with the mark are looked at.
        if (!strstr(entry->d_name, "conflict"))
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        const QString original = conflictCopyOriginal(name);
        if (original.isEmpty())
            continue;
        struct stat st;
        // With flags 0 fstatat follows links, so a link to a regular file passes the S_ISREG test;
        // where it leads is checked separately.
        if (fstatat(dirfd(dir), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)
            || leadsOutOfFolder(dirfd(dir), entry->d_name))
            continue;
        copies[original] << name;
    }
    closedir(dir);
    // readdir gives names in no particular order; sorting makes the list the same on each call.
    for (QStringList &names : copies)
        names.sort();
    return copies;
}

} // namespace quilmo
