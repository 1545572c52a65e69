// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtMath>

namespace quilmo {

int twips(int value)
{
    // Read once, at the first call, and then kept: without a screen at that moment, 96 stays for
    // good.
    static const qreal dpi = [] {
        const QScreen *screen = QGuiApplication::primaryScreen();
        return screen ? screen->logicalDotsPerInch() : 96.0;
    }();
    return qRound(value * dpi / 1440.0);
}

} // namespace quilmo
