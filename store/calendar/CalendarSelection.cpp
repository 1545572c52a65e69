// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/calendar/CalendarSelection.h"

#include "store/calendar/DateKey.h"

namespace quilmo {
namespace {

constexpr int kLowestYear = -32768;
constexpr int kHighestYear = 32767;
constexpr int kPreviousYearEntry = 0;
constexpr int kDecemberEntry = 12;

} // namespace

std::optional<int> captionYear(const QString &caption)
{
    bool ok = false;
    const int year = caption.toInt(&ok);
    // The range is checked after the conversion, so "32768" fits an int and still names no year.
    if (!ok || year < kLowestYear || year > kHighestYear)
        return std::nullopt;
    return year;
}

bool CalendarSelection::isDay() const { return year && isValidDay(*year, month, day); }

int dayListEntries(int year, int month)
{
    // The month entries -1, 0 and 13 have no days, so only the two navigation entries remain.
    if (month < 1 || month > 12)
        return 2;
    return 2 + daysInMonth(year, month);
}

bool CalendarNavigation::addYears(int delta)
{
    if (!m_selection.year)
        return false;
    // The sum is checked before it is stored, so a refused step leaves the year as it was.
    const int year = *m_selection.year + delta;
    if (year > kHighestYear || year < kLowestYear)
        return false;
    m_selection.year = year;
    return true;
}

void CalendarNavigation::yearButton(int index)
{
    if (!m_selection.year)
        return;
    if (index == 0) {
        if (*m_selection.year < 2)
            return; // year 1 is the first
        addYears(-1);
    } else if (!addYears(1)) {
        return; // at year 32767 the calendar goes no further
    }
    // The month entry is unchanged and chooseMonth would ignore it, so the list is built directly;
    // the day goes back to 1.
    buildList(m_selection.yearNumber(), m_selection.month);
}

void CalendarNavigation::chooseMonth(int entry)
{
    if (entry == m_selection.month)
        return; // the same entry again is no choice
    m_selection.month = entry;
    monthChosen();
}

void CalendarNavigation::monthChosen()
{
    if (m_selection.month < 0)
        return;
    if (m_selection.month == kPreviousYearEntry) {
        addYears(-1);
        // The nested choice already builds December's list, and the call below builds it again.
        // Entry 13 has no branch here: its list has two entries, so buildList's choice of entry 1
        // is the last one, and dayChosen moves on to January of the next year.
        chooseMonth(kDecemberEntry);
    }
    buildList(m_selection.yearNumber(), m_selection.month);
}

void CalendarNavigation::chooseDay(int entry)
{
    if (entry == m_selection.day)
        return;
    m_selection.day = entry;
    dayChosen();
}

void CalendarNavigation::dayChosen()
{
    const int chosen = m_selection.day;
    // Counted for the list the entry was chosen from, before a nested month choice replaces it.
    const int entries = dayListEntries(m_selection.listYear, m_selection.listMonth);
    if (chosen < 0)
        return;
    if (chosen == 0) {
        if (m_selection.month <= 1) {
            addYears(-1);
            chooseMonth(kDecemberEntry);
        } else {
            chooseMonth(m_selection.month - 1);
        }
        // chooseMonth has rebuilt the list by now, so the count is the new month's: entry 0 in
        // March 1998 leads to February with 30 entries, and day 28 is chosen.
        chooseDay(dayListEntries(m_selection.listYear, m_selection.listMonth) - 2); // the month's last day
    } else if (chosen == entries - 1) {
        if (m_selection.month >= kDecemberEntry) {
            // Past December 32767 there is no next year: stay in December.
            chooseMonth(addYears(1) ? 1 : kDecemberEntry);
        } else {
            chooseMonth(m_selection.month + 1);
        }
        chooseDay(1);
    }
}

void CalendarNavigation::buildList(int year, int month)
{
    m_builds.append({year, month});
    m_selection.listYear = year;
    m_selection.listMonth = month;
    // Without this reset, chooseDay(1) would return early when day 1 was selected before, and
    // dayChosen would not run.
    m_selection.day = -1; // the list was emptied without a choice
    chooseDay(1);
}

// The day should be valid for the month, since it is handled as a list entry: 31 in June is the
// last of 32 entries and moves on to July 1.
void CalendarNavigation::showDay(int year, int month, int day)
{
    m_selection.year = year;
    if (m_selection.month == month)
        buildList(year, month);
    else
        chooseMonth(month);
    chooseDay(day);
}

} // namespace quilmo
