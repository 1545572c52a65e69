// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/exchange/Export.h"

#include "store/diary/RecordFile.h"
#include "store/diary/AtomicFile.h"
#include "store/diary/Cp932.h"
#include "store/calendar/DateKey.h"
#include "store/diary/FolderFile.h"
#include "store/health/HealthSeries.h"
#include "store/diary/DayFiles.h"
#include "store/diary/StoredFile.h"
#include "store/pictures/Pictures.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMap>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quilmo {
namespace {

// One row for each format: the name that exportFormatName() and exportFormatFromName() translate,
// and the file suffix. The two differ for Markdown ("markdown", "md") and text ("text", "txt"), so
// neither can stand in for the other.
constexpr struct {
    ExportFormat format;
    const char *name;
    const char *suffix;
} kFormats[] = {
    {ExportFormat::Pdf, "pdf", "pdf"}, {ExportFormat::Markdown, "markdown", "md"}, {ExportFormat::Text, "text", "txt"},
    {ExportFormat::Csv, "csv", "csv"}, {ExportFormat::Json, "json", "json"},
};

// The lines of a text as a reader sees them: CR LF, a lone CR and a lone LF
// each end a line. No text has no lines.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    if (text.isEmpty())
        return lines;
    // start is the first character not yet given to a line. "a\r\nb\n" gives "a", "b" and an empty
    // third line, because the text after the last line end is added too; ExportSource::read()
    // decides whether that one counts.
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines << text.mid(start, i - start);
        // The LF of a CR LF is skipped here, or it would end a second, empty line.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    lines << text.mid(start);
    return lines;
}

int countReplacements(const QString &text) { return int(text.count(QChar::ReplacementCharacter)); }

// The shortest digits that read back as the same double, so 36.6 stays "36.6". No value gives an
// empty cell rather than a zero.
QString numberText(std::optional<double> value)
{
    return value ? QString::number(*value, 'g', QLocale::FloatingPointShortest) : QString();
}

// The numbers of the CSV, in their column order, as the health chart reads
// them: the measure's field, within the measure's range.
struct NumberColumn {
    const char16_t *caption;
    Measure measure;
    // Takes the second value of a measure that has two: blood pressure fills two columns, the
    // upper from first and the lower from second.
    bool second;
};
// csvHeader() and csvRow() both walk this table, which keeps captions and numbers in step. A new
// column needs only a row here.
constexpr NumberColumn kNumberColumns[] = {
    {u"体重(数値)", Measure::Weight, false},         {u"血圧上(数値)", Measure::BloodPressure, false},
    {u"血圧下(数値)", Measure::BloodPressure, true}, {u"心拍数(数値)", Measure::HeartRate, false},
    {u"体温(数値)", Measure::Temperature, false},    {u"睡眠時間(数値)", Measure::Sleep, false},
    {u"身長(数値)", Measure::Height, false},
};

// The text of one day in a text format, UTF-8.
class DayWriter {
public:
    // Only a reference to the options is kept, so they must outlive the writer.
    explicit DayWriter(const ExportOptions &options) : m_options(options) {}
    // The output is begin(), then day() for each day written, then end(), joined without anything
    // between them.
    QByteArray begin() const;
    QByteArray day(const ExportDay &day, bool first) const;
    QByteArray end() const;

private:
    QString markdown(const ExportDay &day) const;
    QString text(const ExportDay &day) const;
    QByteArray json(const ExportDay &day) const;
    const ExportOptions &m_options;
};

QString markdownParagraph(const QStringList &lines)
{
    // Every line its own line: a backslash at the end of a line is a hard
    // line break, and a line of only that backslash stands for an empty one.
    // The last line takes none, since a paragraph cannot end in a break.
    QString out;
    // An empty list gives -1, so neither loop runs and the result is empty.
    qsizetype last = lines.size() - 1;
    // Index 0 is not dropped even when it is empty, so a list that has lines always gives at least
    // one line of output.
    while (last > 0 && lines.at(last).isEmpty())
        --last; // empty lines at the end cannot be shown; they are not written
    for (qsizetype i = 0; i <= last; ++i) {
        out += markdownLine(lines.at(i));
        // The lines "a", "" and "b" become "a\", "\" and "b", which shows as three lines with the
        // middle one blank.
        out += i < last ? QStringLiteral("\\\n") : QStringLiteral("\n");
    }
    return out;
}

