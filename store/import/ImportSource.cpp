// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/import/ImportSource.h"

#include "store/diary/Cp932.h"
#include "store/exchange/Export.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QTimeZone>

namespace quilmo {
namespace {

// Turns the bytes of other diaries' files into the entries, health records, pictures and problems
// of one ImportSourceData. A reader only appends to it. A JSON file that is broken as a whole, or
// lacks the shape its reader checks for, clears readable and ends the reading, while a bad entry
// adds a problem and the loop goes on. The JSON readers all start with jsonObject, and the plain
// jrnl reader gets its text from decodeDayFile. The table here ties each format to its
// command-line name and its label, for lookups in either direction.
constexpr struct {
    ImportFormat format;
    const char *name;
    const char16_t *label;
} kFormats[] = {
    {ImportFormat::Json, "json", u"Quilmo JSON"},    {ImportFormat::Jrnl, "jrnl", u"jrnl"},
    {ImportFormat::DayOne, "dayone", u"Day One"},    {ImportFormat::RedNotebook, "rednotebook", u"RedNotebook"},
    {ImportFormat::Folder, "folder", u"フォルダー"},
};

// The index counts from zero, as in the JSON array; the line numbers that readJrnlText reports
// count from one.
QString entryWhere(int index) { return QStringLiteral("entries[%1]").arg(index); }

// The JSON document of bytes, or a problem: the parser's words and where.
std::optional<QJsonObject> jsonObject(const QByteArray &bytes, ImportSourceData &data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        data.problems << ImportProblem{QStringLiteral("%1 バイト目").arg(error.offset),
                                       QStringLiteral("JSON として読めません（%1）").arg(error.errorString())};
        data.readable = false;
        return std::nullopt;
    }
    // Valid JSON may also be an array at the top, which has no named values for the readers to
    // look up.
    if (!document.isObject()) {
        data.problems << ImportProblem{QString(), QStringLiteral("JSON の一番外がオブジェクトではありません")};
        data.readable = false;
        return std::nullopt;
    }
    return document.object();
}

// "HH:MM" or "HH:MM:SS"; none for anything else.
QTime timeFromText(QStringView text)
{
    // "09:05" passes the first pattern; "09:05:30" fails it and passes the second. If both fail,
    // the invalid time is returned and the caller decides what that means.
    QTime time = QTime::fromString(text.toString(), QStringLiteral("HH:mm"));
    if (!time.isValid())
        time = QTime::fromString(text.toString(), QStringLiteral("HH:mm:ss"));
    return time;
}

// Line breaks at either end of a text, which jrnl and Day One add around it.
QString trimmedLines(const QString &text)
{
    // Only CR and LF go, so spaces that indent the first line stay. For CR LF "ab" LF, from stops
    // at 2 and to at 4, which leaves "ab"; a text of nothing but line breaks gives an empty one.
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && (text.at(from) == u'\n' || text.at(from) == u'\r'))
        ++from;
    while (to > from && (text.at(to - 1) == u'\n' || text.at(to - 1) == u'\r'))
        --to;
    return text.mid(from, to - from);
}

} // namespace

// Gives an empty string for a format that has no row in the table.
QString importFormatName(ImportFormat format)
{
    for (const auto &f : kFormats)
        if (f.format == format)
            return QLatin1String(f.name);
    return {};
}

// Upper and lower case count as the same, so "JRNL" finds Jrnl; an unknown name gives nullopt.
std::optional<ImportFormat> importFormatFromName(const QString &name)
{
    for (const auto &f : kFormats)
        if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            return f.format;
    return std::nullopt;
}

QString importFormatLabel(ImportFormat format)
{
    for (const auto &f : kFormats)
        if (f.format == format)
            return QString::fromUtf16(f.label);
    return {};
}

