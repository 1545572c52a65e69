// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DeferredIconStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>

namespace quilmo {
namespace {

// A style's standard icon, asked of the style the first time it is needed.
class DeferredIconEngine : public QIconEngine {
public:
    // Only notes what to ask for; the style is not touched until one of the drawing or size calls
    // below goes through icon().
    DeferredIconEngine(const QStyle *style, QStyle::StandardPixmap which) : m_style(style), m_which(which) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // The copy takes m_icon and m_read along: made before the first read it asks the style itself,
    // made later it already has the icon.
    QIconEngine *clone() const override { return new DeferredIconEngine(*this); }
    QString key() const override { return QStringLiteral("quilmo-deferred-standard-icon"); }

private:
    const QIcon &icon()
    {
        if (!m_read) {
            // With the style gone the icon stays empty, and m_read is set all the same, so the
            // style is asked at most once.
            if (m_style)
                m_icon = m_style->standardIcon(m_which);
            m_read = true;
        }
        return m_icon;
    }

    // An icon may outlive the style it came from; the pointer turns null then instead of dangling.
    QPointer<const QStyle> m_style;
    QStyle::StandardPixmap m_which;
    QIcon m_icon;
    bool m_read = false;
};

} // namespace

// QProxyStyle takes ownership of its base style, so it gets an instance of its own, not the one
// the application holds.
DeferredIconStyle::DeferredIconStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

QIcon DeferredIconStyle::standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const
{
    // The deferred request carries no option or widget, since the widget may be gone by the first
    // drawing.
    if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton)
        return QIcon(new DeferredIconEngine(baseStyle(), which));
    return QProxyStyle::standardIcon(which, option, widget);
}

} // namespace quilmo