QString DayWriter::markdown(const ExportDay &day) const
{
    QString out = QStringLiteral("## ") + markdownLine(dayHeading(day)) + QStringLiteral("\n\n");
    if (day.hasJournal && !day.lines.isEmpty()) {
        qsizetype first = 0;
        // When all the lines are empty, first reaches the size and no paragraph is written.
        while (first < day.lines.size() && day.lines.at(first).isEmpty())
            ++first; // a paragraph cannot begin with an empty line either
        if (first < day.lines.size())
            out += markdownParagraph(day.lines.mid(first)) + u'\n';
    }
    // Each picture by its path from the data folder, the export's own
    // folder when the export is written there; the path in angle brackets
    // may hold spaces.
    for (const ExportPicture &picture : day.pictures) {
        QString target = picture.relative;
        // Backslashes go first. Done later, the ones put before < and > would be doubled and the
        // brackets would no longer be escaped.
        target.replace(u'\\', QLatin1String("\\\\"))
            .replace(u'<', QLatin1String("\\<"))
            .replace(u'>', QLatin1String("\\>"));
        // The picture's caption is the file name, the last part of the path. It is escaped as
        // text, while the target only needs the three characters above.
        out += QStringLiteral("![") + markdownLine(picture.relative.section(u'/', -1)) + QStringLiteral("](<") + target
            + QStringLiteral(">)\n\n");
    }
    if (day.hasHealth) {
        out += QStringLiteral("| 健康状態 | 記録 |\n| --- | --- |\n");
        // The last health field is the notes, which may have several lines. A table cell holds
        // one, so the notes follow as a paragraph below the table.
        for (int f = 0; f < kHealthFields - 1; ++f) {
            out += QLatin1String("| ");
            out += markdownLine(QString::fromUtf16(kHealthCaptions[f]));
            out += QLatin1String(" | ");
            out += markdownLine(day.health.at(f));
            out += QLatin1String(" |\n");
        }
        out += u'\n';
        // No notes give no lines, and then their caption is left out as well.
        const QStringList notes = day.healthNotes();
        if (!notes.isEmpty()) {
            // The caption ends in a hard line break, so caption and notes are one paragraph.
            out += markdownLine(QString::fromUtf16(kHealthCaptions[kHealthFields - 1])) + QStringLiteral("：\\\n");
            out += markdownParagraph(notes) + u'\n';
        }
    }
    return out;
}

QString DayWriter::text(const ExportDay &day) const
{
    QString out = dateCaption(day.date.year(), day.date.month(), day.date.day()) + u'\n';
    if (day.hasJournal) {
        // The title's line is written even when the title is empty, so the text begins on the same
        // line of each day that has a journal.
        out += day.title + u'\n';
        for (const QString &line : day.lines)
            out += line + u'\n';
    }
    if (day.hasHealth) {
        for (int f = 0; f < kHealthFields - 1; ++f)
            out += QString::fromUtf16(kHealthCaptions[f]) + QStringLiteral("：") + day.health.at(f) + u'\n';
        // The notes' caption stands on a line of its own, written even without notes, and the
        // notes follow below it.
        out += QString::fromUtf16(kHealthCaptions[kHealthFields - 1]) + QStringLiteral("：\n");
        for (const QString &line : day.healthNotes())
            out += line + u'\n';
    }
    return out;
}

