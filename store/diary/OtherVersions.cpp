// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/diary/OtherVersions.h"

#include "store/diary/RecordFile.h"
#include "store/diary/AtomicFile.h"
#include "store/diary/FolderFile.h"
#include "store/diary/Health.h"
#include "store/diary/LineBreaks.h"
#include "store/diary/StoredFile.h"

#include <QFile>
#include <QRegularExpression>

#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace quilmo {

// Finds the conflict copies beside the day files and turns them into text for display.
// conflictCopies lists the folder and groups the copies by the day file they belong to;
// otherVersionText reads one by name, decodes it as a health record or a journal according to its
// ending, and puts a notice before text that is incomplete.
QString otherVersionText(const QString &name, const QByteArray &bytes)
{
    if (name.endsWith(QLatin1String(".hlt"))) {
        const QStringList values = recordValues(bytes, kHealthFields);
        QStringList lines;
        // recordValues gives exactly kHealthFields values, empty past the end of the file, so a
        // short copy still shows every caption.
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
    // Tested before complete(), which also fails for a file over the bound; the other way round, a
    // large file would be reported as a read failure.
    if (stored.tooLarge)
        return QStringLiteral("（ファイルが大きすぎるため、始めの部分だけを表示しています）\n") + text;
    if (!stored.complete())
        return QStringLiteral("（ファイルを最後まで読めませんでした）\n") + text;
    return text;
}

QHash<QString, QStringList> conflictCopies(const DataFolder &folder)
{
    QHash<QString, QStringList> copies;
    forEachEntry(folder.fd(), [&copies](const FolderEntry &entry) {
        // Most names are day files: only those with the mark are looked at.
        if (!mayBeOtherVersion(entry.name))
            return;
        const QString name = QFile::decodeName(entry.name);
        const QString original = conflictCopyOriginal(name);
        if (original.isEmpty())
            return;
        struct stat st;
        // Flag 0 makes fstatat follow a link, so a link to a regular file passes and a dangling
        // one fails; the link's target must then be checked separately.
        if (fstatat(entry.folderFd, entry.name, &st, 0) != 0 || !S_ISREG(st.st_mode)
            || leadsOutOfFolder(entry.folderFd, entry.name))
            return;
        copies[original] << name;
    });
    // The listing comes in the file system's order, so each group is sorted here.
    for (QStringList &names : copies)
        names.sort();
    return copies;
}

} // namespace quilmo
