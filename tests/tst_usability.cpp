// SPDX-License-Identifier: GPL-3.0-or-later
// The windows as a user meets them: each opens whole in the main window as it
// starts, a screen reader hears every control and every value, Tab follows the
// focus order, text from files and users is shown as text, and no label is
// covered by its box.
#include "UiSupport.h"
#include "convert/window/ConvertWindow.h"
#include "app/CenteredLabel.h"
#include "platform/AppIcon.h"
#include "platform/Twips.h"
#include "windows/ChildWindow.h"
#include "windows/DayData.h"
#include "windows/FDocument.h"
#include "windows/FHealth.h"
#include "windows/FVersion.h"
#include "windows/GuideWindow.h"
#include "windows/UserInfo.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QMdiArea>
#include <QMenu>
#include <QTextBrowser>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace quilmo;
using namespace testsupport;

// Takes the URLs the program hands to the desktop's browser.
class BrowserStandIn : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

class TestUsability : public QObject {
    Q_OBJECT
private slots:
    void childWindowsOpenWhole();
    void maximisedChildLeavesTheAreaStill();
    void everyControlIsHeard();
    void tabFollowsFocusOrder();
    void textShownLiterally_data();
    void textShownLiterally();
    void labelsFitBeforeTheirBoxes();
    void inputMethodCursorAtTheCaret();
    void windowIconIsTheDesktopIcon();
    void helpOpensTheGuide();

private:
    // Opens the day, journal, health, user information, converter, search and
    // health chart windows.
    static void openAll(MainFixture &m);
};

void TestUsability::openAll(MainFixture &m)
{
    writeBytes("19986d5.dia", "Rain\r\nbody\r\n");
    m.openDay("1998", 6, 5);
    control<QPushButton>(m.window.dayWindow(), "bMenu(0)")->click();
    control<QPushButton>(m.window.dayWindow(), "bMenu(1)")->click();
    m.window.UserDatLoad();
    m.window.showConverter();
    m.window.showSearch();
    m.window.showHealthChart();
}

void TestUsability::childWindowsOpenWhole()
{
    // The tests' screen is 1280 x 900 (offscreen-1280x900.json).
    MainFixture m;
    const QRect room = m.window.screen()->availableGeometry();
    QVERIFY(room.contains(m.window.geometry()));
    QVERIFY(m.window.width() >= twipsSize(9435, 6195).width());
    openAll(m);
    const QList<QMdiSubWindow *> frames = control<QMdiArea>(&m.window, "childArea")->subWindowList();
    QCOMPARE(frames.size(), 7);
    const QRect viewport = control<QMdiArea>(&m.window, "childArea")->viewport()->rect();
    for (QMdiSubWindow *frame : frames) {
        QVERIFY2(viewport.contains(frame->geometry()),
                 qPrintable(frame->widget()->objectName() + " stands outside the child area"));
        // A window that fits opens at its designed place: not moved.
        QVERIFY2(frame->x() > 0 || frame->y() > 0, qPrintable(frame->widget()->objectName()));
    }
}