QString crlfLines(const QString &text)
{
    QString out;
    // The extra sixteenth is room for added CRs. It is only an estimate: the string grows when
    // there are more short lines.
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A CR takes a following LF with it, so CR LF counts as one break and text that already
        // has CR LF comes out unchanged. "a" CR LF CR "b" keeps its two breaks.
        if (c == u'\r') {
            out += QLatin1String("\r\n");
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n') {
            out += QLatin1String("\r\n");
        } else {
            out += c;
        }
    }
    return out;
}

QString decodeDayFile(const QByteArray &bytes, int *replaced)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    // Stateless makes a sequence cut off at the end of the bytes an error; otherwise the decoder
    // would hold it back for a next call that never comes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() does its work only when its result becomes a QString. With auto here, hasError()
    // would be asked before anything was decoded.
    QString text = utf8.decode(view);
    // A single invalid sequence sends the whole file through CP932; the two encodings are never
    // mixed within one text.
    if (utf8.hasError())
        text = decodeCp932(view.data(), view.size());
    if (replaced)
        *replaced = int(text.count(QChar::ReplacementCharacter));
    return text;
}

void readQuilmoJson(const QByteArray &bytes, ImportSourceData &data)
{
    const auto root = jsonObject(bytes, data);
    if (!root)
        return;
    // Other programs' exports can be valid JSON objects too, so the format mark is checked before
    // any day is read.
    if (root->value(QLatin1String("format")).toString() != QLatin1String("quilmo-export")) {
        data.problems << ImportProblem{
            QString(), QStringLiteral("この日記の JSON の書き出しではありません（format が quilmo-export でない）")};
        data.readable = false;
        return;
    }
    const QJsonArray days = root->value(QLatin1String("days")).toArray();
    for (qsizetype i = 0; i < days.size(); ++i) {
        const QString where = QStringLiteral("days[%1]").arg(i);
        const QJsonObject day = days.at(i).toObject();
        const QString dateText = day.value(QLatin1String("date")).toString();
        const QDate date = exportDateFromText(dateText);
        if (!date.isValid()) {
            data.problems << ImportProblem{where, QStringLiteral("日付「%1」が読めません").arg(dateText)};
            continue;
        }
        // A missing journal is normal and passes quietly. A JSON null is not undefined, so it is
        // reported like any other value of the wrong kind.
        if (const QJsonValue journal = day.value(QLatin1String("journal")); journal.isObject()) {
            const QJsonObject object = journal.toObject();
            // The export keeps days without times, so the time stays invalid. hasTitle is true
            // even for an empty title, which keeps the first line of the body from being taken as
            // one.
            ImportEntry entry{date,
                              QTime(),
                              true,
                              object.value(QLatin1String("title")).toString(),
                              object.value(QLatin1String("body")).toString(),
                              where};
            data.entries << entry;
        } else if (!journal.isUndefined()) {
            data.problems << ImportProblem{where, QStringLiteral("journal がオブジェクトではありません")};
        }
        // Read apart from the journal: a day may give an entry, a health record, both or neither.
        if (const QJsonValue health = day.value(QLatin1String("health")); health.isObject()) {
            ImportHealth record{date, {}};
            const QJsonObject object = health.toObject();
            // A field that is missing or is not a string is stored as an empty string.
            for (int f = 0; f < kHealthFields; ++f)
                record.fields[f] = object.value(QLatin1String(kHealthJsonNames[f])).toString();
            data.health << record;
        } else if (!health.isUndefined()) {
            data.problems << ImportProblem{where, QStringLiteral("health がオブジェクトではありません")};
        }
    }
}

