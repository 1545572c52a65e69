// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/ValueLabel.h"

#include <QLabel>

namespace quilmo {

void setValueLabel(QLabel *label, const QString &what)
{
    // By default a QLabel guesses the format and would render a value that looks like HTML.
    label->setTextFormat(Qt::PlainText);
    label->setAccessibleName(QString());
    label->setAccessibleDescription(what);
}

} // namespace quilmo
