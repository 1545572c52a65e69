// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The template of a new day: a text the journal window starts with when the
// day has no journal yet, its fields filled in for the day. It is kept in the
// user's settings, empty until the user sets one; it never writes a journal
// by itself.
#include "store/calendar/DateKey.h"

#include <QString>

namespace quilmo {

// The fields a template may hold, in the order they are offered.
inline constexpr const char16_t *kTemplateFields[] = {u"{日付}", u"{曜日}", u"{和暦}", u"{祝日}"};

// The template with its fields filled in for the day: {日付} 「2024年6月5日」,
// {曜日} 「水」, {和暦} the era year of that day 「令和6年」 (empty before
// 1873), {祝日} the holiday's name or nothing. Anything else, a brace too, is
// kept as written.
QString fillDayTemplate(const QString &text, const Day &day);

// The longest template kept. A template is a new day's skeleton; the
// settings are written whole at each change of any setting, so a text of
// 100,000 characters would be written again at each of them.
inline constexpr qsizetype kTemplateMaxChars = 10000;

// The template as the user set it (line ends as LF), empty by default.
QString dayTemplate();
// Keeps the template in the settings; false when they could not be written
// or the text is longer than kTemplateMaxChars (then nothing is changed).
bool setDayTemplate(const QString &text);

} // namespace quilmo