void readJrnlJson(const QByteArray &bytes, ImportSourceData &data)
{
    const auto root = jsonObject(bytes, data);
    if (!root)
        return;
    const QJsonValue entries = root->value(QLatin1String("entries"));
    // Without this check a file of another kind would look like a journal with no entries.
    if (!entries.isArray()) {
        data.problems << ImportProblem{QString(), QStringLiteral("entries の配列がありません")};
        data.readable = false;
        return;
    }
    const QJsonArray array = entries.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonObject object = array.at(i).toObject();
        const QString dateText = object.value(QLatin1String("date")).toString();
        const QDate date = QDate::fromString(dateText, Qt::ISODate);
        if (!date.isValid()) {
            data.problems << ImportProblem{entryWhere(int(i)), QStringLiteral("日付「%1」が読めません").arg(dateText)};
            continue;
        }
        const QString timeText = object.value(QLatin1String("time")).toString();
        const QTime time = timeFromText(timeText);
        // An unreadable time costs only the time: "25:00" adds a problem and the entry is still
        // taken. A missing or empty time is no problem at all.
        if (!time.isValid() && !timeText.isEmpty())
            data.problems << ImportProblem{
                entryWhere(int(i)), QStringLiteral("時刻「%1」が読めないため、時刻なしで取り込みます").arg(timeText)};
        data.entries << ImportEntry{date,
                                    time,
                                    true,
                                    object.value(QLatin1String("title")).toString(),
                                    trimmedLines(object.value(QLatin1String("body")).toString()),
                                    entryWhere(int(i))};
    }
}

void readJrnlText(const QByteArray &bytes, ImportSourceData &data)
{
    // "[YYYY-MM-DD HH:MM] title" begins an entry (seconds and AM/PM too, as
    // other time formats write them); the lines after it, to the next such
    // line, are its text.
    const QString text = decodeDayFile(bytes);
    const QStringList lines = text.split(u'\n');
    // Points at the last element of data.entries while its lines are being gathered. Appending may
    // move the list's elements, so the pointer has to be set anew after each append.
    ImportEntry *current = nullptr;
    bool leftOut = false; // within an entry whose date did not parse
    QStringList body;
    // Closes the open entry by giving it the gathered lines. With no entry open it only empties
    // the buffer.
    const auto finish = [&] {
        if (current)
            current->text = trimmedLines(body.join(u'\n'));
        body.clear();
    };
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines.at(n);
        // The split is at LF alone, so a file with CR LF still has a CR at the end of each line.
        if (line.endsWith(u'\r'))
            line.chop(1);
        const qsizetype close = line.startsWith(u'[') ? line.indexOf(u']') : -1;
        const QString stamp = close > 0 ? line.mid(1, close - 1) : QString();
        // 16 is the length of "2024-05-01 09:30". The size is tested first because at() needs a
        // valid index. A line such as "[x] done" fails here and stays ordinary text.
        if (close > 0 && stamp.size() >= 16 && stamp.at(4) == u'-' && stamp.at(7) == u'-' && stamp.at(10) == u' ') {
            const QDate date = QDate::fromString(stamp.left(10), Qt::ISODate);
            QString clock = stamp.mid(11).trimmed();
            const bool pm = clock.endsWith(QLatin1String("PM"), Qt::CaseInsensitive);
            const bool am = clock.endsWith(QLatin1String("AM"), Qt::CaseInsensitive);
            if (am || pm)
                clock = clock.chopped(2).trimmed();
            QTime time = timeFromText(clock);
            // Hour 12 counts as 0 and PM adds 12: 12:30 AM moves by -12 hours to 00:30, 12:30 PM
            // by 0, and 01:05 PM by +12 to 13:05. An hour outside 1 to 12 is left as it was read.
            if ((am || pm) && time.isValid() && time.hour() >= 1 && time.hour() <= 12)
                time = time.addSecs(((pm ? 12 : 0) + (time.hour() == 12 ? -12 : 0)) * 3600);
            // A bad clock leaves the entry out just as a bad date does, unlike in readJrnlJson,
            // where the entry stays without a time.
            if (!date.isValid() || !time.isValid()) {
                // An entry whose date does not parse: its lines stay with none.
                finish();
                // With no current entry and leftOut set, the lines that follow are dropped without
                // a problem each, since the one added here covers them all.
                current = nullptr;
                leftOut = true;
                data.problems << ImportProblem{
                    QStringLiteral("%1 行目").arg(n + 1),
                    QStringLiteral("日付「%1」が読めないため、次の日付の行までを取り込みません").arg(stamp)};
                continue;
            }
            // Must come before the append below: it writes through current, which the append may
            // leave dangling.
            finish();
            leftOut = false;
            data.entries << ImportEntry{
                date, time, true, line.mid(close + 1).trimmed(), QString(), QStringLiteral("%1 行目").arg(n + 1)};
            current = &data.entries.last();
            continue;
        }
        // Text goes to the open entry, blank lines included. Lines before the first stamp are each
        // reported, except blank ones.
        if (current)
            body << line;
        else if (!leftOut && !line.trimmed().isEmpty())
            data.problems << ImportProblem{QStringLiteral("%1 行目").arg(n + 1),
                                           QStringLiteral("日付の行の前の行は、どの日にも属さないため取り込みません")};
    }
    // The last entry has no stamp line after it to close it; without this call its text would be
    // lost.
    finish();
}

