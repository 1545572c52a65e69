// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/import/Import.h"

#include "store/calendar/DateKey.h"
#include "store/diary/Cp932.h"
#include "store/diary/Health.h"
#include "store/diary/Journal.h"
#include "store/exchange/Export.h"
#include "store/import/ImportPictures.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <unicode/uchar.h>

namespace quilmo {
namespace {

// Plans what an import would change in the diary, then carries the plan out. planImport groups
// entries and health records by date, joins the entries of a day, replaces characters CP932 cannot
// hold, and lets refusal, journalAction and healthAction decide what becomes of the day. runImport
// takes that plan and loads a day's files again before DocSave or HSave writes, as they may have
// changed in between. importComplete judges the plan alone or the plan with the summary of its
// run. The functions share no state beyond the plan, the options and the stop flag handed to them.
const QString kCrLf = QStringLiteral("\r\n");

// Writes every character CP932 cannot hold as the user chose, counting each
// with the first day it stands in.
QString mapped(const QString &text, UnmappableChoice choice, const QDate &day,
               QMap<char32_t, UnmappableCharacter> &seen)
{
    const EncodeResult encoded = encodeCp932(text);
    if (encoded.ok())
        return text;
    QString out;
    // from is the end of what has been copied so far, in UTF-16 units. The copying relies on the
    // unmappable characters coming in ascending order of offset.
    qsizetype from = 0;
    for (const Unmappable &bad : encoded.unmappable) {
        out += QStringView(text).mid(from, bad.offset - from);
        out += unmappableReplacement(bad.character, choice);
        // A character above U+FFFF is a surrogate pair: U+1F600 at offset 3 takes units 3 and 4,
        // so copying resumes at 5. Stepping by one would leave half a pair in the text.
        from = bad.offset + (bad.character > 0xFFFF ? 2 : 1);
        UnmappableCharacter &character = seen[bad.character];
        // The old count is zero only at the first sight of a character. planImport goes through
        // the dates in ascending order, so that day is also the earliest.
        if (character.count++ == 0) {
            character.character = bad.character;
            character.firstDay = day;
        }
    }
    out += QStringView(text).mid(from);
    return out;
}

// The first line of a text and the rest, which the title and text of an entry without a title are.
std::pair<QString, QString> firstLineAndRest(const QString &text)
{
    const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    if (end < 0)
        return {text, QString()};
    // CR LF is one break: in "A\r\nB" it is found at 1 and the rest starts at 3. Skipping only one
    // unit would leave a stray LF at the head of the rest.
    const qsizetype rest = text.mid(end, 2) == kCrLf ? end + 2 : end + 1;
    return {text.left(end), text.mid(rest)};
}

// The title and text of a day from its entries, in time order: one entry
// gives its title and text; several are each written after a line with its
// time, the first one's title the day's.
std::pair<QString, QString> joinEntries(QList<const ImportEntry *> entries)
{
    // Entries without a time keep the source's order, after those with one.
    const auto order = [](const ImportEntry *e) {
        // One more than the last millisecond of a day, 86,399,999, so an entry without a time
        // sorts after even the latest one with a time.
        return e->time.isValid() ? e->time.msecsSinceStartOfDay() : 86'400'000;
    };
    // The list was passed by value, so sorting leaves the caller's order alone. The sort must be
    // stable for entries with equal times to stay in the order of the source.
    std::stable_sort(entries.begin(), entries.end(),
                     [&order](const ImportEntry *a, const ImportEntry *b) { return order(a) < order(b); });
    QString title;
    QStringList blocks;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const ImportEntry &entry = *entries.at(i);
        auto [entryTitle, entryText] =
            entry.hasTitle ? std::pair{entry.title, entry.text} : firstLineAndRest(entry.text);
        // A title is one line: what follows a line break in it goes to the text.
        if (const auto [line, rest] = firstLineAndRest(entryTitle); !rest.isEmpty() || line != entryTitle) {
            // The title "Walk\nRain" with the text "Home" becomes the title "Walk" and the text
            // "Rain\nHome". Comparing line with the title also catches one that merely ends in a
            // break, where the rest is empty.
            entryText = rest + (entryText.isEmpty() ? QString() : u'\n' + entryText);
            entryTitle = line;
        }
        // The only entry of a day gets no line with its time; the time is not written at all.
        if (entries.size() == 1)
            return {entryTitle, crlfLines(entryText)};
        QString block = entry.time.isValid() ? entry.time.toString(QStringLiteral("HH:mm")) : QStringLiteral("――――");
        if (i == 0)
            title = entryTitle;
        else if (!entryTitle.isEmpty())
            block += kCrLf + entryTitle;
        if (!entryText.isEmpty())
            block += kCrLf + crlfLines(entryText);
        blocks << block;
    }
    return {title, blocks.join(kCrLf)};
}

// What becomes of the imported title and text on a day whose journal is
// existing; newTitle and newText receive what is written.
JournalAction journalAction(const JournalEntry &existing, const QString &title, const QString &text,
                            const ImportOptions &options, ImportFormat format, QString &newTitle, QString &newText)
{
    // These values are right for New as they stand; Append replaces them below. For the other
    // actions they are not to be written.
    newTitle = title;
    newText = text;
    // A journal file whose title and text are both empty has nothing to preserve, so it counts as
    // new.
    if (!existing.stored.exists || (existing.title.isEmpty() && existing.text.isEmpty()))
        return JournalAction::New;
    // Recognised as whole lines of the journal: a title alone is not found
    // inside a longer line.
    const QString block = title.isEmpty() ? text : text.isEmpty() ? title : title + kCrLf + text;
    // The breaks at both ends let a block match on the first and last line too, while "Walk" is
    // not found in "Walk home".
    const QString whole = kCrLf + existing.title + kCrLf + existing.text + kCrLf;
    // The comparison with the title is for a day that had text but no title when it was imported:
    // the title went into the title field and the text below the mark, so the two no longer stand
    // together as one block. The mark is not part of what is compared, so importing again on
    // another date still finds the text.
    if (block.isEmpty() || whole.contains(kCrLf + block + kCrLf)
        || (existing.title == title && (existing.text == text || existing.text.endsWith(kCrLf + text))))
        return JournalAction::Present;
    // Tested after Present, so that importing the same source twice does not report days as
    // skipped; importComplete counts a skipped day against the import, but not a present one.
    if (options.existing == ExistingChoice::Skip)
        return JournalAction::Skip;
    const QDate today = options.today.isValid() ? options.today : QDate::currentDate();
    newTitle = existing.title.isEmpty() ? title : existing.title;
    // If the day has no title yet, the imported one becomes the day's title above and only the
    // text is appended; otherwise the imported title goes into the text with it.
    const QString appended = existing.title.isEmpty() ? text : block;
    newText =
        existing.text + (existing.text.isEmpty() ? QString() : kCrLf) + importMark(format, today) + kCrLf + appended;
    return JournalAction::Append;
}

// Why a day's journal cannot be written, or nothing.
QString refusal(const DataFolder &folder, const QDate &date, const JournalEntry &existing)
{
    const Day day{date.year(), date.month(), date.day()};
    if (date.year() < 1 || date.year() > 32767)
        return QStringLiteral("この日記に書ける年（1 から 32767）ではありません");
    // Two dates can lead to the same file name. Only the owner of the name may write there, or one
    // day's journal would replace the other's.
    if (!ownsStem(day)) {
        const Day owner = stemOwner(day);
        return QStringLiteral("ファイルの名前が %1 の日と同じです")
            .arg(dateCaption(owner.year, owner.month, owner.day));
    }
    if (existing.stored.outsideLink)
        return QStringLiteral("日記のファイルがフォルダーの外を指すリンクです");
    // Appending writes the old text back together with the new, so a file read only in part would
    // lose the rest.
    if (existing.stored.exists && !existing.stored.complete())
        return QStringLiteral("日記のファイルを読みきれません（%1）").arg(folder.file(journalFileName(day)));
    return {};
}

bool sameRecord(const HealthRecord &a, const HealthRecord &b)
{
    // Includes the notes. Both sides go through crlfLines, so that records differing only in their
    // kind of line break count as the same.
    for (int f = 0; f < kHealthFields; ++f)
        if (crlfLines(a.at(f)) != crlfLines(b.at(f)))
            return false;
    return true;
}

// The caption of a health field other than the notes that holds a line
// break, which would move the fields after it; empty when none does.
QString brokenHealthField(const ImportHealth &record)
{
    for (int f = 0; f < kHealthFields - 1; ++f)
        if (record.fields.at(f).contains(u'\r') || record.fields.at(f).contains(u'\n'))
            return QString::fromUtf16(kHealthCaptions[f]);
    return {};
}

// What becomes of the day's imported health record beside the day's own.
HealthAction healthAction(const DataFolder &folder, const ImportDayPlan &dayPlan)
{
    // Needs why and healthFields filled in before the call. A day whose journal is refused gets no
    // health record either.
    if (!dayPlan.why.isEmpty())
        return HealthAction::Kept;
    StoredFile stored;
    const HealthRecord own =
        healthLoad(folder, Day{dayPlan.date.year(), dayPlan.date.month(), dayPlan.date.day()}, &stored);
    if (!stored.exists)
        return HealthAction::New;
    // An existing record is neither merged nor overwritten: it is the same, or the day's own
    // stays.
    return sameRecord(own, dayPlan.healthFields) ? HealthAction::Present : HealthAction::Kept;
}

} // namespace

