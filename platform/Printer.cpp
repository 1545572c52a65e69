#include "platform/Printer.h"

#include <QFile>

#include <cups/cups.h>

namespace quilmo {

QString defaultPrinterName()
{
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest)
        return {};
    const QString name = QString::fromUtf8(dest->name);
    cupsFreeDests(1, dest);
    return name;
}

PrintJob printPdfOnDefaultPrinter(const QString &pdfPath, const QString &jobTitle)
{
    PrintJob job;
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest) {
        job.error = QStringLiteral("no default printer: %1").arg(QString::fromUtf8(cupsLastErrorString()));
        return job;
    }
    cups_option_t *options = nullptr;
    int count = 0;
    for (int i = 0; i < dest->num_options; ++i)
        count = cupsAddOption(dest->options[i].name, dest->options[i].value, count, &options);
    job.jobId = cupsPrintFile(dest->name, QFile::encodeName(pdfPath).constData(),
                              jobTitle.toUtf8().constData(), count, options);
    cupsFreeOptions(count, options);
    cupsFreeDests(1, dest);
    job.ok = job.jobId > 0;
    if (!job.ok)
        job.error = QString::fromUtf8(cupsLastErrorString());
    return job;
}

} // namespace quilmo