// A maximised child beside windows that reach past the area's edges: at no
// size of the main window may the area's scroll bars keep changing after
// the layout has settled (they once took turns without end, and the GUI
// thread did nothing but lay the area out).
void TestUsability::maximisedChildLeavesTheAreaStill()
{
    MainFixture m;
    openAll(m);
    auto *area = control<QMdiArea>(&m.window, "childArea");
    for (QMdiSubWindow *frame : area->subWindowList())
        frame->move(area->viewport()->width() - frame->width() / 2, frame->y());
    // A window opened while the active one is maximised opens maximised.
    area->activeSubWindow()->showMaximized();
    m.window.showExport();
    QVERIFY(area->activeSubWindow()->isMaximized());
    QCOMPARE(area->activeSubWindow()->pos(), QPoint(0, 0));
    // Even one put off its corner (as only a program can) leaves it still.
    area->activeSubWindow()->move(8, 8);
    QSignalSpy across(area->horizontalScrollBar(), &QAbstractSlider::rangeChanged);
    QSignalSpy down(area->verticalScrollBar(), &QAbstractSlider::rangeChanged);
    const QSize start = m.window.size();
    for (int step = 0; step < 12; ++step) {
        m.window.resize(start - QSize(step * 13, step * 11));
        QTest::qWait(5); // the resize's layout, and any turn it starts
        across.clear();
        down.clear();
        QTest::qWait(30);
        QVERIFY2(across.size() + down.size() <= 2,
                 qPrintable(QStringLiteral("at %1x%2 the scroll bars changed %3 times after the layout")
                                .arg(m.window.width())
                                .arg(m.window.height())
                                .arg(across.size() + down.size())));
    }
    // Shown normal again, the area scrolls to what lies past its edges.
    area->activeSubWindow()->showNormal();
    QTest::qWait(20);
    QVERIFY(area->horizontalScrollBar()->isVisible());
}

void TestUsability::everyControlIsHeard()
{
    MainFixture m;
    openAll(m);
    m.window.showAbout();
    QList<QWidget *> windows{&m.window, m.window.versionWindow()};
    for (QWidget *window : windows) {
        for (QWidget *w : window->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(window) || w->focusPolicy() == Qt::NoFocus || qobject_cast<QMdiSubWindow *>(w)
                || w->inherits("QScrollBar") || w->inherits("QMdiArea") || w->inherits("QMenuBar"))
                continue;
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
            QVERIFY(a);
            QVERIFY2(!a->text(QAccessible::Name).isEmpty(),
                     qPrintable(w->metaObject()->className() + QStringLiteral(" ") + w->objectName() + " in "
                                + (w->parentWidget() ? w->parentWidget()->metaObject()->className() : "")
                                + " has no accessible name"));
        }
    }
    // Labels that show a value are heard by their value.
    auto nameOf = [](QWidget *w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
    CalendarPanel *panel = m.panel();
    QCOMPARE(nameOf(control<QLabel>(panel, "YearText")), QStringLiteral("1998"));
    QVERIFY(nameOf(control<QLabel>(panel, "Datanow")).contains(control<QLabel>(panel, "Datanow")->text()));
    QVERIFY(nameOf(control<QLabel>(panel, "Selected")).contains(QStringLiteral("1998年6月5日")));
    QCOMPARE(QAccessible::queryAccessibleInterface(control<QLabel>(panel, "YearText"))->text(QAccessible::Description),
             QStringLiteral("年　平成10年"));
    Convert *convert = m.window.convertWindow();
    control<QLabel>(convert, "Progress")->setText(QStringLiteral("19986d5.diaを変換中.."));
    QCOMPARE(nameOf(control<QLabel>(convert, "Progress")), QStringLiteral("19986d5.diaを変換中.."));
    fVersion *about = m.window.versionWindow();
    QCOMPARE(nameOf(control<QLabel>(about, "UserName1")), control<QLabel>(about, "UserName1")->text());
}

void TestUsability::tabFollowsFocusOrder()
{
    MainFixture m;
    openAll(m);
    fDocument *journal = m.children<fDocument>().value(0);
    QVERIFY(journal);
    control<QMdiArea>(&m.window, "childArea")
        ->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(journal->parentWidget()));
    control<QPlainTextEdit>(journal, "Document")->setFocus();
    QTRY_VERIFY(control<QPlainTextEdit>(journal, "Document")->hasFocus());
    QTest::keyClick(control<QPlainTextEdit>(journal, "Document"), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), control<QPushButton>(journal, "bDMenu(0)"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), control<QPushButton>(journal, "bDMenu(1)"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), control<QPlainTextEdit>(journal, "Document"));
    QVERIFY(!control<QPlainTextEdit>(journal, "Document")->toPlainText().contains(u'\t'));
}