QString unmappableChoiceName(UnmappableChoice choice)
{
    switch (choice) {
    case UnmappableChoice::Geta:
        return QStringLiteral("geta");
    case UnmappableChoice::Name:
        return QStringLiteral("name");
    case UnmappableChoice::Code:
        // Code shares the return below with any value that is none of the enumerators.
        break;
    }
    return QStringLiteral("code");
}

std::optional<UnmappableChoice> unmappableChoiceFromName(const QString &name)
{
    // Compares with the names unmappableChoiceName gives, so the spellings stand in one place. A
    // new choice must be added to this list as well, or its name would not be recognised.
    for (const UnmappableChoice choice : {UnmappableChoice::Geta, UnmappableChoice::Code, UnmappableChoice::Name})
        if (name == unmappableChoiceName(choice))
            return choice;
    return std::nullopt;
}

QString existingChoiceName(ExistingChoice choice)
{
    return choice == ExistingChoice::Skip ? QStringLiteral("skip") : QStringLiteral("append");
}

std::optional<ExistingChoice> existingChoiceFromName(const QString &name)
{
    for (const ExistingChoice choice : {ExistingChoice::Append, ExistingChoice::Skip})
        if (name == existingChoiceName(choice))
            return choice;
    return std::nullopt;
}

QString unicodeName(char32_t character)
{
    char name[256];
    UErrorCode error = U_ZERO_ERROR;
    // A name too long for the buffer is reported as a failure, and a character without a name has
    // length 0; both give an empty string. The length is passed on below, so the result does not
    // depend on a terminating zero.
    const int32_t length = u_charName(UChar32(character), U_UNICODE_CHAR_NAME, name, sizeof name, &error);
    if (U_FAILURE(error) || length <= 0)
        return {};
    return QString::fromLatin1(name, length);
}

