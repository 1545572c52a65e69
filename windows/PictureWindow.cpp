// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/PictureWindow.h"

#include "windows/Messages.h"
#include "windows/ValueLabel.h"

#include "platform/Twips.h"

#include "store/pictures/Thumbnails.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace quilmo {
namespace {

// Shows one day's pictures as a grid of thumbnails, adds and removes them, and hands them on for
// viewing. Most changes end in refresh, which lists the pictures anew, rebuilds the grid with
// empty squares and sets the folder watch; loadNear then has thumbnails made for the rows in or
// near sight, and showThumbnail puts them in place. m_pictures, m_shown and the grid's rows run in
// parallel, so a row number serves for all three. Files to add queue in m_toAdd and are copied by
// one work at a time, which ends in added.
enum Role { IndexRole = Qt::UserRole };
constexpr int kThumb = int(ThumbnailSize::Normal);

// The ending tells where the date comes from: 撮影 when it was read from the picture's EXIF data, 更新
// otherwise.
QString takenText(const Picture &picture)
{
    return picture.taken.toString(QStringLiteral("yyyy年M月d日 H:mm"))
        + (picture.takenFromExif ? QStringLiteral(" 撮影") : QStringLiteral(" 更新"));
}

// The thumbnail as the grid shows it: centred in a square of its own size,
// so that the grid's rows stay even.
QIcon squareIcon(const QImage &image)
{
    QPixmap square(kThumb, kThumb);
    // A new pixmap's content is undefined, so the margins round a smaller image must be cleared.
    square.fill(Qt::transparent);
    QPainter p(&square);
    // Larger images are shrunk, smaller ones keep their size. If kThumb were 128, an image of 256
    // × 128 would become 128 × 64 and be drawn 32 pixels down.
    const QImage fitted = image.width() > kThumb || image.height() > kThumb
        ? image.scaled(kThumb, kThumb, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        : image;
    p.drawImage((kThumb - fitted.width()) / 2, (kThumb - fitted.height()) / 2, fitted);
    return QIcon(square);
}

} // namespace

QStringList droppedLocalFiles(const QMimeData *mime)
{
    // Web addresses are left out; no mime data, or none with local files, gives an empty list.
    QStringList files;
    if (mime)
        for (const QUrl &url : mime->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    return files;
}

QString PictureWindow::captionOf(const Day &day)
{
    return QStringLiteral("写真 — ") + dateCaption(day.year, day.month, day.day);
}

PictureWindow::PictureWindow(const DataFolder &folder, const Day &day, QWidget *parent)
    : ChildWindow(twipsSize(kDesignTwips.width(), kDesignTwips.height()), Frame::Sizable, parent), m_folder(folder),
      m_day(day), m_watch(new QFileSystemWatcher(this)), m_settle(new QTimer(this))
{
    setObjectName("PictureWindow");
    setWindowTitle(captionOf(day));
    setAcceptDrops(true);

    m_label = new QLabel(QStringLiteral("この日の写真(&L)"), this);
    m_label->setObjectName("Label1");
    m_grid = new QListWidget(this);
    m_grid->setObjectName("Pictures");
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setIconSize(QSize(kThumb, kThumb));
    // The cell is larger than the icon to leave room for the name below it.
    m_grid->setGridSize(QSize(kThumb + 24, kThumb + 44));
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setMovement(QListView::Static);
    m_grid->setUniformItemSizes(true);
    m_grid->setWordWrap(true);
    m_grid->setTextElideMode(Qt::ElideMiddle);
    m_grid->setDragDropMode(QAbstractItemView::NoDragDrop);
    // With drops refused by the grid and its viewport, a drag over them goes up to the window,
    // whose own handlers take it.
    m_grid->viewport()->setAcceptDrops(false);
    m_grid->setAcceptDrops(false);
    m_label->setBuddy(m_grid);
    // A list's name is its own, not its label's, for a screen reader.
    m_grid->setAccessibleName(QStringLiteral("この日の写真"));

    m_add = new QPushButton(QStringLiteral("追加(&A)"), this);
    m_add->setObjectName("Add");
    m_view = new QPushButton(QStringLiteral("大きく表示(&V)"), this);
    m_view->setObjectName("View");
    m_remove = new QPushButton(QStringLiteral("削除(&D)"), this);
    m_remove->setObjectName("Remove");
    m_summary = new QLabel(this);
    m_summary->setObjectName("Summary");
    setValueLabel(m_summary, QStringLiteral("この日の写真の数"));
    releaseButtonShortcuts();

    auto *paste = new QAction(QStringLiteral("貼り付け"), this);
    paste->setShortcut(QKeySequence::Paste);
    // Ctrl+V works with the focus on any child of this window, and not in other windows.
    paste->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(paste);
    connect(paste, &QAction::triggered, this, [this] { addFromMime(QApplication::clipboard()->mimeData()); });

    connect(m_add, &QPushButton::clicked, this, [this] {
        const QString start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        const QStringList files =
            QFileDialog::getOpenFileNames(this, QStringLiteral("写真を追加"), start, pictureFileFilter());
        // A cancelled dialog gives an empty list, which starts no copying.
        addFiles(files);
    });
    connect(m_view, &QPushButton::clicked, this, &PictureWindow::viewCurrent);
    connect(m_remove, &QPushButton::clicked, this, &PictureWindow::removeCurrent);
    connect(m_grid, &QListWidget::itemActivated, this, &PictureWindow::choose);
    connect(m_grid, &QListWidget::currentRowChanged, this, [this](int row) {
        m_remove->setEnabled(row >= 0);
        m_view->setEnabled(row >= 0);
    });
    connect(&m_thumbnails, &QFutureWatcher<PictureThumbnail>::resultReadyAt, this, &PictureWindow::showThumbnail);
    connect(&m_thumbnails, &QFutureWatcher<PictureThumbnail>::finished, this, [this] {
        // A load asked for while thumbnails were being made is done now. The mark is cleared
        // first, since loadNear may set it again.
        if (m_loadAgain) {
            m_loadAgain = false;
            loadNear();
        }
    });
    // Scrolled or resized: the thumbnails of the rows now near.
    connect(m_grid->verticalScrollBar(), &QScrollBar::valueChanged, this, &PictureWindow::loadNear);
    // A sync tool writes a picture in steps: the folder is listed once it
    // has been still for a moment.
    m_settle->setSingleShot(true);
    m_settle->setInterval(300);
    connect(m_settle, &QTimer::timeout, this, &PictureWindow::refresh);
    // Each change starts the 300 ms anew: changes at 0, 200 and 400 ms lead to one refresh, at 700
    // ms.
    connect(m_watch, &QFileSystemWatcher::directoryChanged, m_settle, qOverload<>(&QTimer::start));
    connect(&m_adding, &QFutureWatcher<QList<Result>>::finished, this, &PictureWindow::added);
    connect(&m_adding, &QFutureWatcher<QList<Result>>::progressValueChanged, this, [this](int value) {
        m_summary->setText(QStringLiteral("写真を加えています… %1 %").arg(value * 100 / kProgressSteps));
    });

    setFocusProxy(m_grid);
    // Sizes come before the first refresh, because its loadNear measures the viewport to choose
    // the rows.
    layOut();
    refresh();
}

PictureWindow::~PictureWindow()
{
    // The copying looks at the flag between files, so a file under way is not broken off by it.
    if (m_stopAdding)
        m_stopAdding->store(true);
    // The thumbnails still being made are not wanted any more; the work holds
    // only paths, so it may end on its own.
    m_thumbnails.cancel();
}

void PictureWindow::layOut()
{
    const QSize client = size();
    const QSize button = twipsSize(1500, 375);
    m_label->move(twipsPoint(120, 90));
    m_label->adjustSize();
    const int top = twipsPoint(0, 360).y();
    const int bottom = client.height() - button.height() - twipsPoint(0, 240).y();
    // The grid stays at least one thumbnail high, however low the window is.
    m_grid->setGeometry(0, top, client.width(), qMax(kThumb, bottom - top));
    const int y = bottom + twipsPoint(0, 120).y();
    int x = twipsPoint(120, 0).x();
    for (QPushButton *b : {m_add, m_view, m_remove}) {
        b->setGeometry(QRect(QPoint(x, y), button));
        x += button.width() + twipsPoint(120, 0).x();
    }
    m_summary->setGeometry(x, y, qMax(10, client.width() - x - twipsPoint(120, 0).x()), button.height());
}

void PictureWindow::resizeEvent(QResizeEvent *event)
{
    ChildWindow::resizeEvent(event);
    layOut();
    QTimer::singleShot(0, this, &PictureWindow::loadNear); // once the grid is laid out anew
}

void PictureWindow::refresh()
{
    // The current picture is remembered by name, as row numbers shift when files come or go. This
    // has to be read before m_pictures is replaced.
    const QString current = m_grid->currentItem() ? m_pictures.value(m_grid->currentRow()).name : QString();
    m_thumbnails.cancel();
    m_pictures = listPictures(m_folder, m_day);
    // One mark for each picture, in the same order. Both lists are replaced before the grid is
    // cleared: should clearing move the scroll bar and call loadNear, it finds no Thumbnail mark
    // and so touches no missing item.
    m_shown = QList<Shown>(m_pictures.size(), Shown::Waiting);
    m_grid->clear();
    // Until its thumbnail comes, each picture holds an empty square of the
    // thumbnail's size, so that the grid is laid out once.
    if (m_waiting.isNull()) {
        QImage empty(kThumb, kThumb, QImage::Format_ARGB32_Premultiplied);
        empty.fill(palette().color(QPalette::AlternateBase));
        m_waiting = squareIcon(empty);
    }
    for (int i = 0; i < m_pictures.size(); ++i) {
        const Picture &picture = m_pictures[i];
        auto *item = new QListWidgetItem(picture.name, m_grid);
        // choose reads this back as the index into m_pictures.
        item->setData(IndexRole, i);
        item->setData(Qt::AccessibleTextRole, picture.name);
        item->setData(Qt::AccessibleDescriptionRole,
                      QStringLiteral("%1、%2").arg(takenText(picture), sizeText(picture.size)));
        item->setToolTip(picture.name + u'\n' + takenText(picture));
        item->setIcon(m_waiting);
        if (picture.name == current)
            m_grid->setCurrentItem(item);
    }
    // If the earlier picture is gone, the first one becomes current, so that the keys and buttons
    // have something to act on.
    if (!m_grid->currentItem() && m_grid->count() > 0)
        m_grid->setCurrentRow(0);
    // Set by hand as well, because a grid that was empty and stays empty reports no change of row.
    m_remove->setEnabled(m_grid->currentItem());
    m_view->setEnabled(m_grid->currentItem());
    updateSummary();

    // Follow the day's folder, or the pictures' folder until the day has one.
    if (!m_watch->directories().isEmpty())
        m_watch->removePaths(m_watch->directories());
    // Ordered from the nearest folder to the widest; the first that exists is watched. A change in
    // it runs refresh, and this loop then picks a nearer folder if one has been made.
    for (const QString &path : {dayPicturesFolder(m_folder, m_day), picturesFolder(m_folder), m_folder.watchPath()})
        if (QFileInfo(path).isDir()) {
            m_watch->addPath(path);
            break;
        }

    // An older request is void, as loadNear decides afresh: if the cancelled work is still running
    // it sets the mark again, and the finished handler loads then.
    m_loadAgain = false;
    loadNear();
}

QList<int> PictureWindow::rowsNear() const
{
    // The view lays its items out late; without this the rectangles below could be those of an
    // earlier layout.
    m_grid->doItemsLayout();
    const QRect sight = m_grid->viewport()->rect();
    // One viewport height more on both sides: with a viewport 400 high, items from 400 above it to
    // 400 below it count as near.
    const QRect near = sight.adjusted(0, -sight.height(), 0, sight.height());
    QList<int> rows;
    for (int i = 0; i < m_grid->count(); ++i)
        if (m_grid->visualItemRect(m_grid->item(i)).intersects(near))
            rows << i;
    return rows;
}

void PictureWindow::loadNear()
{
    // One batch at a time: giving the watcher a new future would cut it off from the results of
    // the one still running.
    if (m_thumbnails.isRunning()) {
        m_loadAgain = true; // once the thumbnails being made are in
        return;
    }
    const QList<int> near = rowsNear();
    // Thumbnails scrolled far away are let go; a mark stays (it is text).
    for (int i = 0; i < m_shown.size(); ++i)
        if (m_shown[i] == Shown::Thumbnail && !near.contains(i)) {
            // Back to Waiting, so that the thumbnail is made again when the row comes near. This
            // bounds the icons held for a day with many pictures.
            m_grid->item(i)->setIcon(m_waiting);
            m_shown[i] = Shown::Waiting;
        }
    QList<PictureThumbnail> wanted;
    // Rows that have a thumbnail or a mark are passed over, so a picture that failed is not tried
    // again until refresh resets the marks.
    for (int row : near)
        if (m_shown.value(row) == Shown::Waiting)
            wanted.append({row, m_pictures[row].path, {}, {}});
    if (wanted.isEmpty())
        return;
    // The work touches only the job handed to it. It returns an image, and the icon is made later
    // in showThumbnail, since pixmaps belong to the GUI thread.
    m_thumbnails.setFuture(mapAsLongWork(wanted, [](PictureThumbnail job) {
        Thumbnail made = thumbnailOf(job.path, ThumbnailSize::Normal);
        job.image = std::move(made.image);
        job.why = std::move(made.why);
        return job;
    }));
}

bool PictureWindow::thumbnailsDone() const
{
    // A finished batch is not enough: another may be asked for, or rows may have come near that no
    // batch has covered yet.
    if (!m_thumbnails.isFinished() || m_loadAgain)
        return false;
    for (int row : rowsNear())
        if (m_shown.value(row) == Shown::Waiting)
            return false;
    return true;
}

void PictureWindow::showThumbnail(int index)
{
    const PictureThumbnail made = m_thumbnails.resultAt(index);
    const int row = made.row;
    QListWidgetItem *item = m_grid->item(row);
    // The batch may date from before a refresh. If the picture of row 3 was removed, the next one
    // now stands there, and the path shows that this thumbnail is not its own.
    if (!item || row >= m_pictures.size() || m_pictures[row].path != made.path)
        return;
    if (made.image.isNull()) {
        // Neither Waiting nor Thumbnail, so loadNear does not ask for it again nor put the empty
        // square back over the warning.
        m_shown[row] = Shown::Mark;
        const QString &name = m_pictures[row].name;
        item->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
        item->setText(QStringLiteral("%1\n（%2）").arg(name, made.why));
        item->setData(Qt::AccessibleDescriptionRole, QStringLiteral("表示できません: ") + made.why);
        item->setToolTip(QStringLiteral("%1\n表示できません: %2").arg(name, made.why));
        return;
    }
    m_shown[row] = Shown::Thumbnail;
    item->setIcon(squareIcon(made.image));
}

void PictureWindow::updateSummary()
{
    m_summary->setText(m_pictures.isEmpty() ? QStringLiteral("写真はまだありません")
                                            : QStringLiteral("写真 %1枚").arg(m_pictures.size()));
}

void PictureWindow::addFiles(const QStringList &paths)
{
    // Files given during a copy wait here; added starts them once the running work has ended.
    m_toAdd << paths;
    if (!m_adding.isRunning())
        startAdding();
}

void PictureWindow::startAdding()
{
    // Taking the list empties the queue in the same step, so files that come later form the next
    // batch and none is copied twice.
    const QStringList paths = std::exchange(m_toAdd, {});
    if (paths.isEmpty())
        return;
    m_add->setEnabled(false);
    m_summary->setText(QStringLiteral("写真を加えています… 0／%1").arg(paths.size()));
    // Folder, day and paths are captured by value, so the work never reads the window's members.
    m_stopAdding = startLongWork(
        m_adding, [folder = m_folder, day = m_day, paths](const std::atomic<bool> &stop, const WorkProgress &progress) {
            QList<Result> results;
            for (const QString &path : paths) {
                if (stop.load())
                    break; // the window went away: the copies made stay, whole
                // One result for each path tried, in order; a refused file does not end the loop.
                results << addPictureFile(folder, day, path);
                progress(results.size(), paths.size());
            }
            return results;
        });
}

void PictureWindow::added()
{
    m_add->setEnabled(true);
    // Work that ended without a result counts as an empty list.
    const QList<Result> results = m_adding.future().resultCount() > 0 ? m_adding.result() : QList<Result>();
    int copied = 0;
    QStringList refused;
    for (const Result &result : results) {
        if (result.ok())
            ++copied;
        else
            refused << pictureNotAddedLine(result);
    }
    // Runs even if no file was copied, since it also puts the count back in place of the progress
    // text.
    refresh();
    if (copied > 0)
        emit picturesChanged(m_day);
    // After refresh, so that the new progress text stays, and before the report, so that waiting
    // files need not wait for the user.
    if (!m_toAdd.isEmpty())
        startAdding(); // files given meanwhile
    if (!refused.isEmpty())
        showPicturesNotAdded(this, refused);
}

void PictureWindow::addFromMime(const QMimeData *mime)
{
    if (!mime)
        return;
    // Files go before an image when both are offered: a file keeps its own name and bytes, while
    // an image is encoded anew as PNG.
    if (const QStringList files = droppedLocalFiles(mime); !files.isEmpty())
        return addFiles(files);
    if (!mime->hasImage())
        return;
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    QByteArray png;
    if (!image.isNull()) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    // The quoted parts are taken literally, which gives a name such as 貼り付け 2024-06-05 101500.png.
    const QString name = QDateTime::currentDateTime().toString(QStringLiteral("'貼り付け' yyyy-MM-dd HHmmss'.png'"));
    // Done at once rather than through m_toAdd, so the result is reported right here.
    const Result result = addPictureData(m_folder, m_day, name, png);
    if (!result.ok()) {
        showPicturesNotAdded(this, {pictureNotAddedLine(result)});
        return;
    }
    refresh();
    emit picturesChanged(m_day);
}

bool PictureWindow::removeCurrent()
{
    const int row = m_grid->currentRow();
    if (row < 0 || row >= m_pictures.size())
        return false;
    // A copy, not a reference: while the question is open a refresh may replace m_pictures.
    const Picture picture = m_pictures[row];
    if (!askToRemovePicture(this, picture.name))
        return false;
    const Result result = removePicture(picture.path);
    if (!result.ok()) {
        showPictureNotRemoved(this, result);
        return false;
    }
    refresh();
    // refresh no longer finds the removed name and goes to the first row, so the place is set
    // again here. Removing row 4 of 0 to 4 leaves four pictures and selects row 3; removing the
    // last one gives -1, no row.
    m_grid->setCurrentRow(qMin(row, m_grid->count() - 1));
    emit picturesChanged(m_day);
    return true;
}

void PictureWindow::viewCurrent() { choose(m_grid->currentItem()); }

void PictureWindow::choose(QListWidgetItem *item)
{
    // The whole list goes along with the index, so that the receiver can step to the other
    // pictures. Without a current item nothing is asked for.
    if (item)
        emit viewRequested(m_pictures, item->data(IndexRole).toInt());
}

void PictureWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // Accepts just the two kinds that addFromMime can use, local files and image data.
    if (!droppedLocalFiles(event->mimeData()).isEmpty() || event->mimeData()->hasImage())
        event->acceptProposedAction();
}

void PictureWindow::dropEvent(QDropEvent *event)
{
    event->acceptProposedAction();
    // The drag's own loop is left before any message box of the adding.
    QMimeData *copy = new QMimeData;
    // The event's data belongs to the drag and may be gone once this handler returns, so the
    // delayed call needs a copy of its own.
    for (const QString &format : event->mimeData()->formats())
        copy->setData(format, event->mimeData()->data(format));
    // Set separately, because addFromMime reads the picture through imageData and not from the
    // bytes of a format.
    if (event->mimeData()->hasImage())
        copy->setImageData(event->mimeData()->imageData());
    QTimer::singleShot(0, this, [this, copy] {
        addFromMime(copy);
        delete copy;
    });
}

} // namespace quilmo