void readDayOneJson(const QByteArray &bytes, const QList<QByteArray> &members, ImportSourceData &data)
{
    const auto root = jsonObject(bytes, data);
    if (!root)
        return;
    const QJsonArray entries = root->value(QLatin1String("entries")).toArray();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QJsonObject object = entries.at(i).toObject();
        const QString stamp = object.value(QLatin1String("creationDate")).toString();
        QDateTime when = QDateTime::fromString(stamp, Qt::ISODate);
        if (!when.isValid()) {
            data.problems << ImportProblem{entryWhere(int(i)), QStringLiteral("日時「%1」が読めません").arg(stamp)};
            continue;
        }
        const QString zoneName = object.value(QLatin1String("timeZone")).toString();
        const QTimeZone zone(zoneName.toUtf8());
        // The zone decides the day: 2024-05-01T22:30:00Z in Asia/Tokyo becomes 07:30 on
        // 2024-05-02. An unknown zone falls back to UTC, and a problem says so because the day may
        // differ.
        if (zone.isValid()) {
            when = when.toTimeZone(zone);
        } else {
            when = when.toUTC();
            data.problems << ImportProblem{
                entryWhere(int(i)),
                QStringLiteral("時間帯「%1」が分からないため、UTC の日付で取り込みます").arg(zoneName)};
        }
        // No title is given here, so hasTitle is false and the first line of the text serves as
        // one.
        data.entries << ImportEntry{when.date(),
                                    when.time(),
                                    false,
                                    QString(),
                                    trimmedLines(object.value(QLatin1String("text")).toString()),
                                    entryWhere(int(i))};
        const QJsonArray photos = object.value(QLatin1String("photos")).toArray();
        for (const auto &value : photos) {
            const QJsonObject photo = value.toObject();
            const QString md5 = photo.value(QLatin1String("md5")).toString();
            const QString type = photo.value(QLatin1String("type")).toString();
            QString member = QStringLiteral("photos/%1.%2").arg(md5, type);
            // The exact name is tried first, then any member with the same md5 and another suffix.
            // The dot after the md5 makes sure that the whole of it matched, and an empty md5
            // matches nothing in this search.
            if (!members.contains(member.toUtf8())) {
                // The archive may name the file by another suffix; look for the md5.
                for (const QByteArray &name : members)
                    if (!md5.isEmpty() && name.startsWith(QByteArray("photos/") + md5.toUtf8() + '.'))
                        member = QString::fromUtf8(name);
            }
            const QString reference =
                QStringLiteral("dayone-moment://") + photo.value(QLatin1String("identifier")).toString();
            // A photo whose file was not found is still listed, with an empty member, so its
            // reference in the text is not lost.
            data.pictures << ImportPicture{when.date(), members.contains(member.toUtf8()) ? member : QString(),
                                           reference};
        }
    }
}

} // namespace quilmo