QString unmappableReplacement(char32_t character, UnmappableChoice choice)
{
    // At least four hexadecimal digits: U+E9 is written U+00E9, while U+1F600 keeps its five.
    const QString code = QStringLiteral("U+%1").arg(uint(character), 4, 16, QLatin1Char('0')).toUpper();
    switch (choice) {
    case UnmappableChoice::Geta:
        return QStringLiteral("〓");
    case UnmappableChoice::Name:
        // A character without a name falls through to its code, so that the replacement is never
        // just empty brackets.
        if (const QString name = unicodeName(character); !name.isEmpty())
            return u'[' + name + u']';
        break;
    case UnmappableChoice::Code:
        break;
    }
    return u'[' + code + u']';
}

QString importMark(ImportFormat format, const QDate &today)
{
    return QStringLiteral("――― 取り込み（%1 %2）―――")
        .arg(importFormatLabel(format), today.toString(QStringLiteral("yyyy-MM-dd")));
}

int ImportPlan::count(JournalAction action) const
{
    return int(
        std::count_if(days.cbegin(), days.cend(), [action](const ImportDayPlan &d) { return d.journal == action; }));
}

int ImportPlan::count(HealthAction action) const
{
    return int(
        std::count_if(days.cbegin(), days.cend(), [action](const ImportDayPlan &d) { return d.health == action; }));
}

