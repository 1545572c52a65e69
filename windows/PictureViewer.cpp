// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/PictureViewer.h"

#include "windows/ValueLabel.h"

#include "platform/Twips.h"

#include "store/pictures/Thumbnails.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace quilmo {

// Decodes one picture of a list at a time and draws it, scaled, in a label inside a scroll area.
// showPicture drops the old image and starts a decode; decoded takes the result in only if its
// path is still the current picture's, and paintPicture then draws it at m_zoom. m_fit decides
// whether that scale is worked out anew from the viewport or stays as it was set. Keys and the
// wheel come in through an event filter on the label and the viewport.
PictureViewer::PictureViewer(const QList<Picture> &pictures, int index, QWidget *parent)
    : ChildWindow(twipsSize(kDesignTwips.width(), kDesignTwips.height()), Frame::Sizable, parent), m_pictures(pictures)
{
    setObjectName("PictureViewer");
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName("Scroll");
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setAccessibleName(QStringLiteral("写真"));
    m_picture = new QLabel;
    m_picture->setObjectName("Picture");
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setFocusPolicy(Qt::StrongFocus);
    m_scroll->setWidget(m_picture);
    m_scroll->setWidgetResizable(false);
    // The wheel arrives at the viewport and the keys at the focused label, so each needs the
    // filter.
    m_scroll->viewport()->installEventFilter(this);
    m_picture->installEventFilter(this);

    m_fitButton = new QPushButton(QStringLiteral("全体(&F)"), this);
    m_fitButton->setObjectName("Fit");
    m_actual = new QPushButton(QStringLiteral("実寸(&1)"), this);
    m_actual->setObjectName("Actual");
    m_status = new QLabel(this);
    m_status->setObjectName("Status");
    setValueLabel(m_status, QStringLiteral("写真の大きさと日時"));
    releaseButtonShortcuts();
    // A click on a button leaves the focus on the picture, so the arrow keys go on stepping.
    for (QPushButton *b : {m_fitButton, m_actual})
        b->setFocusPolicy(Qt::TabFocus);
    connect(m_fitButton, &QPushButton::clicked, this, &PictureViewer::fitToWindow);
    connect(m_actual, &QPushButton::clicked, this, [this] { setZoom(1.0); });
    connect(&m_decoding, &QFutureWatcher<DecodedPicture>::finished, this, &PictureViewer::decoded);
    setFocusProxy(m_picture);
    layOut();
    showPicture(index);
}

PictureViewer::~PictureViewer()
{
    // The flag is unset if no decode was started, as with an empty list. The work holds a copy of
    // the path and nothing of the window.
    if (m_stop)
        m_stop->store(true);
}

void PictureViewer::layOut()
{
    const QSize button = twipsSize(1200, 375);
    const int gap = twipsPoint(120, 120).x();
    const int bottom = height() - button.height() - 2 * gap;
    // What the button row leaves goes to the picture: with a 25 pixel button and gaps of 8, a
    // height of 300 gives 300 - 25 - 16 = 259. A very low window would give a negative height,
    // hence the floor.
    m_scroll->setGeometry(0, 0, width(), qMax(10, bottom));
    m_fitButton->setGeometry(QRect(QPoint(gap, bottom + gap), button));
    m_actual->setGeometry(QRect(QPoint(2 * gap + button.width(), bottom + gap), button));
    const int x = 3 * gap + 2 * button.width();
    m_status->setGeometry(x, bottom + gap, qMax(10, width() - x - gap), button.height());
}

void PictureViewer::showPicture(int index)
{
    if (m_pictures.isEmpty())
        return;
    // An index out of range is brought to the nearest end: of 5 pictures, -1 shows the first and 7
    // the last.
    m_index = qBound(0, index, int(m_pictures.size()) - 1);
    const Picture picture = m_pictures[m_index];
    setWindowTitle(QStringLiteral("写真 — ") + picture.name);
    m_status->setText(QStringLiteral("読み込んでいます…"));
    m_picture->setAccessibleName(picture.name);
    m_picture->setAccessibleDescription(QStringLiteral("読み込んでいます"));
    m_loaded = false;
    // With a null image paintPicture does nothing, so a zoom or resize during the decode cannot
    // bring the old picture back under the new title.
    m_image = QImage();
    m_picture->setPixmap({});
    if (m_stop)
        m_stop->store(true);
    // The path travels with the result, so that decoded can tell a late one from the picture now
    // wanted.
    m_stop = startLongWork(m_decoding, [path = picture.path](const std::atomic<bool> &, const WorkProgress &) {
        QString why;
        QImage image = readPicture(path, &why, kMaxShownPixels);
        return DecodedPicture{path, std::move(image), why};
    });
}

