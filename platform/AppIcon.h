// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's icon for its windows: a diary with a pencil, drawn with the
// shapes of resources/quilmo.svg (the icon the desktop shows). Drawing them
// here loads no SVG reader when the first window opens.
#include <QIcon>

namespace quilmo {

QIcon appIcon();

} // namespace quilmo