ImportPlan planImport(const DataFolder &folder, const ImportSourceData &source, const QString &sourcePath,
                      const ImportOptions &options, const std::atomic<bool> *stop)
{
    ImportPlan plan;
    plan.format = source.format;
    plan.source = sourcePath;
    plan.readable = source.readable;
    plan.problems = source.problems;
    plan.pictures = source.pictures;
    // The maps hold pointers into source, which must stay unchanged until the plan is made. The
    // plan itself receives copies of the texts.
    QMap<QDate, QList<const ImportEntry *>> entries;
    for (const ImportEntry &entry : source.entries)
        entries[entry.date] << &entry;
    QMap<QDate, const ImportHealth *> health;
    for (const ImportHealth &record : source.health) {
        // The first record of a date wins. A later one is reported as a problem, which also keeps
        // importComplete from being true.
        if (health.contains(record.date))
            plan.problems << ImportProblem{record.date.toString(Qt::ISODate),
                                           QStringLiteral("同じ日の健康状態が二つあります。後のものは取り込みません")};
        else
            health.insert(record.date, &record);
    }
    QList<QDate> dates = entries.keys();
    // Adds the dates that have only a health record, so each date occurs once.
    for (const QDate &date : health.keys())
        if (!entries.contains(date))
            dates << date;
    std::sort(dates.begin(), dates.end());
    QMap<char32_t, UnmappableCharacter> seen;
    for (const QDate &date : dates) {
        // A stopped plan holds only the days before the stop, and its unmappable characters and
        // picturesLeft are not filled in. The flag may be null for a caller that never stops.
        if (stop && stop->load(std::memory_order_relaxed)) {
            plan.stopped = true;
            return plan;
        }
        const Day day{date.year(), date.month(), date.day()};
        ImportDayPlan dayPlan;
        dayPlan.date = date;
        // A date that is no valid day is not loaded; it goes on with an empty entry, and refusal
        // looks at it all the same.
        const JournalEntry existing =
            isValidDay(day.year, day.month, day.day) ? loadJournal(folder, day) : JournalEntry{};
        dayPlan.why = refusal(folder, date, existing);
        if (const auto it = entries.constFind(date); it != entries.cend()) {
            dayPlan.entries = int(it->size());
            const auto [title, text] = joinEntries(*it);
            // Mapped before journalAction compares: the diary holds the replaced characters, so
            // the original text would not be recognised in a later import.
            dayPlan.title = mapped(title, options.unmappable, date, seen);
            dayPlan.text = mapped(text, options.unmappable, date, seen);
            // Only the action is kept; runImport works out the final title and text from the
            // journal as it is then.
            QString newTitle, newText;
            dayPlan.journal = !dayPlan.why.isEmpty()
                ? JournalAction::Refused
                : journalAction(existing, dayPlan.title, dayPlan.text, options, plan.format, newTitle, newText);
        }
        if (const auto it = health.constFind(date); it != health.cend()) {
            // Only the health record is dropped; the day's journal is still imported.
            if (const QString broken = brokenHealthField(**it); !broken.isEmpty()) {
                plan.problems << ImportProblem{
                    exportDateText(date),
                    QStringLiteral("健康状態の「%1」に改行があるため、健康状態を取り込みません").arg(broken)};
            } else {
                for (int f = 0; f < kHealthFields; ++f)
                    dayPlan.healthFields[f] = crlfLines(mapped((*it)->fields.at(f), options.unmappable, date, seen));
                dayPlan.health = healthAction(folder, dayPlan);
            }
            // Happens when a day had nothing but a health record and that was dropped for a line
            // break.
            if (dayPlan.journal == JournalAction::None && dayPlan.health == HealthAction::None)
                continue;
        }
        plan.days << dayPlan;
    }
    // Makes an empty source show up as a problem, so importComplete does not take it for a
    // finished import.
    if (plan.days.isEmpty() && plan.problems.isEmpty())
        plan.problems << ImportProblem{sourcePath, QStringLiteral("取り込む日記がありません")};
    plan.unmappable = seen.values();
    plan.picturesLeft = importPicturesOfTheDay(folder, sourcePath, plan.pictures, false);
    return plan;
}

