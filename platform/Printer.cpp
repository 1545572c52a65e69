#include "platform/Printer.h"

#include <QFile>

#include <cups/cups.h>

namespace quilmo {

Result printPdfOnDefaultPrinter(const QString &pdfPath, const QString &jobTitle)
{
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest)
        return failure(QStringLiteral("no default printer: %1").arg(QString::fromUtf8(cupsLastErrorString())));
    cups_option_t *options = nullptr;
    int count = 0;
    for (int i = 0; i < dest->num_options; ++i)
        count = cupsAddOption(dest->options[i].name, dest->options[i].value, count, &options);
    const int job = cupsPrintFile(dest->name, QFile::encodeName(pdfPath).constData(), jobTitle.toUtf8().constData(),
                                  count, options);
    cupsFreeOptions(count, options);
    cupsFreeDests(1, dest);
    if (job <= 0)
        return failure(QString::fromUtf8(cupsLastErrorString()));
    Result printed;
    printed.id = job;
    return printed;
}

} // namespace quilmo
