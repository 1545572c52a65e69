// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The printout of a journal entry: "Date:" and the date key, "Title:" and the
// title, a rule of 30 "=", then each line of the text. The pages are painted
// into a PDF and handed to the default printer as one job.
#include "store/diary/Result.h"

#include <QString>
#include <QStringList>

class QPagedPaintDevice;
class QWidget;

namespace quilmo {

// The printed lines of a text (lines separated by CR LF) under a caption
// "key-title", split at the caption's first "-".
QStringList printedLines(const QString &text, const QString &caption);

// Paints the lines page after page; a line wider than the page continues on
// the next printed line, and the text continues on further pages.
Result paintPages(QPagedPaintDevice &device, const QStringList &lines);
Result writePdf(const QString &pdfPath, const QStringList &lines, const QString &title);

// Prints on the default printer; the result's id is the job's number.
Result printJournal(const QString &text, const QString &caption);

// Prints, and shows "印刷に失敗しました。" when anything fails; nothing else
// changes either way.
void DocPrint(const QString &text, const QString &caption, QWidget *parent);

} // namespace quilmo
