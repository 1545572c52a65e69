// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The default printer: the CUPS default destination. A document is handed over
// as a PDF file, and the scheduler's answer is checked, so a refused job is a
// failure and not a silent loss.
#include "store/diary/Result.h"

#include <QString>

namespace quilmo {

// Submits a PDF file as one job to the default destination. On success the
// result's id is the job's number; a failure says what the scheduler said.
Result printPdfOnDefaultPrinter(const QString &pdfPath, const QString &jobTitle);

} // namespace quilmo
