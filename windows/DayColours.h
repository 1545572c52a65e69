// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The colours of days as the day list shows them, for every view of days.
#include <QColor>
#include <QPalette>

namespace quilmo {

// Sundays and holidays red, Saturdays blue, as paper calendars show them; a
// lighter shade on a dark background keeps the contrast.
inline QColor dayColour(const QPalette &palette, bool redDay)
{
    const bool dark = palette.color(QPalette::Base).lightness() < 128;
    if (redDay)
        return dark ? QColor(0xff, 0x80, 0x80) : QColor(0xc0, 0x00, 0x00);
    return dark ? QColor(0x8c, 0xb8, 0xff) : QColor(0x00, 0x3c, 0xc8);
}

} // namespace quilmo
