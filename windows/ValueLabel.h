// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Labels that show a value (a date, a count, the result of a search, an
// export or a backup) rather than a caption. A screen reader hears such a
// label by its text: Qt takes a label's accessible name from its text while it
// has no name of its own, and tells the screen reader each time the text
// changes. A name of its own would be heard in place of the text, so a value
// label never gets one; what the value is, is its accessible description.
// (A caption of a box is its box's buddy and is heard as the box's name.)
class QLabel;
class QString;

namespace quilmo {

// Makes the label a value label described as what: heard by its text, which
// is shown as it is (plain text, as values come from files and users).
void setValueLabel(QLabel *label, const QString &what);

} // namespace quilmo
