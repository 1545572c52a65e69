// SPDX-License-Identifier: GPL-3.0-or-later
// The picture window and the viewer as a user drives them: opened from the
// menu on the selected date, pictures added by 追加's files, by a drop and by
// a paste, each a copy equal to its original; refused files told with the
// formats; removal after a question; the viewer's zoom and steps; hostile
// pictures marked with why; a picture a sync tool brings appears.
#include "PictureSupport.h"
#include "UiSupport.h"

#include "windows/PictureViewer.h"
#include "windows/PictureWindow.h"

#include "store/pictures/Pictures.h"

#include <QAccessible>
#include <QClipboard>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>

using namespace quilmo;
using namespace testsupport;

namespace {

// 5 June 2024 is a Wednesday, which the window titles below spell out as 水; changing the date
// means changing those titles, the folder name in dayFile and the row numbers too.
const Day kDay{2024, 6, 5};

// Path of a picture of kDay, relative to the journal folder. The date part must match kDay: year
// and month run together without padding, then d and the day, so 2024, 6, 5 gives 20246d5.
QString dayFile(const QString &name) { return QString::fromUtf8("\xE5\x86\x99\xE7\x9C\x9F/20246d5/") + name; }

// The entries' texts in row order. A picture that cannot be shown has its name, a line break and
// the reason as its text, so callers can look for "name\n（reason" and know that both belong to one
// entry.
QStringList gridTexts(PictureWindow *window)
{
    QStringList texts;
    auto *grid = control<QListWidget>(window, "Pictures");
    for (int i = 0; i < grid->count(); ++i)
        texts << grid->item(i)->text();
    return texts;
}

} // namespace

// Qt Test runs the private slots in the order declared, initTestCase before the others. Each test
// makes its own MainFixture, so pictures added for kDay in one test are not there in the next;
// followsTheFolder relies on this when it expects an empty day.
class TestPictureWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // mkpath makes missing parents as well and also succeeds when the folder is already there,
        // so a repeated run passes.
        QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
    }
    void openedFromTheMenuOnTheSelectedDay();
    void addedByFilesDropAndPaste();
    void refusedFilesAreTold();
    void removedAfterAQuestion();
    void viewerZoomsAndSteps();
    void hostilePicturesAreMarked();
    void followsTheFolder();
    void droppedOnADayEntry();
    void thumbnailsOnlyNearSight();
};

void TestPictureWindows::openedFromTheMenuOnTheSelectedDay()
{
    MainFixture m;
    m.goTo(QStringLiteral("2024"), 6);
    // Row 0 is a navigation entry, so row 5 is the 5th of the month; the window title below
    // confirms it.
    control<DayListWidget>(m.panel(), "DayList")->setCurrentRow(5);
    control<QAction>(&m.window, "mPictures")->trigger();
    QCOMPARE(m.children<PictureWindow>().size(), 1);
    PictureWindow *window = m.children<PictureWindow>().first();
    QCOMPARE(window->windowTitle(), QString::fromUtf8("写真 — 2024年6月5日(水)"));
    QCOMPARE(control<QLabel>(window, "Summary")->text(), QString::fromUtf8("写真はまだありません"));
    // With no picture there is nothing to remove, so the button must be off.
    QVERIFY(!control<QPushButton>(window, "Remove")->isEnabled());
    // Once more: the same window comes to the front.
    control<QAction>(&m.window, "mPictures")->trigger();
    // Still one window: a second request for the same day reuses the open one instead of adding
    // another.
    QCOMPARE(m.children<PictureWindow>().size(), 1);
}

