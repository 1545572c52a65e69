// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window 「写真 — 2024年6月5日(水)」: the pictures of one day as a grid of
// thumbnails in the order they were taken, each named by its file name for
// a screen reader; a picture that cannot be shown has a mark that says why.
// Pictures are added by 追加(&A) (several at once, from the user's Pictures
// folder), by dropping files on the window and by pasting (an image from the
// clipboard is saved as PNG); adding copies, and never changes the original.
// 削除(&D) moves the current picture to the desktop's trash after a question.
// Enter or a double click asks for the picture large (viewRequested). The
// thumbnails are made off the GUI thread, several at a time, for the rows in
// sight (and a screen above and below); those scrolled far away are let go,
// so the window holds about the thumbnails it shows. It follows its day's
// folder, so a picture a sync tool brings appears.
#include "windows/ChildWindow.h"
#include "windows/LongWork.h"

#include "store/calendar/DateKey.h"
#include "store/diary/DataFolder.h"
#include "store/pictures/Pictures.h"

#include <QFutureWatcher>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QStringList>

class QFileSystemWatcher;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMimeData;
class QPushButton;
class QTimer;

namespace quilmo {

// The local files a drag or a paste carries (what the picture window and a
// day's entry in the day list take as pictures).
QStringList droppedLocalFiles(const QMimeData *mime);

// One thumbnail as the window's work makes it.
struct PictureThumbnail {
    int row = 0;
    QString path;
    QImage image;
    QString why;
};

class PictureWindow : public ChildWindow {
    Q_OBJECT
public:
    // The designed client size, in twips.
    static constexpr QSize kDesignTwips{7200, 5400};

    PictureWindow(const DataFolder &folder, const Day &day, QWidget *parent = nullptr);
    ~PictureWindow() override;

    const Day &day() const { return m_day; }
    // "写真 — 2024年6月5日(水)".
    static QString captionOf(const Day &day);

    // Adds the files as pictures of the day, in their order, off the GUI
    // thread (a copy of large files takes its time; the window stays
    // usable and says how far it is); then lists the day again and tells
    // what was refused, with why, in one message. Files given while a copy
    // runs follow it.
    void addFiles(const QStringList &paths);
    bool isAdding() const { return m_adding.isRunning() || !m_toAdd.isEmpty(); }
    // Adds what the clipboard (or a drop) holds: files, else an image saved
    // as PNG.
    void addFromMime(const QMimeData *mime);
    // Asks, then moves the current picture to the trash; true when it went.
    bool removeCurrent();
    // Asks for the current picture large.
    void viewCurrent();
    // Lists the day's pictures again (and makes the thumbnails not yet made).
    void refresh();

    // The pictures as listed, in their order.
    const QList<Picture> &pictures() const { return m_pictures; }
    // Whether every thumbnail in sight has arrived, or that of one picture
    // (or its mark).
    bool thumbnailsDone() const;
    bool thumbnailShown(int index) const { return m_shown.value(index) != Shown::Waiting; }

signals:
    // A picture was chosen to be shown large: the day's pictures and which.
    void viewRequested(const QList<quilmo::Picture> &pictures, int index);
    // The day's pictures changed (added or removed here).
    void picturesChanged(const quilmo::Day &day);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOut();
    void showThumbnail(int index);
    // The rows in sight, and a screen above and below.
    QList<int> rowsNear() const;
    // Makes the thumbnails of the rows near that are not there, and lets go
    // of those far away.
    void loadNear();
    void updateSummary();
    void choose(QListWidgetItem *item);
    void follow();
    void startAdding();
    void added();

    DataFolder m_folder;
    Day m_day;
    QLabel *m_label;
    QListWidget *m_grid;
    QPushButton *m_add;
    QPushButton *m_remove;
    QPushButton *m_view;
    QLabel *m_summary;
    QList<Picture> m_pictures;
    QFutureWatcher<PictureThumbnail> m_thumbnails;
    enum class Shown : char { Waiting, Thumbnail, Mark };
    QList<Shown> m_shown;
    bool m_loadAgain = false; // the view moved while thumbnails were made
    QIcon m_waiting;
    QFutureWatcher<QList<Result>> m_adding;
    StopFlag m_stopAdding;
    QStringList m_toAdd;
    QFileSystemWatcher *m_watch;
    QTimer *m_settle;
};

} // namespace quilmo