ImportSummary runImport(const DataFolder &folder, const ImportPlan &plan, const ImportOptions &options,
                        const std::atomic<bool> &stop, const ImportProgress &progress)
{
    ImportSummary summary;
    const qsizetype total = plan.days.size();
    for (qsizetype i = 0; i < total; ++i) {
        // Looked at only between days, so a stop does not part a day's journal from its health
        // record. The days already written stay, and the pictures step is not reached.
        if (stop.load(std::memory_order_relaxed)) {
            summary.stopped = true;
            return summary;
        }
        const ImportDayPlan &dayPlan = plan.days.at(i);
        const Day day{dayPlan.date.year(), dayPlan.date.month(), dayPlan.date.day()};
        if (dayPlan.journal != JournalAction::None && dayPlan.journal != JournalAction::Refused) {
            // Looked at again: the day may have been written since the plan.
            JournalEntry existing = loadJournal(folder, day);
            QString title, text;
            const QString why = refusal(folder, dayPlan.date, existing);
            // Decided from the journal just loaded, so the outcome can differ from the plan: a day
            // planned as New may now be Append, Skip or Present.
            const JournalAction action = why.isEmpty()
                ? journalAction(existing, dayPlan.title, dayPlan.text, options, plan.format, title, text)
                : JournalAction::Refused;
            if (action == JournalAction::New || action == JournalAction::Append) {
                // A failed save is noted and the loop goes on with the health record and the later
                // days.
                const Result result = DocSave(text, title, folder, day, &existing.stored);
                if (!result.ok())
                    summary.failures << ImportFailure{dayPlan.date, result};
                else
                    ++(action == JournalAction::New ? summary.written : summary.appended);
            } else if (action == JournalAction::Skip) {
                ++summary.skipped;
            } else if (action == JournalAction::Present) {
                ++summary.present;
            } else {
                summary.failures << ImportFailure{dayPlan.date, failure(why)};
            }
        }
        if (dayPlan.health == HealthAction::New) {
            StoredFile stored;
            const HealthRecord own = healthLoad(folder, day, &stored);
            // A health record that appeared since the plan is left alone and counted as present or
            // kept.
            if (!stored.exists) {
                const Result result = HSave(dayPlan.healthFields, folder, day, &stored);
                if (!result.ok())
                    summary.failures << ImportFailure{dayPlan.date, result};
                else
                    ++summary.healthWritten;
            } else {
                ++(sameRecord(own, dayPlan.healthFields) ? summary.healthPresent : summary.healthKept);
            }
        } else if (dayPlan.health == HealthAction::Kept) {
            ++summary.healthKept;
        } else if (dayPlan.health == HealthAction::Present) {
            ++summary.healthPresent;
        }
        // Counts days dealt with, including those where saving failed.
        summary.finished = i + 1;
        summary.lastFinished = dayPlan.date;
        if (progress)
            progress(i + 1, total);
    }
    summary.picturesLeft = importPicturesOfTheDay(folder, plan.source, plan.pictures, true);
    return summary;
}

bool importComplete(const ImportPlan &plan, const ImportSummary *summary)
{
    if (!plan.readable || plan.stopped || !plan.problems.isEmpty())
        return false;
    // Without a summary the planned actions are judged; with one, what really happened. Days
    // already present count against neither.
    if (!summary)
        return plan.count(JournalAction::Skip) == 0 && plan.count(JournalAction::Refused) == 0
            && plan.count(HealthAction::Kept) == 0 && plan.picturesLeft.isEmpty();
    return !summary->stopped && summary->skipped == 0 && summary->healthKept == 0 && summary->failures.isEmpty()
        && summary->picturesLeft.isEmpty();
}

} // namespace quilmo