void TestPictureWindows::addedByFilesDropAndPaste()
{
    MainFixture m;
    QTemporaryDir elsewhere;
    // The EXIF block makes the byte comparison below stricter: a copy that was decoded and saved
    // again, or turned upright on disk, would not equal these bytes.
    const QByteArray jpeg = withExif(encoded(quarters(), "jpeg"), 6);
    const QByteArray png = encoded(quarters(60, 30), "png");
    const QString jpegPath = elsewhere.filePath(QStringLiteral("camera.jpg"));
    const QString pngPath = elsewhere.filePath(QStringLiteral("screen.png"));
    writeBytes(jpegPath, jpeg);
    writeBytes(pngPath, png);
    PictureWindow *window = m.window.openPictures(kDay);

    // By the file dialog's choice.
    window->addFiles({jpegPath});
    // Copying goes on while the event loop runs, so the test waits for the list to grow. By the
    // time the picture is listed the window must also have stopped reporting that it is adding.
    QTRY_COMPARE(window->pictures().size(), 1);
    QVERIFY(!window->isAdding());
    QCOMPARE(readBytes(dayFile(QStringLiteral("camera.jpg"))), jpeg);

    // By a drop of two files, one of them again.
    QMimeData dropped;
    // camera.jpg is already in the day's folder, so this second copy must get a free name, "camera
    // (2).jpg", and not replace the first. The count goes from 1 to 3.
    dropped.setUrls({QUrl::fromLocalFile(pngPath), QUrl::fromLocalFile(jpegPath)});
    // The events only point to the MIME data and do not own it, so dropped has to outlive them.
    // Acceptance is checked first, because a real drag whose enter event is refused never leads to
    // a drop.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    QTRY_COMPARE(window->pictures().size(), 3);
    QCOMPARE(readBytes(dayFile(QStringLiteral("screen.png"))), png);
    QCOMPARE(readBytes(dayFile(QStringLiteral("camera (2).jpg"))), jpeg);
    // The originals are where they were, as they were.
    QCOMPARE(readBytes(jpegPath), jpeg);
    QCOMPARE(readBytes(pngPath), png);

    // By a paste of an image: saved as PNG.
    QImage pasted = quarters(80, 40);
    QApplication::clipboard()->setImage(pasted);
    auto *grid = control<QListWidget>(window, "Pictures");
    // The paste is sent to the grid as the platform's own key sequence, the way it arrives when
    // the user has the pictures in focus.
    grid->setFocus();
    QTest::keySequence(grid, QKeySequence::Paste);
    QTRY_COMPARE(window->pictures().size(), 4);
    QString pastedName;
    // Two PNGs are listed now, and the one not called screen.png is the paste. If none is found
    // the name stays empty and the prefix check below fails.
    for (const Picture &p : window->pictures())
        if (p.name.endsWith(QStringLiteral(".png")) && p.name != QStringLiteral("screen.png"))
            pastedName = p.name;
    QVERIFY2(pastedName.startsWith(QString::fromUtf8("貼り付け ")), qPrintable(pastedName));
    QImage stored;
    QVERIFY(stored.loadFromData(readBytes(dayFile(pastedName)), "PNG"));
    // Images of different formats do not compare equal, and the PNG reader may choose another
    // format than the one painted, so both sides are brought to RGB32 before their pixels are
    // compared.
    QCOMPARE(stored.convertToFormat(QImage::Format_RGB32), pasted.convertToFormat(QImage::Format_RGB32));

    // Every thumbnail named for the screen reader; the turned one upright.
    QTRY_VERIFY(window->thumbnailsDone());
    QCOMPARE(control<QLabel>(window, "Summary")->text(), QString::fromUtf8("写真 4枚"));
    for (int i = 0; i < grid->count(); ++i) {
        QListWidgetItem *item = grid->item(i);
        // Row i of the grid and element i of pictures() must be the same picture; removal and the
        // viewer's index also build on that order.
        QCOMPARE(item->data(Qt::AccessibleTextRole).toString(), window->pictures()[i].name);
        QVERIFY(window->thumbnailShown(i));
        QVERIFY(!item->icon().isNull());
    }
    // Qt caches and owns this interface, so it is not deleted here. The name is what a screen
    // reader says for the grid as a whole.
    QAccessibleInterface *gridNode = QAccessible::queryAccessibleInterface(grid);
    QCOMPARE(gridNode->text(QAccessible::Name), QString::fromUtf8("この日の写真"));
}

void TestPictureWindows::refusedFilesAreTold()
{
    MainFixture m;
    QTemporaryDir elsewhere;
    // The name says JPEG but the bytes are plain text, so the refusal has to come from the
    // content, not from the extension.
    const QString text = elsewhere.filePath(QStringLiteral("notes.jpg"));
    writeBytes(text, "not a picture\r\n");
    PictureWindow *window = m.window.openPictures(kDay);
    const QString picture = elsewhere.filePath(QStringLiteral("after.png"));
    writeBytes(picture, encoded(quarters(), "png"));
    // In place before any file is handed over, so that the message is recorded whenever it comes
    // up.
    MessageBoxWatcher ok;
    // A second file given while the first is copied follows it.
    window->addFiles({text});
    window->addFiles({picture});
    // Both conditions are waited for together, since the end of the copying and the message need
    // not come at the same moment. One box is right: the accepted file raises none.
    QTRY_VERIFY(!window->isAdding() && ok.boxes.size() == 1);
    // The refused first file must not stop the one queued behind it, nor leave anything in the
    // list.
    QCOMPARE(window->pictures().size(), 1);
    QCOMPARE(window->pictures().first().name, QStringLiteral("after.png"));
    QVERIFY(control<QPushButton>(window, "Add")->isEnabled());
    QVERIFY2(ok.boxes[0].text.contains(QStringLiteral("notes.jpg"))
                 && ok.boxes[0].text.contains(QString::fromUtf8("JPEG、PNG、WebP、GIF、BMP")),
             qPrintable(ok.boxes[0].text));
}

