#pragma once
// The default printer: the CUPS default destination. A document is handed over
// as a PDF file, and the scheduler's answer is checked, so a refused job is a
// failure and not a silent loss.
#include <QString>

namespace quilmo {

struct PrintJob {
    bool ok = false;
    int jobId = 0;
    QString error; // what failed, for a failure
};

// The name of the default destination, or empty text when there is none.
QString defaultPrinterName();

// Submits a PDF file as one job to the default destination.
PrintJob printPdfOnDefaultPrinter(const QString &pdfPath, const QString &jobTitle);

} // namespace quilmo
