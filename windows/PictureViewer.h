// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window that shows one picture of a day large: fitted to the window at
// first, 実寸(&1) for 100 %, zoomed with Ctrl+wheel and Ctrl+plus/minus, ←
// and → to the day's other pictures, Esc closes it. The picture is decoded off the GUI
// thread, upright, with the same bounds as the thumbnails; one that cannot
// be shown says why. Its accessible description gives its size and date.
#include "windows/ChildWindow.h"
#include "windows/LongWork.h"

#include "store/pictures/Pictures.h"

#include <QImage>
#include <QList>

class QLabel;
class QPushButton;
class QScrollArea;

namespace quilmo {

struct DecodedPicture {
    QString path;
    QImage image;
    QString why;
};

class PictureViewer : public ChildWindow {
    Q_OBJECT
public:
    static constexpr QSize kDesignTwips{7200, 5400};
    // The largest picture shown at full size (64 megapixels); a larger one is
    // shown scaled down to it.
    static constexpr qint64 kMaxShownPixels = qint64(64) * 1000 * 1000;

    PictureViewer(const QList<Picture> &pictures, int index, QWidget *parent = nullptr);
    ~PictureViewer() override;

    // The picture shown, from the day's list.
    void showPicture(int index);
    int index() const { return m_index; }
    // The next or previous of the day's pictures (wraps round).
    void step(int by);
    // The scale the picture is shown at; fit follows the window's size.
    void setZoom(double zoom);
    void fitToWindow();
    double zoom() const { return m_zoom; }
    bool fitting() const { return m_fit; }
    // Whether the picture's decode has finished.
    bool loaded() const { return m_loaded; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool handleKey(const QKeyEvent *event);
    void decoded();
    void paintPicture();
    void layOut();

    QList<Picture> m_pictures;
    int m_index = 0;
    QScrollArea *m_scroll;
    QLabel *m_picture;
    QPushButton *m_fitButton;
    QPushButton *m_actual;
    QLabel *m_status;
    QImage m_image;
    double m_zoom = 1.0;
    bool m_loaded = false;
    bool m_fit = true;
    QFutureWatcher<DecodedPicture> m_decoding;
    StopFlag m_stop;
};

} // namespace quilmo