void TestPictureWindows::removedAfterAQuestion()
{
    MainFixture m;
    // Stored before the window opens, so both pictures are listed at once and the count below
    // needs no waiting.
    QVERIFY(addPictureData(diary(), kDay, QStringLiteral("one.png"), encoded(quarters(), "png")).ok());
    QVERIFY(addPictureData(diary(), kDay, QStringLiteral("two.png"), encoded(quarters(), "png")).ok());
    PictureWindow *window = m.window.openPictures(kDay);
    QCOMPARE(window->pictures().size(), 2);
    control<QListWidget>(window, "Pictures")->setCurrentRow(0);
    // The name is copied now because the list changes with the removal. Taking it from the window
    // also keeps the test free of any assumption about which picture comes first.
    const QString first = window->pictures()[0].name;
    {
        // The block ends this watcher before the one answering Yes is made, so only one of them is
        // there for each question. Cancel must be the default button: a stray Enter then removes
        // nothing.
        MessageBoxWatcher cancel(QMessageBox::Cancel);
        QVERIFY(!window->removeCurrent());
        QCOMPARE(cancel.boxes.size(), 1);
        QCOMPARE(cancel.boxes[0].defaultButton, QMessageBox::Cancel);
        QVERIFY(cancel.boxes[0].text.contains(first));
    }
    // A cancelled question leaves the file on disk; after Yes below, the file and its entry are
    // both gone.
    QVERIFY(existsInFolder(dayFile(first)));
    MessageBoxWatcher yes(QMessageBox::Yes);
    QVERIFY(window->removeCurrent());
    QVERIFY(!existsInFolder(dayFile(first)));
    QCOMPARE(window->pictures().size(), 1);
    QCOMPARE(control<QLabel>(window, "Summary")->text(), QString::fromUtf8("写真 1枚"));
}

void TestPictureWindows::viewerZoomsAndSteps()
{
    MainFixture m;
    // Fixed times, a.png's the earlier, so that time and name both put a.png in row 0 however fast
    // the two are stored.
    QVERIFY(addPictureData(diary(), kDay, QStringLiteral("a.png"), encoded(quarters(2000, 1000), "png"), nullptr,
                           QDateTime::fromSecsSinceEpoch(1500000000))
                .ok());
    QVERIFY(addPictureData(diary(), kDay, QStringLiteral("b.png"), encoded(quarters(40, 20), "png"), nullptr,
                           QDateTime::fromSecsSinceEpoch(1600000000))
                .ok());
    PictureWindow *window = m.window.openPictures(kDay);
    auto *grid = control<QListWidget>(window, "Pictures");
    grid->setCurrentRow(0);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(m.children<PictureViewer>().size(), 1);
    PictureViewer *viewer = m.children<PictureViewer>().first();
    // The picture is loaded while the event loop runs; title, size and zoom mean something only
    // after that.
    QTRY_VERIFY(viewer->loaded());
    QCOMPARE(viewer->windowTitle(), QString::fromUtf8("写真 — a.png"));
    auto *picture = control<QLabel>(viewer, "Picture");
    QTRY_VERIFY(picture->accessibleDescription().startsWith(QString::fromUtf8("2000 × 1000 画素")));
    // Fitted: smaller than the picture, the window's width at most.
    QVERIFY(viewer->fitting() && viewer->zoom() < 1.0);
    QVERIFY(picture->width() <= control<QScrollArea>(viewer, "Scroll")->viewport()->width());
    const double fitted = viewer->zoom();
    QTest::keyClick(picture, Qt::Key_Plus, Qt::ControlModifier);
    QVERIFY(!viewer->fitting());
    // One step multiplies the zoom by 1.25, so 0.4 would become 0.5, and it ends the fitting.
    // QCOMPARE compares doubles with a small tolerance, so rounding does no harm.
    QCOMPARE(viewer->zoom(), fitted * 1.25);
    control<QPushButton>(viewer, "Actual")->click();
    QCOMPARE(viewer->zoom(), 1.0);
    QCOMPARE(picture->size(), QSize(2000, 1000));
    control<QPushButton>(viewer, "Fit")->click();
    // The window has not been resized in between, so fitting again must give the very same factor.
    QCOMPARE(viewer->zoom(), fitted);

    QTest::keyClick(picture, Qt::Key_Right);
    QCOMPARE(viewer->index(), 1);
    QTRY_VERIFY(viewer->loaded());
    QCOMPARE(viewer->windowTitle(), QString::fromUtf8("写真 — b.png"));
    QTRY_VERIFY(picture->accessibleDescription().startsWith(QString::fromUtf8("40 × 20 画素")));
    // Steps wrap round at both ends: with two pictures, right from index 1 gives 0, and left from
    // 0 gives 1.
    QTest::keyClick(picture, Qt::Key_Right);
    QCOMPARE(viewer->index(), 0);
    QTest::keyClick(picture, Qt::Key_Left);
    QCOMPARE(viewer->index(), 1);
    // Esc puts it away.
    QTest::keyClick(picture, Qt::Key_Escape);
    // The viewer is destroyed, not just hidden, and possibly only once the event loop runs, hence
    // the wait. The viewer and picture pointers must not be used after this; the picture window
    // stays open.
    QTRY_VERIFY(m.children<PictureViewer>().isEmpty());
    QCOMPARE(m.children<PictureWindow>().size(), 1);
}

