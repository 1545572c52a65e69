// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/GuideWindow.h"

#include "platform/Twips.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace quilmo {

// Finds the installed guide page, opens it in the desktop's browser, or shows the built-in copy in
// a window. installedGuide() tries three places relative to the program's folder and returns the
// first that is a file; openGuideInBrowser() passes that path on. GuideWindow depends on neither
// and reads its page from the program's resources.
QString installedGuide()
{
    const QString programs = QCoreApplication::applicationDirPath();
    for (const QString &path :
         {programs + QStringLiteral("/" QUILMO_GUIDE_FROM_PROGRAM), programs + QStringLiteral("/guide.html"),
          programs + QStringLiteral("/../guide.html")}) {
        // A folder of that name does not count. The canonical path has no ".." or symbolic links
        // left in it.
        if (QFileInfo(path).isFile())
            return QFileInfo(path).canonicalFilePath();
    }
    return QString();
}

bool openGuideInBrowser()
{
    const QString path = installedGuide();
    // An empty path ends the test before openUrl() is called.
    return !path.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

GuideWindow::GuideWindow(QWidget *parent)
    : ChildWindow(twipsSize(kDesignTwips.width(), kDesignTwips.height()), Frame::Sizable, parent)
{
    setObjectName("GuideWindow");
    setWindowTitle(QStringLiteral("使い方"));
    GuideText = new QTextBrowser(this);
    GuideText->setObjectName("GuideText");
    GuideText->setAccessibleName(QStringLiteral("使い方の説明"));
    // A click on a link leaves the guide page in place.
    GuideText->setOpenLinks(false);
    QFile page(QStringLiteral(":/guide.html"));
    // If the resource does not open, the window still appears, with an empty text.
    if (page.open(QIODevice::ReadOnly))
        GuideText->setHtml(QString::fromUtf8(page.readAll()));
    bClose = new QPushButton(QStringLiteral("閉じる"), this);
    bClose->setObjectName("bClose");
    bClose->setAutoDefault(false);
    setEscapeButton(bClose);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(GuideText, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bClose);
    layout->addLayout(buttons);
    setTabOrder(GuideText, bClose);
    setFocusProxy(GuideText);
    releaseButtonShortcuts();
    connect(bClose, &QPushButton::clicked, this, [this] { closeFrame(); });
}

} // namespace quilmo
