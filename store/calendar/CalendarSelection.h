// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The calendar panel's selection as a value, and its navigation without any
// window: the year, the month list's entry and the day list's entry, and the
// month whose days the day list holds. A move is handled as the panel's lists
// handle a choice: a choice the handling makes itself (the month before, the
// next year) is handled at once, nested, as if the user had made it, so a
// move may build the day list more than once; the navigation records each
// build for the panel to show.
#include <QList>
#include <QString>

#include <optional>

namespace quilmo {

// The month list's entries: 0 "前の年へ", 1 to 12 the months, 13 "次の年へ".
// The day list's entries: 0 "前の月へ", the days, and last "次の月へ".
struct CalendarSelection {
    std::optional<int> year; // nothing while the year caption is not a 16-bit number
    int month = -1; // the month list's entry; -1 before one is chosen
    int day = -1; // the day list's entry; -1 right after the list is built
    // The year and month whose days the day list holds (0, 0 before the first build).
    int listYear = 0;
    int listMonth = 0;

    // The year as a day list is built for it: 0 without a year.
    int yearNumber() const { return year.value_or(0); }
    // The selected day, when the entries name a valid one.
    bool isDay() const;
    bool operator==(const CalendarSelection &) const = default;
};

// The year a caption names: a decimal number in the 16-bit range, or nothing.
std::optional<int> captionYear(const QString &caption);

// How many entries the day list has for a year and month: the days of a
// valid month and the two navigation entries.
int dayListEntries(int year, int month);

struct ListBuild {
    int year;
    int month;
};

class CalendarNavigation {
public:
    explicit CalendarNavigation(const CalendarSelection &start) : m_selection(start) {}

    // bYear(0) a year back (not before year 1), bYear(1) a year on (not past 32767).
    void yearButton(int index);
    void chooseMonth(int entry);
    void chooseDay(int entry);
    // Builds the day list for a year and month and chooses its entry 1.
    void buildList(int year, int month);
    // Shows a day as navigation does: its year, its month's list, the day chosen.
    void showDay(int year, int month, int day);

    const CalendarSelection &selection() const { return m_selection; }
    // The day list's builds, in order.
    const QList<ListBuild> &builds() const { return m_builds; }

private:
    void monthChosen();
    void dayChosen();
    bool addYears(int delta);

    CalendarSelection m_selection;
    QList<ListBuild> m_builds;
};

} // namespace quilmo
