// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/diary/DayTemplate.h"

#include "store/calendar/JapaneseCalendar.h"
#include "store/diary/UserSettings.h"

namespace quilmo {

namespace {

// Fills the fields of a new day's template with that day's date, weekday, era year and holiday,
// and keeps the template as one value in the user's settings. fillDayTemplate reads no settings:
// its caller passes the text in, for instance what dayTemplate returned.
const QString kTemplateKey = QStringLiteral("journal/template");

// The era year of the day itself: 「平成31年」 on 30 April 2019, 「令和元年」 the
// day after.
QString eraYearOf(const Day &day)
{
    const QString date = eraDate(day.year, day.month, day.day);
    const qsizetype year = date.indexOf(u'年');
    return year < 0 ? QString() : date.left(year + 1);
}

} // namespace

QString fillDayTemplate(const QString &text, const Day &day)
{
    if (!isValidDay(day.year, day.month, day.day))
        return text;
    // In the order of kTemplateFields, because the index of the field found there picks the value
    // here; a field added to one list needs its value in the other.
    const QString values[] = {QStringLiteral("%1年%2月%3日").arg(day.year).arg(day.month).arg(day.day),
                              WeekName(day.year, day.month, day.day).value_or(QString()), eraYearOf(day),
                              holidayName(day.year, day.month, day.day)};
    // One pass from the start: a value filled in is never read as a field.
    QString filled;
    filled.reserve(text.size());
    qsizetype at = 0;
    while (at < text.size()) {
        bool matched = false;
        if (text[at] == u'{') {
            for (size_t field = 0; field < std::size(kTemplateFields); ++field) {
                const QStringView name(kTemplateFields[field]);
                // Near the end of the text mid gives a shorter piece, so an unfinished field does
                // not match and its brace is copied as text.
                if (QStringView(text).mid(at, name.size()) == name) {
                    filled += values[field];
                    at += name.size();
                    matched = true;
                    break;
                }
            }
        }
        if (!matched)
            filled += text[at++];
    }
    return filled;
}

QString dayTemplate() { return userSettings().value(kTemplateKey).toString(); }

bool setDayTemplate(const QString &text)
{
    if (text.size() > kTemplateMaxChars)
        return false;
    QSettings settings = userSettings();
    if (text.isEmpty())
        settings.remove(kTemplateKey);
    else
        settings.setValue(kTemplateKey, text);
    // Writes now rather than at some later time, so that the status read next covers this change.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace quilmo
