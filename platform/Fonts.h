// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QFont>
#include <QStringList>

namespace quilmo {

// "ＭＳ Ｐゴシック", followed by the Japanese Gothic families a Linux desktop
// may have, so that the text does not fall back glyph by glyph.
QStringList japaneseGothicFamilies();
// Those families at the given size.
QFont japaneseGothicFont(qreal pointSize);

} // namespace quilmo