void TestUsability::textShownLiterally_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("bold markup") << "<b>Taro</b>";
    QTest::newRow("a link") << "<a href=\"x\">here</a>";
    QTest::newRow("an entity") << "&lt;&amp;";
    QTest::newRow("modified mark") << "Diary [*] notes";
    QTest::newRow("two marks") << "[*][*]";
}

void TestUsability::textShownLiterally()
{
    QFETCH(QString, text);
    MainFixture m;
    // The user's name in the About window, a file name in the converter's
    // progress: plain text, shown as it is.
    m.window.showAbout();
    QLabel *user = control<QLabel>(m.window.versionWindow(), "UserName1");
    user->setText(text);
    QCOMPARE(user->textFormat(), Qt::PlainText);
    m.window.showConverter();
    QCOMPARE(control<QLabel>(m.window.convertWindow(), "Progress")->textFormat(), Qt::PlainText);
    for (QLabel *value :
         {control<QLabel>(m.panel(), "YearText"), static_cast<QLabel *>(control<QLabel>(m.panel(), "Selected")),
          static_cast<QLabel *>(control<QLabel>(m.panel(), "Datanow"))})
        QCOMPARE(value->textFormat(), Qt::PlainText);

    // A title in a window's title bar keeps every character.
    QWidget window;
    window.setWindowTitle(literalTitle(text));
    window.show();
    QCOMPARE(window.windowHandle()->title(), text);
    fDocument *journal = m.window.openJournal({1998, 6, 5}, text);
    QCOMPARE(journal->windowTitle(), literalTitle("1998/6/5-" + text));
    QCOMPARE(journal->captionTitle(), text);
}

void TestUsability::labelsFitBeforeTheirBoxes()
{
    // At the designed geometry no label's text runs under another control.
    MainFixture m;
    openAll(m);
    for (QMdiSubWindow *frame : control<QMdiArea>(&m.window, "childArea")->subWindowList()) {
        QWidget *window = frame->widget();
        const QList<QLabel *> labels = window->findChildren<QLabel *>();
        for (QLabel *label : labels) {
            if (!label->isVisibleTo(window) || label->text().isEmpty())
                continue;
            // The text's ink, on a baseline where the label draws it
            // (vertically centred in the label).
            const QFontMetrics metrics = label->fontMetrics();
            const int baseline = label->y() + (label->height() - metrics.height()) / 2 + metrics.ascent();
            const QRect ink = metrics.tightBoundingRect(label->text());
            const QRect text(QPoint(label->x(), baseline + ink.top()),
                             QSize(metrics.horizontalAdvance(label->text()), ink.height()));
            for (QWidget *other : window->findChildren<QWidget *>()) {
                if (other == label || other->parentWidget() != label->parentWidget() || !other->isVisibleTo(window)
                    || qobject_cast<QLabel *>(other))
                    continue;
                QVERIFY2(
                    !text.intersects(other->geometry()),
                    qPrintable(window->objectName() + ": " + label->text() + " runs under " + other->objectName()));
            }
        }
    }
}

