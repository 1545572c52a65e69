// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Searching every journal entry and health record of a folder: which files
// are searched, how a query is split and compared, and what a found day
// reports. No windows; the search window runs it on a thread of its own.
#include "store/diary/DataFolder.h"
#include "store/diary/DayFiles.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace quilmo {

// The words of a query: split at ASCII and ideographic spaces (and tabs),
// empty words dropped. A query of only spaces has no words.
QStringList queryWords(const QString &query);

// Text as a loose comparison sees it: NFKC (ｱ = ア, Ａ = A, ９ = 9, ﾃﾞ = デ)
// and case folding (A = a); hiragana and katakana stay different.
QString foldForSearch(const QString &text);

// Where the first of the words occurs in a line, in the line's own characters
// (offset, length), or offset -1. loose compares folded text.
struct Found {
    qsizetype offset = -1;
    qsizetype length = 0;
};
Found findFirst(const QString &line, const QStringList &words, bool loose);

// The kinds of day file searched, and how words are compared.
struct SearchOptions : DayFileKinds {
    bool loose = true; // 全角・半角、大文字・小文字を区別しない
};

// A day's file that holds every word.
struct SearchHit {
    using Kind = DayFileKind;
    int year = 0;
    int month = 0;
    int day = 0;
    Kind kind = Kind::Journal;
    QString what; // the journal's title, or the caption of the health field
    QString line; // the first line that holds a word
    Found found; // where in that line
    bool otherVersion = false; // found in a conflict copy a sync tool left
    QString fileName; // the file it was found in
};

// Whether the bytes of a day's file hold every word, and if so the hit.
// Bytes that are not valid CP932 never stop the search (they read as U+FFFD).
bool matchFile(const QByteArray &bytes, const DayFile &file, const QStringList &words, bool loose, SearchHit &hit);

struct SearchSummary {
    int searched = 0; // files read
    int hits = 0;
    int unreadable = 0; // files that vanished or could not be read
    bool folderUnreadable = false; // the folder itself could not be listed
    bool stopped = false;
    QStringList outsideLinks; // day files that are links out of the folder: not read
};

// Searches the folder's day files, newest first, calling found for each hit
// as it is found and progress now and then (files done, files in all); stops
// early when stop becomes true. An empty list of words finds nothing.
SearchSummary searchFolder(const DataFolder &folder, const QStringList &words, const SearchOptions &options,
                           const std::atomic<bool> &stop, const std::function<void(const SearchHit &)> &found,
                           const std::function<void(int done, int total)> &progress = {});
// The same over day files of the folder listed already (listDayFiles), in
// their order: those an index named, for one.
SearchSummary searchDayFiles(const DataFolder &folder, const QList<DayFile> &files, const QStringList &words,
                             const SearchOptions &options, const std::atomic<bool> &stop,
                             const std::function<void(const SearchHit &)> &found,
                             const std::function<void(int done, int total)> &progress = {});

} // namespace quilmo