QByteArray DayWriter::json(const ExportDay &day) const
{
    QJsonObject object{{QStringLiteral("date"), exportDateText(day.date)}};
    // A part the day does not have gets no key at all, so a reader can tell a missing journal from
    // an empty one.
    if (day.hasJournal)
        object.insert(
            QStringLiteral("journal"),
            QJsonObject{{QStringLiteral("title"), day.title}, {QStringLiteral("body"), day.lines.join(u'\n')}});
    if (!day.pictures.isEmpty()) {
        QJsonArray pictures;
        for (const ExportPicture &picture : day.pictures)
            pictures.append(picture.relative);
        object.insert(QStringLiteral("pictures"), pictures);
    }
    if (day.hasHealth) {
        QJsonObject health;
        // The values stay strings as they were entered; only the CSV has columns with numbers read
        // from them.
        for (int f = 0; f < kHealthFields - 1; ++f)
            health.insert(QLatin1String(kHealthJsonNames[f]), day.health.at(f));
        health.insert(QLatin1String(kHealthJsonNames[kHealthFields - 1]), day.healthNotes().join(u'\n'));
        object.insert(QStringLiteral("health"), health);
    }
    // Compact output has no line breaks and those in the text are written as escapes, so one day
    // takes one line of the file.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray DayWriter::begin() const
{
    switch (m_options.format) {
    case ExportFormat::Csv:
        // The byte order mark lets spreadsheet programs recognise the file as UTF-8 instead of
        // reading the Japanese captions in a local code page.
        return QByteArray("\xEF\xBB\xBF") + csvHeader().toUtf8() + "\r\n";
    case ExportFormat::Json:
        // Leaves the array and the object open; end() closes both.
        return R"({"format":"quilmo-export","version":1,"days":[)";
    default:
        return {};
    }
}

QByteArray DayWriter::day(const ExportDay &day, bool first) const
{
    switch (m_options.format) {
    case ExportFormat::Markdown:
        return markdown(day).toUtf8();
    case ExportFormat::Text:
        // The empty line goes before each day but the first, so the file does not end in one.
        return ((first ? QString() : QStringLiteral("\n")) + text(day)).toUtf8();
    case ExportFormat::Csv:
        // A day without a health record has no row in the table.
        return day.hasHealth ? csvRow(day).toUtf8() + "\r\n" : QByteArray();
    case ExportFormat::Json:
        // The comma comes before a day and not after it: whether another day follows is not known
        // yet, and JSON allows no comma after the last one.
        return (first ? QByteArray("\n") : QByteArray(",\n")) + json(day);
    // A PDF is not made of such pieces, so this writer gives nothing for it.
    case ExportFormat::Pdf:
        break;
    }
    return {};
}

QByteArray DayWriter::end() const
{
    // With no days the file is still whole JSON, with an empty array.
    return m_options.format == ExportFormat::Json ? QByteArray("\n]}\n") : QByteArray();
}

} // namespace

QString exportFormatName(ExportFormat format)
{
    for (const auto &f : kFormats)
        if (f.format == format)
            return QLatin1String(f.name);
    return {};
}

std::optional<ExportFormat> exportFormatFromName(const QString &name)
{
    // Matches the name in any letter case but not the suffix: "Markdown" is found, "md" is not.
    for (const auto &f : kFormats)
        if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            return f.format;
    return std::nullopt;
}

QString exportSuffix(ExportFormat format)
{
    for (const auto &f : kFormats)
        if (f.format == format)
            return QLatin1String(f.suffix);
    return {};
}