void TestUsability::inputMethodCursorAtTheCaret()
{
    // The input method puts the composing text and its candidates where the
    // text box says its cursor is: that place must be the caret of the box
    // typed into, also after the main window moved and a child window moved
    // within the child area.
    MainFixture m;
    openAll(m);
    QInputMethod *im = QGuiApplication::inputMethod();
    auto check = [&](QWidget *box) {
        QMdiSubWindow *frame = nullptr;
        for (QWidget *w = box; w && !frame; w = w->parentWidget())
            frame = qobject_cast<QMdiSubWindow *>(w);
        if (frame)
            control<QMdiArea>(&m.window, "childArea")->setActiveSubWindow(frame);
        box->setFocus();
        QTest::keyClicks(box, "ab");
        im->update(Qt::ImQueryAll);
        const QRect caret = box->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QVERIFY2(box->rect().contains(caret.center()), qPrintable(box->objectName()));
        const QRect expected(box->mapTo(box->window(), caret.topLeft()), caret.size());
        QCOMPARE(im->cursorRectangle().toRect(), expected);
    };
    QList<QWidget *> boxes;
    for (QMdiSubWindow *frame : control<QMdiArea>(&m.window, "childArea")->subWindowList()) {
        for (QWidget *w : frame->widget()->findChildren<QWidget *>()) {
            if ((qobject_cast<QLineEdit *>(w) && !static_cast<QLineEdit *>(w)->isReadOnly())
                || (qobject_cast<QPlainTextEdit *>(w) && !static_cast<QPlainTextEdit *>(w)->isReadOnly()))
                boxes << w;
        }
    }
    QVERIFY(boxes.size() >= 17);
    for (QWidget *box : boxes)
        check(box);
    m.window.move(m.window.pos() + QPoint(37, 23));
    QMdiSubWindow *frame = control<QMdiArea>(&m.window, "childArea")->subWindowList().first();
    frame->move(frame->pos() + QPoint(11, 7));
    for (QWidget *box : boxes)
        check(box);
}

void TestUsability::windowIconIsTheDesktopIcon()
{
    // The windows' icon is drawn in code; the desktop shows quilmo.svg. The
    // two must stay the same picture: at each size, every pixel within a
    // shade, but for a few edge pixels that antialiasing places differently.
    MainFixture m; // registers the program's resources
    const QIcon desktop(QStringLiteral(":/quilmo.svg"));
    QVERIFY(!desktop.isNull());
    for (const int side : {16, 32, 64}) {
        const QImage drawn = appIcon().pixmap(side).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage svg = desktop.pixmap(side).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(drawn.size(), QSize(side, side));
        QCOMPARE(svg.size(), drawn.size());
        int differing = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const QRgb a = drawn.pixel(x, y);
                const QRgb b = svg.pixel(x, y);
                const int most = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                           std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                if (most > 24)
                    ++differing;
            }
        }
        QVERIFY2(
            differing <= side * side / 50,
            qPrintable(QStringLiteral("%1 of %2 pixels differ at %3 px").arg(differing).arg(side * side).arg(side)));
    }
}

QTEST_MAIN(TestUsability)
// ﾍﾙﾌﾟ → 「使い方(&M)」 and F1 hand the installed Japanese guide to the
// browser; the guide built into the program opens in a window of its own.
void TestUsability::helpOpensTheGuide()
{
    MainFixture m;
    auto *manual = control<QAction>(&m.window, "mManual");
    QCOMPARE(manual->text(), u"使い方(&M)"_qs);
    QCOMPARE(manual->shortcut(), QKeySequence(Qt::Key_F1));
    QVERIFY(control<QMenu>(&m.window, "mHelp")->actions().contains(manual));
    BrowserStandIn browser;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "open");
    QTest::keyClick(&m.window, Qt::Key_F1);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(browser.opened.size(), 1);
    QFile page(browser.opened.at(0).toLocalFile());
    QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(browser.opened.at(0).toString()));
    const QByteArray html = page.readAll();
    QVERIFY(html.contains(R"(<html lang="ja">)"));
    QVERIFY(html.contains(R"(<meta charset="utf-8">)"));
    QVERIFY(m.children<GuideWindow>().isEmpty());

    m.window.showGuideWindow();
    m.window.showGuideWindow();
    QCOMPARE(m.children<GuideWindow>().size(), 1);
    GuideWindow *guide = m.children<GuideWindow>().at(0);
    QCOMPARE(guide->windowTitle(), u"使い方"_qs);
    const QString text = control<QTextBrowser>(guide, "GuideText")->toPlainText();
    QVERIFY2(text.contains(u"日記を書く"_qs) && text.contains(u"F1"_qs), qPrintable(text));
    QTest::keyClick(control<QTextBrowser>(guide, "GuideText"), Qt::Key_Escape);
    QTRY_VERIFY(m.children<GuideWindow>().isEmpty());
}

#include "tst_usability.moc"
