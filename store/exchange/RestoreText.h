// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a restore did, in words, for its window and the command line.
#include "store/exchange/Restore.h"

#include <QString>
#include <QStringList>

namespace quilmo {

// The summary: how many files were written, were the same, were left and
// were damaged (restoreCountsText), the copies written beside their files
// (restoreCopyLines), then the names of those not as in the archive (at most
// limit each, 0: all).
QString restoreSummaryText(const RestoreSummary &summary, int limit = 20);
QString restoreCountsText(const RestoreSummary &summary);
QStringList restoreCopyLines(const RestoreSummary &summary, int limit = 0);
// The lines naming the files left, damaged and failed, with why.
QStringList restoreProblemLines(const RestoreSummary &summary, int limit = 0);

} // namespace quilmo
