// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writing the diary out in any of its export formats: the text formats as
// storage writes them, the PDF laid out here (A4, the Japanese font embedded,
// each day under its date and title, the health record as a small table,
// page numbers). No widgets; runs on any thread.
#include "store/exchange/Export.h"

namespace quilmo {

ExportSummary exportPdf(const DataFolder &folder, const ExportOptions &options, const ExportTarget &output,
                        const std::atomic<bool> &stop, const ExportProgress &progress = {});

// The export in the options' format.
ExportSummary exportDiary(const DataFolder &folder, const ExportOptions &options, const ExportTarget &output,
                          const std::atomic<bool> &stop, const ExportProgress &progress = {});

} // namespace quilmo
