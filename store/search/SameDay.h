// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The same day across the years, as a ten-year diary (十年日記) shows it:
// for one month and day, every year whose journal or health record of that
// day exists, with the beginning of each. Only the files of that day are
// read; the folder is listed once, for the span of years it holds.
#include "store/diary/DataFolder.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quilmo {

// The first and last year of the day files in a folder (one listing), or
// an empty span when it holds none or cannot be read.
struct YearSpan {
    int first = 0;
    int last = -1;
    bool isEmpty() const { return last < first; }
    // The span grown to hold the year.
    YearSpan including(int year) const;
};
YearSpan yearsWithFiles(const DataFolder &folder);
// Every year that has an entry named as a day file in the folder (one
// listing; a folder where a file should be counts too), oldest first.
QList<int> yearsOfFiles(const DataFolder &folder);

struct SameDayEntry {
    int year = 0;
    bool journal = false; // a journal file of that day exists
    bool health = false; // a health file of that day exists
    bool unreadable = false; // a file of that day exists but cannot be read
    QString title; // the journal's title, its beginning
    QStringList lines; // the first lines of the journal text, each its beginning
    QString healthSummary; // the health record's filled fields, "体重(kg) 62.5　体温(゜C) 36.5"
};

// How much of an entry is shown.
inline constexpr int kSameDayLines = 3;
inline constexpr qsizetype kSameDayLineChars = 120;

// The entries of month and day for the years of span, newest first; a year
// without either file of that day is left out, and 29 February is looked for
// in leap years only. A year whose day shares its file name with another day
// that owns it (202/12/5 and 2021/2/5) is left out too, and so is a file that
// is a link out of the folder.
QList<SameDayEntry> sameDayEntries(const DataFolder &folder, int month, int day, YearSpan span);
// The same for the given years alone (oldest first, each once): a window that
// follows the calendar looks only in the years that have files and those the
// user went to, never through every year between year 1 and 9999.
QList<SameDayEntry> sameDayEntries(const DataFolder &folder, int month, int day, const QList<int> &years);

} // namespace quilmo
