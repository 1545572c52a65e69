// SPDX-License-Identifier: GPL-3.0-or-later
// Quilmo Ver8: a journal that keeps its files in the folder it is started in.
#include "app/CommandLine.h"
#include "app/DeferredIconStyle.h"
#include "app/EndSignals.h"
#include "app/FormMain.h"
#include "app/QtTranslations.h"
#include "platform/AppIcon.h"
#include "platform/Fonts.h"
#include "platform/ReadAhead.h"
#include "platform/SingleInstance.h"

#include <QApplication>

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace {

QByteArray workingDirectory()
{
    QByteArray path(PATH_MAX, Qt::Uninitialized);
    while (!::getcwd(path.data(), size_t(path.size()))) {
        if (errno != ERANGE)
            return QByteArray("."); // removed since: opened as it stands
        path.resize(path.size() * 2);
    }
    path.truncate(qsizetype(qstrlen(path.constData())));
    return path;
}

} // namespace

int main(int argc, char **argv)
{
    // The diary is the folder the program is started in: named once, here,
    // by the bytes the system gives, which need not be UTF-8.
    const quilmo::DataFolder folder(workingDirectory());
    // --export, --backup, --help, --version: work without a window.
    if (quilmo::isCommandLineRun(argc, argv))
        return quilmo::runCommandLine(folder, argc, argv);
    // Fontconfig reads its configuration while the application connects to
    // the display, and the image plug-ins load while the window is made.
    const quilmo::ReadAhead fonts(quilmo::readFontConfiguration);
    QApplication app(argc, argv);
    const quilmo::ReadAhead images(quilmo::readImageFormats);
    QApplication::setApplicationName(QStringLiteral("Quilmo Ver8"));
    QApplication::setStyle(new quilmo::DeferredIconStyle);
    QApplication::setWindowIcon(quilmo::appIcon());
    // The controls' default font: a Japanese Gothic at 9 pt, as the layout
    // was designed for, instead of a Latin font with borrowed kanji.
    QApplication::setFont(quilmo::japaneseGothicFont(9));
    // Qt's own texts (context menus, file dialogs) in Japanese as well.
    quilmo::installQtTranslations();
    // One program per data folder: a later start brings the first to the front.
    quilmo::SingleInstance instance(folder.nativePath());
    switch (instance.claim()) {
    case quilmo::SingleInstance::Claim::Owner:
        break;
    case quilmo::SingleInstance::Claim::HandedOver:
        return 0;
    case quilmo::SingleInstance::Claim::OwnerSilent:
        quilmo::showFolderHeldElsewhere();
        return 1;
    }
    // A shutdown's SIGTERM ends the program as 終了 does: no text typed is lost.
    const quilmo::EndSignals ends;
    int code = 0;
    {
        quilmo::formMain window(folder);
        QObject::connect(&instance, &quilmo::SingleInstance::activationRequested, &window, [&window] {
            window.showNormal();
            window.raise();
            window.activateWindow();
        });
        quilmo::Main(window);
        code = app.exec();
    }
    ends.endAsSignalled();
    return code;
}
