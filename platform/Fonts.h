#pragma once
#include <QFont>

namespace quilmo {

// "ＭＳ Ｐゴシック" at the given size, followed by the Japanese Gothic families a
// Linux desktop may have, so that the text does not fall back glyph by glyph.
QFont japaneseGothicFont(qreal pointSize);

} // namespace quilmo