void TestPictureWindows::hostilePicturesAreMarked()
{
    MainFixture m;
    const QByteArray jpeg = encoded(quarters(400, 300), "jpeg");
    // Storing accepts both broken pictures; the reason is worked out when they are read for the
    // thumbnails.
    QVERIFY(addPictureData(diary(), kDay, QStringLiteral("bomb.png"), pngBomb()).ok());
    // Half of the bytes keep the JPEG's beginning, so it is recognised as a picture and fails only
    // where its data stops.
    QVERIFY(addPictureData(diary(), kDay, QStringLiteral("cut.jpg"), jpeg.left(jpeg.size() / 2)).ok());
    // A sync tool's 2 GB of nothing, named as a picture.
    writeBytes(dayFile(QStringLiteral("huge.jpg")), {});
    // truncate lengthens the empty file to 2147483648 bytes that read as zeros, without writing
    // them. The cast matters: 2 << 30 does not fit a 32-bit int.
    QCOMPARE(::truncate(nativeInFolder(dayFile(QStringLiteral("huge.jpg"))).constData(), qint64(2) << 30), 0);
    PictureWindow *window = m.window.openPictures(kDay);
    // A picture that fails counts as done too; otherwise this wait would never end here.
    QTRY_VERIFY(window->thumbnailsDone());
    QCOMPARE(window->pictures().size(), 3);
    const QString texts = gridTexts(window).join(u'\n');
    QVERIFY2(texts.contains(QString::fromUtf8("bomb.png\n（画素が多すぎます")), qPrintable(texts));
    QVERIFY2(texts.contains(QString::fromUtf8("cut.jpg\n（途中で切れています）")), qPrintable(texts));
    QVERIFY2(texts.contains(QString::fromUtf8("huge.jpg\n（写真の形式")), qPrintable(texts));

    // Shown large: the viewer says why, and so does its description.
    PictureViewer *viewer = m.window.viewPicture(window->pictures(), 0);
    QTRY_VERIFY(viewer->loaded());
    QTRY_VERIFY(control<QLabel>(viewer, "Status")->text().contains(QString::fromUtf8("表示できません")));
    QVERIFY(
        control<QLabel>(viewer, "Picture")->accessibleDescription().startsWith(QString::fromUtf8("表示できません")));

    // A picture replaced by a broken one while it is shown: the next look says so.
    const QString shown = window->pictures()[0].path;
    writeBytes(shown, "gone");
    // Asking for the same index again has to read the file anew, not repeat what was found before.
    viewer->showPicture(0);
    QTRY_VERIFY(viewer->loaded());
    QTRY_VERIFY(control<QLabel>(viewer, "Status")->text().contains(QString::fromUtf8("写真の形式")));
}

