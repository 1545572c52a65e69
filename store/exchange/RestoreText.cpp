// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/exchange/RestoreText.h"

#include "store/exchange/BackupMembers.h"

namespace quilmo {

namespace {

// Turns the lists of a RestoreSummary into Japanese text, one line a file, without changing the
// summary. restoreSummaryText puts the parts together: the counts, then the copies, then the
// problems, which come from namedLines. A positive limit shortens each list on its own.
QStringList namedLines(const QList<RestoredFile> &files, const QString &what, int limit)
{
    QStringList lines;
    for (const RestoredFile &file : files) {
        // Reached only when a further file exists: 25 files with a limit of 20 give 20 lines and
        // "ほかに 5 個", while exactly 20 files give no such line.
        if (limit > 0 && lines.size() == limit) {
            lines << QStringLiteral("ほかに %1 個").arg(files.size() - limit);
            break;
        }
        QString line = what + QStringLiteral(": ") + shownName(file.name);
        if (!file.why.isEmpty())
            line += QStringLiteral("（%1）").arg(file.why);
        lines << line;
    }
    return lines;
}

} // namespace

QStringList restoreProblemLines(const RestoreSummary &summary, int limit)
{
    return namedLines(summary.left, QStringLiteral("戻さずに今の版を残したファイル"), limit)
        + namedLines(summary.damaged, QStringLiteral("壊れていたため戻さなかったファイル"), limit)
        + namedLines(summary.failed, QStringLiteral("書き込めなかったファイル（元のファイルはそのままです）"), limit);
}

QString restoreCountsText(const RestoreSummary &summary)
{
    // Copies count as written, since they too are files the restore wrote.
    QString text = QStringLiteral("書いたファイル %1 個、同じだったファイル %2 個、残したファイル %3 個、"
                                  "壊れていたファイル %4 個")
                       .arg(summary.written.size() + summary.copies.size())
                       .arg(summary.same.size())
                       .arg(summary.left.size())
                       .arg(summary.damaged.size());
    // Mentioned only when it happened; the four counts before it are shown even when zero.
    if (!summary.failed.isEmpty())
        text += QStringLiteral("、書き込めなかったファイル %1 個").arg(summary.failed.size());
    return text + QStringLiteral("。");
}

QStringList restoreCopyLines(const RestoreSummary &summary, int limit)
{
    QStringList copies;
    for (const RestoredFile &file : summary.copies) {
        if (limit > 0 && copies.size() == limit) {
            copies << QStringLiteral("ほかに %1 個").arg(summary.copies.size() - limit);
            break;
        }
        copies << QStringLiteral("両方残したファイル: %1 → %2").arg(shownName(file.name), shownName(file.copy));
    }
    return copies;
}

// With nothing copied, left, damaged or failed, this is the counts line alone.
QString restoreSummaryText(const RestoreSummary &summary, int limit)
{
    return (QStringList{restoreCountsText(summary)} + restoreCopyLines(summary, limit)
            + restoreProblemLines(summary, limit))
        .join(u'\n');
}

} // namespace quilmo
