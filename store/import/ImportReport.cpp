// SPDX-License-Identifier: GPL-3.0-or-later
// The report of an import, in words: what it wrote or would write, each
// character written otherwise, and everything left out, each named.
#include "store/import/Import.h"

#include "store/exchange/Export.h"

namespace quilmo {
namespace {

// Builds the Japanese text of an import report as one list of lines, joined at the end. Without a
// summary it words a trial run and takes its counts from the plan; with one it words a finished or
// stopped run and takes them from the summary. The lists of days come from the plan in both cases,
// and only their captions change. The helpers append to the same list, so the order of calls is
// the order of sections, and a section with nothing to tell leaves no caption behind.
QString dayText(const QDate &date) { return exportDateText(date); }

// A failure of a day's file in a few words: the storage gives no messages of its own.
QString failureWords(const Result &result)
{
    switch (result.status) {
    case Result::Status::Unmappable:
        return QStringLiteral("シフトJIS で書けない文字があります");
    case Result::Status::ReadOnly:
        return QStringLiteral("読み取り専用のファイルです（%1）").arg(result.path);
    case Result::Status::SystemError:
        // Both texts go in with one arg call, so a "%1" or "%2" inside the system's message is not
        // taken for a placeholder.
        return QStringLiteral("%1（%2）").arg(result.systemText, result.path);
    case Result::Status::ChangedOnDisk:
        return QStringLiteral("書いている間にほかで変わりました（%1）").arg(result.path);
    case Result::Status::Failed:
        return result.systemText;
    // Every status without a case of its own lands here, so a newly added one still names the
    // file.
    default:
        return QStringLiteral("書けませんでした（%1）").arg(result.path);
    }
}

QString characterLine(const UnmappableCharacter &c, UnmappableChoice choice)
{
    // Four is the least number of hex digits, padded with zeros: 0xE9 gives "U+00E9", while
    // 0x1F600 keeps its five digits. toUpper is there for the digits a to f.
    const QString code = QStringLiteral("U+%1").arg(uint(c.character), 4, 16, QLatin1Char('0')).toUpper();
    QString name = unicodeName(c.character);
    return QStringLiteral("  %1 %2 %3回（最初は %4）→「%5」")
        .arg(code, name.isEmpty() ? QStringLiteral("（名前なし）") : name)
        .arg(c.count)
        .arg(dayText(c.firstDay), unmappableReplacement(c.character, choice));
}

// Lists the days whose journal action matches, each with its reason in brackets if it has one. The
// caption must hold a %1 for the number of days.
void daysOf(const ImportPlan &plan, JournalAction action, const QString &caption, QStringList &out)
{
    QStringList days;
    for (const ImportDayPlan &day : plan.days)
        if (day.journal == action)
            days << dayText(day.date) + (day.why.isEmpty() ? QString() : QStringLiteral("（%1）").arg(day.why));
    // The first day gets its indent here and the others from the separator, so two days read "
    // A", line break, "  B".
    if (!days.isEmpty())
        out << caption.arg(days.size()) << QStringLiteral("  ") + days.join(QStringLiteral("\n  "));
}

// Writes "where: what" for each problem, or only the "what" when no place is known, so that no
// line begins with a bare colon.
void problemsOf(const QList<ImportProblem> &problems, const QString &caption, QStringList &out)
{
    if (problems.isEmpty())
        return;
    out << caption.arg(problems.size());
    for (const ImportProblem &problem : problems)
        out << QStringLiteral("  ")
                + (problem.where.isEmpty() ? problem.what : problem.where + QStringLiteral(": ") + problem.what);
}

} // namespace

// A null summary means that nothing was written, and it picks the wording throughout.
QString importReportText(const ImportPlan &plan, const ImportOptions &options, const ImportSummary *summary)
{
    QStringList out;
    out << QStringLiteral("取り込み元: %1（%2）").arg(importFormatLabel(plan.format), plan.source);
    if (!summary) {
        out << QStringLiteral("試しに読みました。何も書いていません。");
        // Refused days have no number in this line; they get their own list further down.
        out << QStringLiteral("%1日分: 新しく書く日 %2、後ろに足す日 %3、飛ばす日 %4、取り込み済みの日 %5")
                   .arg(plan.days.size())
                   .arg(plan.count(JournalAction::New))
                   .arg(plan.count(JournalAction::Append))
                   .arg(plan.count(JournalAction::Skip))
                   .arg(plan.count(JournalAction::Present));
        out << QStringLiteral("健康状態: 新しく書く日 %1、その日のものを残す日 %2、取り込み済みの日 %3")
                   .arg(plan.count(HealthAction::New))
                   .arg(plan.count(HealthAction::Kept))
                   .arg(plan.count(HealthAction::Present));
    } else {
        // lastFinished is read only when at least one day was finished; with none, fixed words
        // take the place of the date.
        if (summary->stopped)
            out << QStringLiteral("中止しました。%1 日分（%2 まで）を終え、その後の日には何も書いていません。")
                       .arg(summary->finished)
                       .arg(summary->finished > 0 ? dayText(summary->lastFinished) : QStringLiteral("どの日も"));
        out << QStringLiteral("日記: 新しく書いた日 %1、後ろに足した日 %2、飛ばした日 %3、取り込み済みの日 %4")
                   .arg(summary->written)
                   .arg(summary->appended)
                   .arg(summary->skipped)
                   .arg(summary->present);
        out << QStringLiteral("健康状態: 書いた日 %1、その日のものを残した日 %2、取り込み済みの日 %3")
                   .arg(summary->healthWritten)
                   .arg(summary->healthKept)
                   .arg(summary->healthPresent);
    }
    // Also stands for the null check: below this line summary is dereferenced only where done is
    // true.
    const bool done = summary != nullptr;
    daysOf(plan, JournalAction::Append,
           done ? QStringLiteral("日記のある日に、後ろに足した日（%1）:")
                : QStringLiteral("日記のある日に、後ろに足す日（%1）:"),
           out);
    daysOf(plan, JournalAction::Skip,
           done ? QStringLiteral("日記があるため飛ばした日（%1）:") : QStringLiteral("日記があるため飛ばす日（%1）:"),
           out);
    daysOf(plan, JournalAction::Refused, QStringLiteral("書けない日（%1）:"), out);
    // daysOf selects by the journal action, so the days that keep their own health record are
    // gathered separately here. One day can appear in both kinds of list.
    QStringList kept;
    for (const ImportDayPlan &day : plan.days)
        if (day.health == HealthAction::Kept)
            kept << dayText(day.date);
    if (!kept.isEmpty())
        out << QStringLiteral("その日の健康状態を残し、取り込まなかった日（%1）:").arg(kept.size())
            << QStringLiteral("  ") + kept.join(QStringLiteral("\n  "));
    // The choice in options decides only which replacement each line shows; the characters and
    // their counts come from the plan.
    if (!plan.unmappable.isEmpty()) {
        out << QStringLiteral("シフトJIS にない文字（%1 種類）:").arg(plan.unmappable.size());
        for (const UnmappableCharacter &c : plan.unmappable)
            out << characterLine(c, options.unmappable);
    }
    problemsOf(plan.problems, QStringLiteral("取り込めなかったもの（%1）:"), out);
    // After a run, the summary's list of pictures takes the place of the plan's.
    problemsOf(done ? summary->picturesLeft : plan.picturesLeft, QStringLiteral("取り込まなかった写真（%1）:"), out);
    if (done && !summary->failures.isEmpty()) {
        out << QStringLiteral("書けなかった日（%1）:").arg(summary->failures.size());
        for (const ImportFailure &f : summary->failures)
            out << QStringLiteral("  %1: %2").arg(dayText(f.date), failureWords(f.result));
    }
    return out.join(u'\n');
}

} // namespace quilmo
