// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Window geometry is designed in twips (1440 to the inch); the screen's logical
// DPI turns them into pixels.
#include <QPoint>
#include <QRect>
#include <QSize>

namespace quilmo {

int twips(int value);
inline QPoint twipsPoint(int left, int top) { return {twips(left), twips(top)}; }
inline QSize twipsSize(int width, int height) { return {twips(width), twips(height)}; }
inline QRect twipsRect(int left, int top, int width, int height)
{
    return {twipsPoint(left, top), twipsSize(width, height)};
}

} // namespace quilmo