void PictureViewer::decoded()
{
    // A future that ended without a result has nothing to read, and result() must not be called on
    // it.
    if (m_decoding.future().resultCount() == 0)
        return;
    const DecodedPicture result = m_decoding.result();
    const Picture &picture = m_pictures[m_index];
    if (result.path != picture.path)
        return; // another picture was chosen meanwhile
    m_image = result.image;
    // Set for a failed decode too: it means finished, not shown.
    m_loaded = true;
    const QString place = QStringLiteral("%1／%2").arg(m_index + 1).arg(m_pictures.size());
    if (m_image.isNull()) {
        m_picture->setText(QStringLiteral("%1 を表示できません（%2）").arg(picture.name, result.why));
        m_status->setText(QStringLiteral("%1　表示できません: %2").arg(place, result.why));
        m_picture->setAccessibleName(picture.name);
        m_picture->setAccessibleDescription(QStringLiteral("表示できません: ") + result.why);
        // The scroll area does not resize its widget, so the label has to grow to its message
        // itself.
        m_picture->adjustSize();
        return;
    }
    const QString when = picture.taken.toString(QStringLiteral("yyyy年M月d日 H:mm"));
    const QString description = QStringLiteral("%1 × %2 画素、%3、%4")
                                    .arg(m_image.width())
                                    .arg(m_image.height())
                                    .arg(when, sizeText(picture.size));
    m_picture->setAccessibleName(picture.name);
    m_picture->setAccessibleDescription(description);
    m_status->setText(QStringLiteral("%1　%2").arg(place, description));
    paintPicture();
}

void PictureViewer::paintPicture()
{
    if (m_image.isNull())
        return;
    if (m_fit) {
        const QSize room = m_scroll->viewport()->size();
        // The tighter side decides, and nothing is enlarged: 4000 × 3000 in a room of 800 × 500
        // gives min(0.2, 0.167), shown as 667 × 500, while 200 × 100 stays at 1.0. Storing it in
        // m_zoom lets the next Ctrl+plus go on from the fitted scale.
        m_zoom = qMin(1.0, qMin(double(room.width()) / m_image.width(), double(room.height()) / m_image.height()));
    }
    // A thin picture keeps at least one pixel: 10 pixels at 0.02 would round to 0.
    const QSize shown(qMax(1, int(std::lround(m_image.width() * m_zoom))),
                      qMax(1, int(std::lround(m_image.height() * m_zoom))));
    // Only the shown size is drawn: a large picture at a small scale is not
    // kept twice at full size.
    m_picture->setPixmap(QPixmap::fromImage(
        shown == m_image.size() ? m_image : m_image.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    m_picture->resize(shown);
}

void PictureViewer::setZoom(double zoom)
{
    // Leaving the fit first keeps paintPicture from replacing the scale set here.
    m_fit = false;
    m_zoom = qBound(0.02, zoom, 8.0);
    paintPicture();
}

void PictureViewer::fitToWindow()
{
    m_fit = true;
    paintPicture();
}

void PictureViewer::step(int by)
{
    // Adding the size keeps the remainder from going negative: from 0 of 5 a step of -1 gives (0 -
    // 1 + 5) % 5 = 4. A lone picture is not decoded again.
    if (m_pictures.size() > 1)
        showPicture((m_index + by + int(m_pictures.size())) % int(m_pictures.size()));
}

bool PictureViewer::handleKey(const QKeyEvent *event)
{
    const bool control = event->modifiers() & Qt::ControlModifier;
    // Key_Equal counts as plus because on many keyboards plus is Shift with that key. False tells
    // both callers to pass the key on.
    if (event->key() == Qt::Key_Right && !control)
        step(1);
    else if (event->key() == Qt::Key_Left && !control)
        step(-1);
    else if (control && (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal))
        setZoom(m_zoom * 1.25);
    else if (control && event->key() == Qt::Key_Minus)
        setZoom(m_zoom / 1.25);
    else if (control && event->key() == Qt::Key_0)
        fitToWindow();
    else if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        closeFrame(); // a picture looked at is put away as it was opened, with one key
    else
        return false;
    return true;
}

void PictureViewer::keyPressEvent(QKeyEvent *event)
{
    if (!handleKey(event))
        ChildWindow::keyPressEvent(event);
}

bool PictureViewer::eventFilter(QObject *watched, QEvent *event)
{
    // The scroll area would take the arrows for scrolling: here they step
    // through the day's pictures.
    if (watched == m_picture && event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent *>(event)))
        return true;
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // One notch of a usual wheel is 120, so 240 gives two steps and a factor of 1.25² =
            // 1.5625.
            const int steps = wheel->angleDelta().y() / 120;
            if (steps != 0)
                setZoom(m_zoom * std::pow(1.25, steps));
            // Taken here, so that the area does not scroll while it zooms.
            return true;
        }
    }
    return ChildWindow::eventFilter(watched, event);
}

void PictureViewer::resizeEvent(QResizeEvent *event)
{
    ChildWindow::resizeEvent(event);
    // Must come before the repaint, which measures the viewport that layOut sizes.
    layOut();
    if (m_fit)
        paintPicture();
}

} // namespace quilmo
