// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QLabel>

namespace quilmo {

// A label that sizes itself to its caption and, whenever the caption changes,
// stands centred in the width of its parent; its top stays.
class CenteredLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    void setCaption(const QString &text);
};

} // namespace quilmo
