// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What another diary holds, read from its files into entries of days: the
// program's own JSON export, jrnl (its JSON export and its plain journal
// file), a Day One JSON export archive, a RedNotebook data folder and a
// folder of day files. Reading never writes anything; whatever of the source
// cannot be read (a malformed entry, a date that does not parse, a file that
// cannot be opened) is named as a problem, never passed over in silence.
#include "store/diary/Health.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

#include <optional>

namespace quilmo {

enum class ImportFormat { Json, Jrnl, DayOne, RedNotebook, Folder };

// The name a command line uses: "json", "jrnl", "dayone", "rednotebook", "folder".
QString importFormatName(ImportFormat format);
std::optional<ImportFormat> importFormatFromName(const QString &name);
// The source's name as the report and the mark of an appended text give it:
// "Quilmo JSON", "jrnl", "Day One", "RedNotebook", "フォルダー".
QString importFormatLabel(ImportFormat format);

// One entry of the source, on the day of its local date.
struct ImportEntry {
    QDate date;
    QTime time; // none when the source keeps only days
    bool hasTitle = false; // the source gave a title (possibly empty); otherwise the text's first line is it
    QString title;
    QString text; // line breaks as the source has them
    QString origin; // where it stands in the source, for the report: a file, "entries[12]"
};

// A health record of the program's own export.
struct ImportHealth {
    QDate date;
    HealthRecord fields;
};

// Something of the source that is not imported, and why.
struct ImportProblem {
    QString where; // a file, an entry, a line
    QString what;
};

// A picture an entry refers to (a Day One photo), as the archive holds it.
struct ImportPicture {
    QDate date;
    QString member; // its name in the archive ("photos/<md5>.jpeg")
    QString reference; // how the entry refers to it ("dayone-moment://<identifier>")
};

struct ImportSourceData {
    ImportFormat format = ImportFormat::Json;
    QList<ImportEntry> entries;
    QList<ImportHealth> health;
    QList<ImportPicture> pictures;
    QList<ImportProblem> problems;
    bool readable = true; // false when the source could not be opened at all (problems say why)
};

// The largest source file read whole (a JSON export, a journal file, a day file).
inline constexpr qint64 kMaxImportFileBytes = qint64(512) * 1024 * 1024;

// Reads the source at path (a file, an archive or a folder, as the format has it).
ImportSourceData readImportSource(ImportFormat format, const QString &path);

// The readers, each from the source's bytes where it has one file, for the tests too.
void readQuilmoJson(const QByteArray &bytes, ImportSourceData &data);
void readJrnlJson(const QByteArray &bytes, ImportSourceData &data);
void readJrnlText(const QByteArray &bytes, ImportSourceData &data);
// Day One's Journal.json; pictures are listed with the members that hold them.
void readDayOneJson(const QByteArray &bytes, const QList<QByteArray> &members, ImportSourceData &data);
// One RedNotebook month file, YYYY-MM.txt, of the given month.
void readRedNotebookMonth(const QByteArray &bytes, int year, int month, const QString &file, ImportSourceData &data);
// A day file's text: UTF-8 when its bytes are UTF-8 (a byte order mark
// dropped), CP932 otherwise; bytes that are neither become U+FFFD and are
// counted in replaced.
QString decodeDayFile(const QByteArray &bytes, int *replaced = nullptr);

// A text with every line break (CR LF, CR, LF) made CR LF, as the diary's files have them.
QString crlfLines(const QString &text);

} // namespace quilmo
