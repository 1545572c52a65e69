// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Fonts.h"

#include <QStringList>

namespace quilmo {

// Builds a font from a list of families in order of preference, where Qt takes the first one
// installed and turns to the next for characters it lacks.
QStringList japaneseGothicFamilies()
{
    return {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),         QStringLiteral("IPAPGothic"),
            QStringLiteral("IPAGothic"),       QStringLiteral("Noto Sans CJK JP"),   QStringLiteral("VL PGothic"),
            QStringLiteral("TakaoPGothic"),    QStringLiteral("Droid Sans Fallback")};
}

QFont japaneseGothicFont(qreal pointSize)
{
    QFont font;
    font.setFamilies(japaneseGothicFamilies());
    // The size must be above zero, as Qt requires.
    font.setPointSizeF(pointSize);
    return font;
}

} // namespace quilmo
