// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Printer.h"

#include <QFile>
#include <QLibrary>

// The declarations only: libcups is loaded when the first job is printed.
#include <cups/cups.h>

namespace quilmo {
namespace {

// libcups, loaded at the first print instead of at start: it brings a score
// of libraries (TLS, Kerberos, Avahi) that nothing else in the program needs,
// and loading them was a good part of what starting the program cost.
struct Cups {
    decltype(&cupsGetNamedDest) getNamedDest = nullptr;
    decltype(&cupsAddOption) addOption = nullptr;
    decltype(&cupsPrintFile) printFile = nullptr;
    decltype(&cupsFreeOptions) freeOptions = nullptr;
    decltype(&cupsFreeDests) freeDests = nullptr;
    decltype(&cupsLastErrorString) lastErrorString = nullptr;
    QString loadError; // empty when every function was found
};

template <typename Function>
void resolve(QLibrary &library, const char *name, Function &function, QString &error)
{
    function = reinterpret_cast<Function>(library.resolve(name));
    if (!function && error.isEmpty())
        error = library.errorString();
}

const Cups &cups()
{
    static const Cups loaded = [] {
        Cups c;
        QLibrary library(QStringLiteral("cups"), 2); // never unloaded
        if (!library.load()) {
            c.loadError = library.errorString();
            return c;
        }
        resolve(library, "cupsGetNamedDest", c.getNamedDest, c.loadError);
        resolve(library, "cupsAddOption", c.addOption, c.loadError);
        resolve(library, "cupsPrintFile", c.printFile, c.loadError);
        resolve(library, "cupsFreeOptions", c.freeOptions, c.loadError);
        resolve(library, "cupsFreeDests", c.freeDests, c.loadError);
        resolve(library, "cupsLastErrorString", c.lastErrorString, c.loadError);
        return c;
    }();
    return loaded;
}

} // namespace

Result printPdfOnDefaultPrinter(const QString &pdfPath, const QString &jobTitle)
{
    const Cups &cups = quilmo::cups();
    if (!cups.loadError.isEmpty())
        return failure(QStringLiteral("the printing library (libcups2) cannot be used: %1").arg(cups.loadError));
    cups_dest_t *dest = cups.getNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest)
        return failure(QStringLiteral("no default printer: %1").arg(QString::fromUtf8(cups.lastErrorString())));
    cups_option_t *options = nullptr;
    int count = 0;
    for (int i = 0; i < dest->num_options; ++i)
        count = cups.addOption(dest->options[i].name, dest->options[i].value, count, &options);
    const int job = cups.printFile(dest->name, QFile::encodeName(pdfPath).constData(), jobTitle.toUtf8().constData(),
                                   count, options);
    cups.freeOptions(count, options);
    cups.freeDests(1, dest);
    if (job <= 0)
        return failure(QString::fromUtf8(cups.lastErrorString()));
    Result printed;
    printed.id = job;
    return printed;
}

} // namespace quilmo
