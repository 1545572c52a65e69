// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writing the diary out in open formats, so that it can be read without this
// program: Markdown, plain text, CSV of the health records and JSON, all
// UTF-8. The days of a period are read one at a time from the folder's files
// and written as they are read, so that fifty years take no more memory than
// one day. The PDF is laid out by the window layer over the same days.
#include "store/exchange/ExportFile.h"
#include "store/diary/Health.h"
#include "store/diary/Result.h"
#include "store/diary/StoredFile.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

namespace quilmo {

enum class ExportFormat { Pdf, Markdown, Text, Csv, Json };

// The name a command line uses: "pdf", "markdown", "text", "csv", "json".
QString exportFormatName(ExportFormat format);
std::optional<ExportFormat> exportFormatFromName(const QString &name);
// The file name suffix: "pdf", "md", "txt", "csv", "json".
QString exportSuffix(ExportFormat format);

struct ExportOptions {
    ExportFormat format = ExportFormat::Markdown;
    QDate from; // the first day; none = from the first file
    QDate to; // the last day; none = to the last file
    bool journal = true; // the journals
    bool health = true; // the health records (the CSV holds only these)
    // The font families the PDF is set in, the first the system has first
    // (the desktop's Japanese Gothic ones); none: the application's font.
    QStringList fontFamilies;
};

// A date as the exports and their command line write it: "2024-06-05", the
// year in at least four digits ("0099-12-31", "12345-01-01").
QString exportDateText(const QDate &date);
// The date such a text names, years 1 to 32767 as the windows take them;
// none for anything else ("2024-6-5", "99-12-31", "0000-01-01").
QDate exportDateFromText(QStringView text);

// A name for the output: "日記-2016-2025.md", "日記-2024.pdf", "健康状態-2024.csv".
QString defaultExportName(const ExportOptions &options, const QDate &firstDay, const QDate &lastDay);

// A picture of a day as the exports name it: by its path relative to the
// data folder ("写真/20246d5/a.jpg"), and where it is now, for the PDF.
struct ExportPicture {
    QString relative;
    QString path;
};

// One day as it is written out: what the program reads from its files.
struct ExportDay {
    QDate date;
    bool hasJournal = false;
    QString title;
    QStringList lines; // the journal text, line by line (CR LF, CR or a lone LF each end a line)
    bool hasHealth = false;
    HealthRecord health;
    QStringList healthNotes() const; // field 7, line by line
    // The day's pictures in their order, with the journal in the PDF,
    // Markdown and JSON (the text and CSV exports hold no pictures).
    QList<ExportPicture> pictures;
};

// The days of a folder within a period that have a file of a chosen kind, in
// date order; the folder is listed once, the files are read one by one.
class ExportSource {
public:
    ExportSource(const DataFolder &folder, const ExportOptions &options);
    ExportSource(const ExportSource &) = delete;
    ExportSource &operator=(const ExportSource &) = delete;

    bool folderReadable() const { return m_readable; }
    qsizetype dayCount() const { return m_days.size(); }
    QDate firstDay() const { return m_days.isEmpty() ? QDate() : m_days.first().date; }
    QDate lastDay() const { return m_days.isEmpty() ? QDate() : m_days.last().date; }

    // Reads the day's files. A byte that is not CP932 becomes U+FFFD and is
    // counted; a file that cannot be read, or is larger than the program
    // holds (only its beginning is then written), is counted and named.
    ExportDay read(qsizetype index);

    int replacedBytes() const { return m_replaced; }
    const QStringList &unreadableFiles() const { return m_unreadable; }
    const QStringList &tooLargeFiles() const { return m_tooLarge; }
    // Day files that are links out of the folder: never read.
    const QStringList &outsideLinks() const { return m_outsideLinks; }

private:
    struct Entry {
        QDate date;
        QString journal; // the file names, empty when the day has none
        QString health;
    };
    // Reads a file of the folder into m_bytes: the whole file, or the
    // beginning of one larger than the bound; false when it cannot be read.
    bool load(const QString &name, const FileBound &bound);

    DataFolder m_folder;
    QByteArray m_bytes; // its room is used again from file to file
    QString m_text;
    QList<Entry> m_days;
    bool m_readable = true;
    bool m_pictures = false; // whether the days' pictures are named
    int m_replaced = 0;
    QStringList m_unreadable;
    QStringList m_tooLarge;
    QStringList m_outsideLinks;
};

// What an export did.
struct ExportSummary {
    Result result; // Ok, or what failed; nothing was written then
    bool stopped = false; // stopped by the user; nothing was written
    QString output; // the file written
    int days = 0; // days written
    int replacedBytes = 0;
    QStringList unreadableFiles;
    QStringList tooLargeFiles;
    QStringList outsideLinks; // day files that are links out of the folder: not written
    // Whether everything asked for was written whole: written, and no file
    // left out (unreadable, a link out of the folder) or cut (written only in part).
    bool complete() const
    {
        return result.ok() && unreadableFiles.isEmpty() && tooLargeFiles.isEmpty() && outsideLinks.isEmpty();
    }
};

// 「N日分を書き出しました。」 and what the reader should know: bytes that were
// not CP932, files that could not be read or were written only in part.
QString exportSummaryText(const ExportSummary &summary);

using ExportProgress = std::function<void(qsizetype done, qsizetype total)>;

// The frame of every export: an output that is one of the diary's own files
// refused (exportOutputAllowed), the folder's days listed once, the output
// written with what write puts into the open file (0, or an errno; ECANCELED
// for a stop) as writeExportTarget writes it, and the summary filled in.
// write counts the days it wrote in days.
using ExportWrite = std::function<int(int fd, ExportSource &source, int &days)>;
ExportSummary exportWith(const DataFolder &folder, const ExportOptions &options, const ExportTarget &output,
                         const ExportWrite &write);

// Writes the days of the folder in a text format (not Pdf) to output,
// atomically: a failed or stopped export leaves no file and an older file
// whole.
ExportSummary exportText(const DataFolder &folder, const ExportOptions &options, const ExportTarget &output,
                         const std::atomic<bool> &stop, const ExportProgress &progress = {});

// The pieces of the formats.
// A heading of a day: "2024年6月5日(水)" and, after an ideographic space, the
// title when there is one.
QString dayHeading(const ExportDay &day);
// A line of text as Markdown that a CommonMark renderer shows exactly as
// written: markup characters escaped, leading and trailing spaces kept.
QString markdownLine(const QString &line);
// One CSV field (RFC 4180): quoted when it holds a comma, a quote or a line
// break, quotes doubled.
QString csvField(const QString &value);
// A field of text as written (a health field): as csvField, and one that a
// spreadsheet would take for a formula (beginning with =, +, -, @, a TAB or
// a CR) begins with ' so that it is shown as text.
QString csvTextField(const QString &value);
// The header and one row of the health CSV, without the line end.
QString csvHeader();
QString csvRow(const ExportDay &day);
// The JSON names of the eight health fields, field 0 first.
inline constexpr const char *kHealthJsonNames[kHealthFields] = {
    "height", "weight", "sleep", "temperature", "bloodPressureUpper", "bloodPressureLower", "pulse", "notes",
};

} // namespace quilmo
