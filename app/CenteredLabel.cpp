// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CenteredLabel.h"

namespace quilmo {

void CenteredLabel::setCaption(const QString &text)
{
    setText(text);
    // Must come before the move: centring reads width(), still the old caption's until here.
    adjustSize();
    if (parentWidget())
        move((parentWidget()->width() - width()) / 2, y());
}

} // namespace quilmo
