// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application's style with one change: the icon of a menu bar's
// extension button (shown only when the menus do not fit) is read when it is
// first drawn, not when the menu bar is made. Reading it is the first use of
// an image file, which makes Qt load every image-format plug-in it has; that
// cost the main window several milliseconds before it could show. Everything
// else is the style the application would have used.
#include <QProxyStyle>

namespace quilmo {

class DeferredIconStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Over a new instance of the style the application uses now.
    DeferredIconStyle();

    QIcon standardIcon(StandardPixmap which, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};

} // namespace quilmo