void TestPictureWindows::followsTheFolder()
{
    MainFixture m;
    PictureWindow *window = m.window.openPictures(kDay);
    QCOMPARE(window->pictures().size(), 0);
    // A sync tool brings a picture of the day from another computer.
    QVERIFY(addPictureData(diary(), kDay, QStringLiteral("synced.png"), encoded(quarters(), "png")).ok());
    // The window is not told of this picture: it went straight into the folder, so only watching
    // the folder can bring it in. The second one shows that the watching goes on after the first
    // change.
    QTRY_COMPARE(window->pictures().size(), 1);
    QVERIFY(addPictureData(diary(), kDay, QStringLiteral("more.png"), encoded(quarters(), "png")).ok());
    QTRY_COMPARE(window->pictures().size(), 2);
}

void TestPictureWindows::droppedOnADayEntry()
{
    MainFixture m;
    QTemporaryDir elsewhere;
    const QByteArray png = encoded(quarters(), "png");
    QStringList paths;
    for (const char *name : {"one.png", "two.png", "three.png"}) {
        paths << elsewhere.filePath(QLatin1String(name));
        writeBytes(paths.last(), png);
    }
    m.goTo(QStringLiteral("2024"), 6);
    auto *list = control<DayListWidget>(m.panel(), "DayList");
    // visualItemRect gives viewport coordinates, so the row is scrolled into sight first;
    // otherwise the drop point could lie outside the viewport.
    list->scrollToItem(list->item(5));
    const QPoint at = list->visualItemRect(list->item(5)).center();
    QMimeData dropped;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    dropped.setUrls(urls);
    // Item views take drag events through their viewport, so all of them go there and not to the
    // list itself. Enter, move and drop follow the order of a real drag.
    QDragEnterEvent enter(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
    QVERIFY(move.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &drop);
    // The drop opens the picture window of the day under the pointer, though that day was never
    // selected.
    QTRY_COMPARE(m.children<PictureWindow>().size(), 1);
    PictureWindow *window = m.children<PictureWindow>().first();
    QCOMPARE(window->windowTitle(), QString::fromUtf8("写真 — 2024年6月5日(水)"));
    QTRY_COMPARE(window->pictures().size(), 3);
    for (const char *name : {"one.png", "two.png", "three.png"})
        QCOMPARE(readBytes(dayFile(QLatin1String(name))), png);
    // The day's entry carries the mark and says how many.
    QTRY_COMPARE(list->item(5)->data(Qt::AccessibleDescriptionRole).toString(), QString::fromUtf8("写真 3枚"));
    QVERIFY(!list->item(5)->icon().isNull());
    // The navigation entries take no pictures.
    const QPoint navigation = list->visualItemRect(list->item(0)).center();
    // The same data as before at another point, so the refusal can only be due to the entry under
    // the pointer.
    QDragMoveEvent onNavigation(navigation, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &onNavigation);
    QVERIFY(!onNavigation.isAccepted());
}

// A day of many pictures: only the thumbnails of the rows in sight (and a
// screen above and below) are made and held; scrolled away, they are let go.
void TestPictureWindows::thumbnailsOnlyNearSight()
{
    MainFixture m;
    const QByteArray png = encoded(quarters(), "png");
    // Padded to two digits, p00.png to p59.png, so that order by name is also order by number.
    for (int i = 0; i < 60; ++i)
        QVERIFY(addPictureData(diary(), kDay, QStringLiteral("p%1.png").arg(i, 2, 10, QChar(u'0')), png).ok());
    PictureWindow *window = m.window.openPictures(kDay);
    QTRY_VERIFY(window->thumbnailsDone());
    // Collects the rows that hold a thumbnail at the moment of the call, so each check below sees
    // the present state.
    const auto shown = [window] {
        QList<int> rows;
        for (int i = 0; i < window->pictures().size(); ++i)
            if (window->thumbnailShown(i))
                rows << i;
        return rows;
    };
    QVERIFY(shown().contains(0));
    // 40 of 60 is a loose limit: it leaves room for different window and font sizes but fails if
    // every row gets a thumbnail.
    QVERIFY2(shown().size() < 40, qPrintable(QString::number(shown().size())));
    auto *grid = control<QListWidget>(window, "Pictures");
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    // thumbnailsDone() alone could still be true from before the scrolling, so the last row's
    // thumbnail is waited for as well.
    QTRY_VERIFY(window->thumbnailsDone() && shown().contains(59));
    // Row 0 had a thumbnail before the scrolling, so its absence now shows that it was let go.
    QVERIFY(!shown().contains(0));
    QVERIFY(shown().size() < 40);
}

// Makes the QApplication that the widgets need and runs the class. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestPictureWindows)
#include "tst_picturewindows.moc"
