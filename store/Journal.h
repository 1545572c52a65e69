#pragma once
// The journal entry file of a day: "<stem>.dia" in the working directory, the
// title on the first line and the journal text on the lines after it.
#include "SaveResult.h"

#include <QString>

namespace quilmo {

QString journalFileName(const QString &stem);

// The first line of the journal file named by the key, or empty text when the
// key is no date or the file is missing, empty or unreadable. Reads no more of
// the file than that line.
QString TitleLoad(const QString &key);
// The same for a file stem built from numbers, as the day list reads titles.
QString titleLoadFromStem(const QString &stem);

// Every line after the first, joined with CR LF; empty text when the file is
// missing or unreadable or holds only a title line.
QString DocLoad(const QString &key);

// Replaces the day's journal file with the title line and then the text as one
// value (its inner CR LF kept) followed by CR LF. The old file stays whole when
// anything fails. Characters that cannot be written are located as value 0
// (the title) or 1 (the text), with the line of that value.
SaveResult DocSave(const QString &text, const QString &title, const QString &key);

} // namespace quilmo