QString exportDateText(const QDate &date)
{
    // Not QDate::toString(Qt::ISODate), which gives nothing past 9999.
    if (!date.isValid())
        return {};
    // The widths are minimums: year 987 becomes "0987", while year 12024 keeps its five digits,
    // "12024-03-07".
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QDate exportDateFromText(QStringView text)
{
    // "-MM-DD" takes six characters, and what is left is the year: 4 for "2024-06-05", 5 for
    // "12024-06-05".
    const qsizetype yearDigits = text.size() - 6;
    // The length is tested first. For a shorter text yearDigits can be negative, and at() must not
    // be reached with it.
    if (yearDigits < 4 || yearDigits > 5 || text.at(yearDigits) != u'-' || text.at(yearDigits + 3) != u'-')
        return {};
    int numbers[3] = {0, 0, 0};
    const QStringView parts[3] = {text.first(yearDigits), text.sliced(yearDigits + 1, 2), text.last(2)};
    for (int i = 0; i < 3; ++i) {
        for (const QChar c : parts[i]) {
            // Only ASCII digits pass; a sign, a space or a full-width digit makes the whole text
            // no date.
            if (c < u'0' || c > u'9')
                return {};
            // At most five digits come in, so the number stays below 100000 and cannot overflow.
            numbers[i] = numbers[i] * 10 + (c.unicode() - u'0');
        }
    }
    if (numbers[0] < 1 || numbers[0] > 32767)
        return {};
    // A day that does not exist, such as 2024-02-30, gives an invalid QDate, the same answer as
    // for a text of the wrong form.
    return QDate(numbers[0], numbers[1], numbers[2]);
}

QString defaultExportName(const ExportOptions &options, const QDate &firstDay, const QDate &lastDay)
{
    // A limit that was set goes into the name as it is, even when the first or last entry lies
    // inside it.
    const QDate from = options.from.isValid() ? options.from : firstDay;
    const QDate to = options.to.isValid() ? options.to : lastDay;
    QString name =
        options.format == ExportFormat::Csv || !options.journal ? QStringLiteral("健康状態") : QStringLiteral("日記");
    if (from.isValid())
        name += u'-' + QString::number(from.year());
    // The second year is added only when it differs: 2023 to 2024 gives "日記-2023-2024.md", and a
    // range within 2024 gives "日記-2024.md".
    if (to.isValid() && (!from.isValid() || to.year() != from.year()))
        name += u'-' + QString::number(to.year());
    return name + u'.' + exportSuffix(options.format);
}

QStringList ExportDay::healthNotes() const { return splitLines(health.at(kHealthFields - 1)); }

// Lists the day files at once but reads none of them; read() opens them day by day. Pictures are
// looked up only for the three formats that show them, and only when journals are exported.
ExportSource::ExportSource(const DataFolder &folder, const ExportOptions &options)
    : m_folder(folder), m_pictures(options.journal
                                   && (options.format == ExportFormat::Pdf || options.format == ExportFormat::Markdown
                                       || options.format == ExportFormat::Json))
{
    DayFileKinds kinds;
    // The CSV has only health columns, so journals are not even listed for it. A day with a
    // journal alone therefore never becomes an entry there.
    kinds.journals = options.journal && options.format != ExportFormat::Csv;
    kinds.health = options.health;
    // Keyed by date, so a day's journal and health file meet in one entry, whatever order the
    // listing has, and the days come out oldest first.
    QMap<QDate, Entry> days;
    if (kinds.journals || kinds.health) {
        for (const DayFile &file : listDayFiles(folder, kinds, &m_readable, &m_outsideLinks)) {
            if (file.otherVersion)
                continue; // a sync tool's conflict copy is not the day's entry
            const QDate date(file.year, file.month, file.day);
            // Both limits belong to the range, and an invalid date leaves that side open.
            if ((options.from.isValid() && date < options.from) || (options.to.isValid() && date > options.to))
                continue;
            Entry &entry = days[date];
            entry.date = date;
            (file.kind == DayFileKind::Journal ? entry.journal : entry.health) = file.name;
        }
    }
    m_days = days.values();
}

// Puts the file's bytes in m_bytes and returns whether there is anything to export. A failure puts
// the name in one of the lists for the summary. m_bytes is reused by the next load, so read() must
// be done with the journal before it loads the health record.
bool ExportSource::load(const QString &name, const FileBound &bound)
{
    if (readFileAt(m_folder.fd(), QFile::encodeName(name), m_bytes, bound.maxBytes))
        return true;
    if (errno == kLinkOutOfFolder) {
        m_outsideLinks << name; // made a link out of the folder since the listing
        return false;
    }
    // EFBIG means the file is longer than the bound; it goes on to the slower reading below, which
    // can give the beginning.
    if (errno != EFBIG) {
        m_unreadable << name; // vanished since the listing, or unreadable
        return false;
    }
    const StoredFile file = readStoredFile(m_folder, name, bound);
    if (!file.exists || file.readError != 0) {
        m_unreadable << name;
        return false;
    }
    // Reported as too large but still a success: the part that was read is exported.
    if (file.tooLarge)
        m_tooLarge << name;
    m_bytes = file.bytes;
    return true;
}

// A file that cannot be loaded leaves its flag false, so the day may come back with neither part;
// exportText() then leaves it out.
ExportDay ExportSource::read(qsizetype index)
{
    const Entry &entry = m_days.at(index);
    ExportDay day;
    day.date = entry.date;
    if (!entry.journal.isEmpty() && load(entry.journal, kJournalBound)) {
        // The title line, then the lines of the text, as the program reads
        // them: a CR or CR LF ends a line, and a lone LF ends one as a
        // reader sees it. The file is decoded at once: CR and LF are never
        // part of a CP932 character, so this reads every line as decoding
        // it alone would.
        day.hasJournal = true;
        decodeCp932Into(m_bytes.constData(), m_bytes.size(), m_text);
        // Counted before the text is split, so the title is included.
        m_replaced += countReplacements(m_text);
        QStringList lines = splitLines(m_text);
        // "A\rB\r" splits into "A", "B" and an empty line, and the empty one is dropped. After a
        // lone LF at the end the empty line is kept.
        if (m_text.endsWith(u'\r') || m_text.endsWith(QLatin1String("\r\n")))
            lines.removeLast(); // the end of the last line, not an empty line after it
        // An empty file has no lines. It still counts as a journal, with an empty title and no
        // text.
        if (!lines.isEmpty())
            day.title = lines.takeFirst();
        day.lines = std::move(lines);
    }
    // A day whose journal is missing or could not be read has no pictures in the export either.
    if (m_pictures && day.hasJournal) {
        const Day date{entry.date.year(), entry.date.month(), entry.date.day()};
        for (const Picture &picture : listPictures(m_folder, date))
            day.pictures.append({pictureRelativePath(date, picture.name), picture.path});
    }
    if (!entry.health.isEmpty() && load(entry.health, kRecordBound)) {
        day.hasHealth = true;
        const QStringList values = recordValues(m_bytes, kHealthFields);
        for (int f = 0; f < kHealthFields; ++f) {
            // at() needs an element for each field, so recordValues() is asked for exactly
            // kHealthFields of them.
            day.health[f] = values.at(f);
            m_replaced += countReplacements(values.at(f));
        }
    }
    return day;
}

QString dayHeading(const ExportDay &day)
{
    QString heading = dateCaption(day.date.year(), day.date.month(), day.date.day());
    // An ideographic space parts the date from the title; without a title the heading is the date
    // alone.
    if (day.hasJournal && !day.title.isEmpty())
        heading += u'\u3000' + day.title;
    return heading;
}

QString markdownLine(const QString &line)
{
    // Characters that take part in CommonMark (and common extensions: tables,
    // strikethrough) anywhere in a line; a backslash before any ASCII
    // punctuation shows it as itself.
    const auto anywhere = [](QChar c) {
        // Characters that matter only at the start of a line, such as "-" or the "." of "1.", are
        // not in this list; the loop at the end deals with them.
        switch (c.unicode()) {
        case u'\\':
        case u'`':
        case u'*':
        case u'_':
        case u'[':
        case u']':
        case u'<':
        case u'>':
        case u'#':
        case u'!':
        case u'|':
        case u'~':
        case u'&':
            return true;
        default:
            return false;
        }
    };
    // Most lines of a Japanese diary hold nothing to escape.
    const auto plain = [](QChar c) { return c.unicode() >= 0x80 || c.isLetter(); };
    if (!line.isEmpty() && plain(line.front()) && plain(line.back())
        && std::none_of(line.cbegin(), line.cend(), anywhere))
        return line;
    qsizetype lead = 0;
    while (lead < line.size() && (line.at(lead) == u' ' || line.at(lead) == u'\t'))
        ++lead;
    // Stops at lead, so a line of nothing but blanks is written once, by the first call of
    // spaces(), and not a second time as its own end.
    qsizetype trail = line.size();
    while (trail > lead && (line.at(trail - 1) == u' ' || line.at(trail - 1) == u'\t'))
        --trail;
    // Spaces at either end would be dropped (or, four of them, make code, or,
    // two at the end, a line break): they are written as character references.
    const auto spaces = [&line](qsizetype from, qsizetype to) {
        QString out;
        for (qsizetype i = from; i < to; ++i)
            out += line.at(i) == u'\t' ? QStringLiteral("&#9;") : QStringLiteral("&#32;");
        return out;
    };
    QString out = spaces(0, lead);
    // At the start of a line: a list item, a setext underline, a thematic
    // break, an ordered list item ("1." or "1)").
    qsizetype digits = lead;
    // digits stops just past a leading run of digits, where a "." or ")" would make a list number.
    // Without such digits it equals lead.
    while (digits < trail && line.at(digits).unicode() >= u'0' && line.at(digits).unicode() <= u'9')
        ++digits;
    for (qsizetype i = lead; i < trail; ++i) {
        const QChar c = line.at(i);
        const bool start = i == lead && (c == u'-' || c == u'+' || c == u'=');
        // "12. x" becomes "12\. x". "3.5" becomes "3\.5" too, which does no harm since the
        // backslash is not shown.
        const bool listNumber = i == digits && digits > lead && (c == u'.' || c == u')');
        if (start || listNumber || anywhere(c))
            out += u'\\';
        out += c;
    }
    return out + spaces(trail, line.size());
}

QString csvField(const QString &value)
{
    // Most values pass unchanged. A comma, a quote or a line end would otherwise be taken for the
    // end of a cell or a row.
    if (!value.contains(u',') && !value.contains(u'"') && !value.contains(u'\r') && !value.contains(u'\n'))
        return value;
    QString quoted = value;
    // A quote inside is doubled: a"b is written as "a""b".
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString csvTextField(const QString &value)
{
    // What Excel, LibreOffice and Google Sheets begin a formula with, and a
    // TAB or CR, which some of them pass over before one.
    if (!value.isEmpty()) {
        // Only the first character counts, so "-5" becomes "'-5" and "1-5" stays as it is.
        switch (value.front().unicode()) {
        case u'=':
        case u'+':
        case u'-':
        case u'@':
        case u'\t':
        case u'\r':
            // With the apostrophe in front a spreadsheet takes the cell for text. It goes on
            // before the quoting, so that it stands inside the quotes when there are any.
            return csvField(u'\'' + value);
        default:
            break;
        }
    }
    return csvField(value);
}

QString csvHeader()
{
    // The date, the health fields as text, then the number columns. csvRow() must add its cells in
    // this same order.
    QStringList cells{QStringLiteral("日付")};
    for (const char16_t *caption : kHealthCaptions)
        cells << csvField(QString::fromUtf16(caption));
    for (const NumberColumn &column : kNumberColumns)
        cells << QString::fromUtf16(column.caption);
    return cells.join(u',');
}

QString csvRow(const ExportDay &day)
{
    QStringList cells{exportDateText(day.date)};
    DayNumbers numbers;
    numbers.date = day.date;
    for (int f = 0; f < kHealthFields; ++f) {
        cells << csvTextField(day.health.at(f));
        // The notes are the one field not read as a number.
        if (f < kHealthFields - 1)
            numbers.fields[f] = readNumber(day.health.at(f));
    }
    for (const NumberColumn &column : kNumberColumns) {
        // A value that gives no number leaves its cell empty, while the text cell of the same row
        // still shows what was entered.
        const Values values = valuesOf(numbers, column.measure);
        cells << numberText(column.second ? values.second : values.first);
    }
    return cells.join(u',');
}

QString exportSummaryText(const ExportSummary &summary)
{
    QString text = QStringLiteral("%1日分を書き出しました。").arg(summary.days);
    if (summary.replacedBytes > 0)
        text += QStringLiteral("\nシフトJISとして読めないバイトが %1 個あり、「\uFFFD」(U+FFFD) に置き換えました。")
                    .arg(summary.replacedBytes);
    const auto names = [](const QStringList &files) {
        // Keeps the message short: of seven files, five are named and " ほか 2 個" follows.
        constexpr int kShown = 5;
        QString list = files.mid(0, kShown).join(QStringLiteral("、"));
        if (files.size() > kShown)
            list += QStringLiteral(" ほか %1 個").arg(files.size() - kShown);
        return list;
    };
    if (!summary.unreadableFiles.isEmpty())
        text += QStringLiteral("\n読めなかったため書き出していないファイル: %1").arg(names(summary.unreadableFiles));
    if (!summary.tooLargeFiles.isEmpty())
        text +=
            QStringLiteral("\n大きすぎるため始めの部分だけを書き出したファイル: %1").arg(names(summary.tooLargeFiles));
    if (!summary.outsideLinks.isEmpty())
        text += QStringLiteral("\n日記のフォルダーの外を指すリンクのため書き出していないファイル: %1")
                    .arg(names(summary.outsideLinks));
    return text;
}

// The frame shared by the exports: checks the output, lists the days, lets write produce the
// content, and gathers what the source could not read. write returns 0 or an errno value and
// counts the days it wrote in its last argument.
ExportSummary exportWith(const DataFolder &folder, const ExportOptions &options, const ExportTarget &output,
                         const ExportWrite &write)
{
    ExportSummary summary;
    summary.output = output.shown();
    // Checked before the folder is listed or the output opened. A stream has only a descriptor to
    // go by, a file its path.
    summary.result = output.isStream() ? exportStreamAllowed(folder, output.fd(), output.shown())
                                       : exportOutputAllowed(folder, output.path());
    if (!summary.result.ok())
        return summary;
    ExportSource source(folder, options);
    if (!source.folderReadable()) {
        summary.result = systemFailure(folder.path(), ENOENT);
        return summary;
    }
    summary.result = writeExportTarget(output, [&](int fd) { return write(fd, source, summary.days); });
    // A stop travels as the error ECANCELED that write returns, so it is told from a real failure
    // by that number.
    summary.stopped = summary.result.status == Result::Status::SystemError && summary.result.errorNumber == ECANCELED;
    // Asked only now, because the source fills these while write reads the days.
    summary.replacedBytes = source.replacedBytes();
    summary.unreadableFiles = source.unreadableFiles();
    summary.tooLargeFiles = source.tooLargeFiles();
    summary.outsideLinks = source.outsideLinks();
    return summary;
}

ExportSummary exportText(const DataFolder &folder, const ExportOptions &options, const ExportTarget &output,
                         const std::atomic<bool> &stop, const ExportProgress &progress)
{
    const DayWriter writer(options);
    return exportWith(folder, options, output, [&](int fd, ExportSource &source, int &days) {
        // Days are gathered to at least 1 MiB before a write, which keeps the writes few and the
        // memory small even for a long diary.
        constexpr qsizetype kPiece = qsizetype(1024) * 1024;
        const qsizetype total = source.dayCount();
        QByteArray piece = writer.begin();
        for (qsizetype i = 0; i < total; ++i) {
            // Looked at once for each day, so a stop takes effect between two days.
            if (stop.load(std::memory_order_relaxed))
                return ECANCELED;
            const ExportDay day = source.read(i);
            if (day.hasJournal || day.hasHealth) {
                // The first day is the first one written, not i == 0: if the earliest day could
                // not be read, a test on i would put a comma before the first JSON object.
                piece += writer.day(day, days == 0);
                ++days;
            }
            if (piece.size() >= kPiece) {
                if (const int error = writeFully(fd, piece.constData(), piece.size()))
                    return error;
                piece.clear();
            }
            // Counts days passed over as well, so the progress reaches total even when some could
            // not be read.
            if (progress)
                progress(i + 1, total);
        }
        // Also reached without any days, so the CSV header or the JSON frame is written all the
        // same.
        piece += writer.end();
        return writeFully(fd, piece.constData(), piece.size());
    });
}

} // namespace quilmo
