// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The short guide 「使い方」: the HTML page installed with the program, opened
// in the desktop's browser; where no browser opens it (or the page is not
// installed), the same page, built into the program, in a window of its own.
#include "windows/ChildWindow.h"

class QPushButton;
class QTextBrowser;

namespace quilmo {

// The installed guide beside the program (…/share/quilmo/guide.html as
// installed, guide.html in a build folder); empty when there is none.
QString installedGuide();

// Opens the installed guide in the desktop's browser; false when there is
// no installed guide or nothing opened it.
bool openGuideInBrowser();

class GuideWindow : public ChildWindow {
    Q_OBJECT
public:
    // The designed client size, in twips.
    static constexpr QSize kDesignTwips{7800, 3900};

    explicit GuideWindow(QWidget *parent = nullptr);

private:
    QTextBrowser *GuideText;
    QPushButton *bClose;
};

} // namespace quilmo
