// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/AppIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace quilmo {
namespace {

// The picture on the 256-unit square of quilmo.svg, at any size.
class DiaryIconEngine : public QIconEngine {
public:
    // Both axes are scaled separately, so the picture fills whatever rectangle it is given: in a
    // 32 by 32 one the factor is 0.125 and the cover lands at 4, 2 with size 24 by 28.
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Moving before scaling keeps the offset in the painter's own units; the other way round
        // it would be scaled too.
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / 256.0, rect.height() / 256.0);
        painter->setPen(Qt::NoPen);
        const auto rounded = [painter](QRectF shape, qreal radius, QRgb colour) {
            painter->setBrush(QColor(colour));
            painter->drawRoundedRect(shape, radius, radius);
        };
        // Later shapes paint over earlier ones, so the order from here to the pencil matters.
        rounded({32, 16, 192, 224}, 16, 0x2f6f9f); // the cover
        rounded({64, 32, 144, 192}, 8, 0xfdfaf2); // the page
        rounded({32, 16, 32, 224}, 12, 0x1f4f75); // the spine
        painter->setBrush(QColor(0x8fa9bf)); // three lines of writing
        painter->drawRect(QRectF(96, 64, 96, 16));
        painter->drawRect(QRectF(96, 112, 96, 16));
        painter->drawRect(QRectF(96, 160, 48, 16));
        painter->setBrush(QColor(0xe0873a)); // the pencil
        painter->drawPolygon(QPolygonF({{144, 224}, {208, 128}, {232, 144}, {168, 240}, {140, 248}}));
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap picture(size);
        // A new pixmap's contents are undefined, so the area around the diary must be cleared.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return picture;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
    }

    // The engine holds no state, so a fresh one is a full copy.
    QIconEngine *clone() const override { return new DiaryIconEngine; }
    QString key() const override { return QStringLiteral("quilmo-diary"); }
};

} // namespace

QIcon appIcon()
{
    // The icon takes ownership of the engine; later calls return copies sharing it.
    static const QIcon icon(new DiaryIconEngine);
    return icon;
}

} // namespace quilmo
