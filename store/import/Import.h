// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Importing another diary's entries into the data folder: the source's
// entries become days (several of one day joined in time order, each after a
// line with its time), characters CP932 cannot hold are written as the user
// chooses and listed, days that already have a journal get the text after
// theirs below a mark or are skipped, and nothing is ever overwritten. A
// plan shows all of that before anything is written; the import then writes
// day by day, each file by atomic replace, and can be stopped between days.
#include "store/diary/DataFolder.h"
#include "store/diary/Result.h"
#include "store/import/ImportSource.h"

#include <QDate>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace quilmo {

// How a character CP932 cannot hold is written: 「〓」, "[U+1F600]" or its
// Unicode name, "[GRINNING FACE]".
enum class UnmappableChoice { Geta, Code, Name };
// What becomes of a day that already has a journal: the text goes after it, or the day is skipped.
enum class ExistingChoice { Append, Skip };

QString unmappableChoiceName(UnmappableChoice choice); // "geta", "code", "name"
std::optional<UnmappableChoice> unmappableChoiceFromName(const QString &name);
QString existingChoiceName(ExistingChoice choice); // "append", "skip"
std::optional<ExistingChoice> existingChoiceFromName(const QString &name);

struct ImportOptions {
    UnmappableChoice unmappable = UnmappableChoice::Code;
    ExistingChoice existing = ExistingChoice::Append;
    QDate today; // the day the mark of an appended text names; none: the current date
};

// The Unicode name of a character ("GRINNING FACE"); empty when it has none.
QString unicodeName(char32_t character);
// What a character CP932 cannot hold is written as.
QString unmappableReplacement(char32_t character, UnmappableChoice choice);

// A character CP932 cannot hold, as the source has it.
struct UnmappableCharacter {
    char32_t character = 0;
    int count = 0;
    QDate firstDay;
};

enum class JournalAction {
    None, // the source has no journal for the day
    New, // the day has no journal: the imported one is written
    Append, // written after the day's journal, below the mark
    Skip, // the day has a journal, and the user chose to skip such days
    Present, // the imported text is already in the day's journal: nothing to add
    Refused, // the day's file cannot be written (why says so)
};
enum class HealthAction {
    None,
    New, // written
    Kept, // the day has a record of its own, which is kept: the imported one is left
    Present, // the same record is already there
};

struct ImportDayPlan {
    QDate date;
    int entries = 0; // the source's entries joined into the day
    QString title; // as it will be written (characters mapped)
    QString text; // the same, lines joined with CR LF
    JournalAction journal = JournalAction::None;
    HealthAction health = HealthAction::None;
    HealthRecord healthFields;
    QString why; // for Refused
};

struct ImportPlan {
    ImportFormat format = ImportFormat::Json;
    QString source; // the path imported from
    bool readable = true;
    QList<ImportDayPlan> days; // in date order
    QList<UnmappableCharacter> unmappable; // in code point order
    QList<ImportProblem> problems;
    QList<ImportPicture> pictures;
    QList<ImportProblem> picturesLeft; // the pictures that would not be brought in, and why
    bool stopped = false; // the preview was stopped before it looked at every day; nothing to write
    int count(JournalAction action) const;
    int count(HealthAction action) const;
};

// The days of the source and what would become of each in the folder as it
// is now. A stop (when given) ends it between two days, stopped set.
ImportPlan planImport(const DataFolder &folder, const ImportSourceData &source, const QString &sourcePath,
                      const ImportOptions &options, const std::atomic<bool> *stop = nullptr);

// The mark above an appended text: 「――― 取り込み（jrnl 2026-12-15）―――」.
QString importMark(ImportFormat format, const QDate &today);

struct ImportFailure {
    QDate date;
    Result result;
};

struct ImportSummary {
    bool stopped = false;
    qsizetype finished = 0; // days of the plan done, in its order
    QDate lastFinished; // the last of them
    int written = 0, appended = 0, skipped = 0, present = 0; // journals
    int healthWritten = 0, healthKept = 0, healthPresent = 0;
    QList<ImportFailure> failures;
    QList<ImportProblem> picturesLeft; // pictures not brought in, and why
};

using ImportProgress = std::function<void(qsizetype done, qsizetype total)>;

// Writes the plan's days, in date order, each journal and health record by
// atomic replace. What a day holds is looked at again as it is written, so
// a journal written since the plan is appended to (or skipped) and never
// overwritten. A stop ends the import between two days.
ImportSummary runImport(const DataFolder &folder, const ImportPlan &plan, const ImportOptions &options,
                        const std::atomic<bool> &stop, const ImportProgress &progress = {});

// Whether everything of the source was brought in (substituted characters
// aside, which the report lists): no problem, no day skipped or refused, no
// health record left, no picture left, no failure, not stopped.
bool importComplete(const ImportPlan &plan, const ImportSummary *summary);

// The report: what was (or, without a summary, would be) written, every
// character written otherwise and everything left out, named.
QString importReportText(const ImportPlan &plan, const ImportOptions &options, const ImportSummary *summary);

} // namespace quilmo
