// SPDX-License-Identifier: GPL-3.0-or-later
// Every window as a dark desktop and a high-density screen show it. Under
// the Fusion style with a dark palette, the text of every window, the day
// list's red and blue days and the search's rows stand out from their
// background by at least 4.5:1, measured on the pixels of each widget's
// picture; at scale 1 and at QT_SCALE_FACTOR=2 (tests/CMakeLists.txt runs
// both) no caption, placeholder or value is cut and every window is whole.
// QUILMO_DESKTOP_SHOTS names a folder for the pictures of the windows.
#include "UiSupport.h"

#include "app/DayListWidget.h"
#include "windows/DayData.h"
#include "windows/FDocument.h"
#include "windows/FVersion.h"
#include "windows/SearchWindow.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace quilmo;
using namespace testsupport;

namespace {

// Turns one sRGB channel, 0 to 255, into linear light, 0 to 1. The darkest values lie on a
// straight line, the rest on a power curve: 0x35 is 53 / 255 = 0.208 and gives about 0.036.
double linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The three weights add up to 1, so black gives 0, white gives 1, and a grey gives just the linear
// value of its channel.
double luminance(QRgb c) { return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c)); }

// The order of the two colours does not matter, as the lighter one is always divided by the
// darker. The 0.05 keeps the divisor above zero and sets the range: 1 for equal colours, 1.05 /
// 0.05 = 21 for black and white.
double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of the text in the part of a picture to its background: the
// background is the colour most of the part has, the text's contrast that of
// the third pixel that stands out most from it (a glyph's core, not a stray
// pixel). 0 when the part holds one colour only.
double textContrast(const QImage &picture, const QRect &part)
{
    QHash<QRgb, int> counts;
    // A part that lies outside the picture becomes empty here, the loops then count nothing and
    // the result is 0, which callers see as a fault.
    const QRect inside = part.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[picture.pixel(x, y) | 0xff000000];
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            most = it.value(), background = it.key();
    // Each colour's ratio goes in once per pixel of that colour, so that a place in the list
    // stands for a pixel and not for a colour.
    std::vector<double> ratios;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.key() != background)
            ratios.insert(ratios.end(), size_t(it.value()), contrast(it.key(), background));
    if (ratios.empty())
        return 0;
    // Index 2 is the third pixel; with only one or two pixels of text the index falls back to the
    // last one there is.
    const size_t third = std::min<size_t>(2, ratios.size() - 1);
    // Puts in place only the element that a full sort, greatest first, would have at this index:
    // of 2, 12, 5 and 9 it is 5.
    std::nth_element(ratios.begin(), ratios.begin() + qsizetype(third), ratios.end(), std::greater<>());
    return ratios[third];
}

// The part of the picture that fell short, kept beside the windows' pictures.
void keepFault(const QImage &picture, const QRect &part, int number)
{
    const QString folder = qEnvironmentVariable("QUILMO_DESKTOP_SHOTS");
    if (!folder.isEmpty())
        picture.copy(part).scaled(part.size() * 4).save(QStringLiteral("%1/fault-%2.png").arg(folder).arg(number));
}

// The picture is in device pixels: a widget 100 wide gives 200 columns at a ratio of 2. Its own
// ratio is set to 1 so that it is handled as plain pixels from here on, and rectangles must go
// through inPixels() before they are used on it.
QImage pictureOf(QWidget *widget)
{
    const QPixmap pixmap = widget->grab();
    QImage picture = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    picture.setDevicePixelRatio(1);
    return picture;
}

// A rectangle of the widget in the pixels of its picture.
QRect inPixels(const QRect &r, qreal ratio)
{
    // Position and size are scaled apart: 4,4 with 92x16 becomes 8,8 with 184x32 at a ratio of 2.
    // Rounding at a fractional ratio may reach past the picture's edge, which textContrast()
    // clips.
    return QRect(QPoint(qRound(r.left() * ratio), qRound(r.top() * ratio)),
                 QSize(qRound(r.width() * ratio), qRound(r.height() * ratio)));
}

// Removes the mark of a keyboard shortcut but keeps a real ampersand: "&File" becomes "File", and
// "A && B" becomes "A & B", since only the second of the pair has no ampersand after it.
QString plain(QString text) { return text.remove(QRegularExpression(QStringLiteral("&(?!&)"))); }

QString nameOf(const QWidget *widget)
{
    return widget->window()->objectName() + u'/' + widget->objectName() + u' ' + widget->metaObject()->className();
}

bool shown(const QWidget *widget) { return widget->isVisible() && widget->width() > 0 && widget->height() > 0; }

// The text a control shows and the part of the control it stands in.
struct Shown {
    QString text;
    // In the widget's own coordinates, not in pixels of its picture.
    QRect part;
};

// Gives nothing for a widget of another kind, for a label with a picture and for buttons and boxes
// without text. A line edit always gives a result, even with an empty text, so the caller has to
// check for that.
std::optional<Shown> textOf(QWidget *widget)
{
    if (auto *label = qobject_cast<QLabel *>(widget); label && label->pixmap().isNull() && !label->text().isEmpty())
        return Shown{label->text(), label->contentsRect()};
    // The placeholder counts as the text while the edit is empty. The inset of 4 keeps the frame
    // out, whose pixels would otherwise be measured as if they were text.
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return Shown{edit->text().isEmpty() ? edit->placeholderText() : edit->text(),
                     edit->rect().adjusted(4, 4, -4, -4)};
    if (auto *button = qobject_cast<QAbstractButton *>(widget); button && !button->text().isEmpty()) {
        QStyleOptionButton option;
        option.initFrom(button);
        QRect part = button->rect().adjusted(5, 5, -5, -5);
        // A check box or radio button is measured on its caption alone, as the indicator beside it
        // could stand out well while the caption does not.
        if (qobject_cast<QCheckBox *>(button))
            part = button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
        else if (qobject_cast<QRadioButton *>(button))
            part = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
        return Shown{plain(button->text()), part};
    }
    // The right side is cut by the box's height to leave out the arrow: a box of 120x24 is
    // measured on 91x14. An editable box is passed over, as its line edit is a child widget that
    // the search for children finds by itself.
    if (auto *box = qobject_cast<QComboBox *>(widget); box && !box->currentText().isEmpty() && !box->isEditable())
        return Shown{box->currentText(), box->rect().adjusted(5, 5, -box->height(), -5)};
    return std::nullopt;
}

} // namespace

// Each of the three tests builds its own main window and opens everything anew. Style and palette
// belong to the application, so what darkContrast() sets reaches beyond its own windows.
class TestDesktopLook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void darkContrast();
    void nothingCut();
    void windowsWhole();

private:
    static void openEveryWindow(MainFixture &m);
    static void keepPictures(MainFixture &m, const QString &name);
};

void TestDesktopLook::initTestCase()
{
    // Settings of the user scope go to a temporary folder, so the tests do not touch those of the
    // person running them. It is static because the path must stay valid for all the tests, and it
    // is set here because this slot runs before any window is made.
    static QTemporaryDir config;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
}

// A QVERIFY that fails in here ends only this function, not the test that called it. Each caller
// therefore asks QTest::currentTestFailed() before it goes on, or it would work with windows that
// were never opened.
void TestDesktopLook::openEveryWindow(MainFixture &m)
{
    // Both journals hold the word "wet", so that the search below has rows to show. The files are
    // written before the day is opened.
    writeBytes("19986d5.dia", "Rain\r\nwet day\r\n");
    writeBytes("19986d6.dia", "Sat\r\nwet again\r\n");
    writeBytes("19986d5.hlt", "170\r\n62.5\r\n");
    writeBytes("19986d5.sync-conflict-20240605-101010-ABCDEFG.dia", "There\r\nthe other computer\r\n");
    m.openDay("1998", 6, 5);
    DayData *day = m.window.dayWindow();
    control<QPushButton>(day, "bMenu(0)")->click();
    control<QPushButton>(day, "bMenu(1)")->click();
    control<QPushButton>(day, "bOther")->click();
    m.window.UserDatLoad();
    m.window.showHealthChart();
    m.window.showSameDay();
    m.window.showSearch();
    SearchWindow *search = m.window.searchWindow();
    // The spy has to exist before the Return key is sent, or a search that ends at once would go
    // unnoticed.
    QSignalSpy searched(search, &SearchWindow::finished);
    control<QLineEdit>(search, "Query")->setText(QStringLiteral("wet"));
    QTest::keyClick(control<QLineEdit>(search, "Query"), Qt::Key_Return);
    // wait() only sees signals still to come, so the ones already caught are looked at first.
    QVERIFY(!searched.isEmpty() || searched.wait(30000));
    m.window.showExport();
    m.window.showBackup();
    m.window.showRestore();
    m.window.showConverter();
    m.window.showDrafts();
    m.window.showGuideWindow();
    m.window.showAbout();
}

void TestDesktopLook::keepPictures(MainFixture &m, const QString &name)
{
    const QString folder = qEnvironmentVariable("QUILMO_DESKTOP_SHOTS");
    if (folder.isEmpty())
        return;
    // The scale is part of each name, as in dark-x2-main.png, so that runs at different scales
    // into one folder do not overwrite each other.
    const QString scale = QString::number(m.window.devicePixelRatioF());
    m.window.grab().save(QStringLiteral("%1/%2-x%3-main.png").arg(folder, name, scale));
    for (QMdiSubWindow *frame : control<QMdiArea>(&m.window, "childArea")->subWindowList())
        frame->grab().save(QStringLiteral("%1/%2-x%3-%4.png").arg(folder, name, scale, frame->widget()->objectName()));
    if (m.window.versionWindow())
        m.window.versionWindow()->grab().save(QStringLiteral("%1/%2-x%3-version.png").arg(folder, name, scale));
}

void TestDesktopLook::darkContrast()
{
    // Fusion draws its controls from the palette on every platform, so the colours below decide
    // what is measured.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::AlternateBase, QColor(0x42, 0x42, 0x42));
    dark.setColor(QPalette::Text, Qt::white);
    // On the Base colour this comes to about 6:1, dimmer than the text but above the limit.
    dark.setColor(QPalette::PlaceholderText, QColor(0xa8, 0xa8, 0xa8));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Highlight, QColor(0x2a, 0x5a, 0xa0));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::ToolTipBase, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::ToolTipText, Qt::white);
    // These come after the calls without a group, which set a role for all groups and would
    // overwrite them.
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    QApplication::setPalette(dark);

    // The measure itself: grey on the dark window falls short, white does not.
    for (const auto &[colour, low] : {std::pair{QColor(0x60, 0x60, 0x60), true}, std::pair{QColor(Qt::white), false}}) {
        // By the formulas above this grey on the dark window comes to about 1.95:1 and white to
        // about 12.3:1, so the limit lies well between the two.
        QLabel sample(QStringLiteral("日記 Diary"));
        QPalette palette = sample.palette();
        palette.setColor(QPalette::WindowText, colour);
        sample.setPalette(palette);
        // The sample is never shown, so no layout gives it a size.
        sample.resize(sample.sizeHint());
        QCOMPARE(textContrast(pictureOf(&sample), sample.rect()) < 4.5, low);
    }

    MainFixture m;
    openEveryWindow(m);
    if (QTest::currentTestFailed())
        return;
    keepPictures(m, QStringLiteral("dark"));
    QStringList faults;
    int measured = 0;
    // Starts at the greatest contrast there can be, so the first measurement replaces it or equals
    // it.
    double lowest = 21;
    QList<QWidget *> windows{&m.window};
    if (m.window.versionWindow())
        windows << m.window.versionWindow();
    for (QWidget *window : windows) {
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            // Disabled controls are greyed on purpose; the animated title of
            // the About window runs through every colour.
            if (!shown(widget) || !widget->isEnabled() || widget->objectName().startsWith(QLatin1String("qt_")))
                continue;
            const std::optional<Shown> text = textOf(widget);
            if (!text || text->text.trimmed().isEmpty())
                continue;
            if (widget->window() == m.window.versionWindow() && widget->objectName() == QLatin1String("Label1"))
                continue;
            const QImage picture = pictureOf(widget);
            const QRect part = inPixels(text->part, widget->devicePixelRatioF());
            const double ratio = textContrast(picture, part);
            ++measured;
            lowest = std::min(lowest, ratio);
            // The picture is kept before the fault is added, so its number is the fault's index:
            // fault-0.png belongs to the first line of the message.
            if (ratio < 4.5)
                keepFault(picture, part, int(faults.size()));
            if (ratio < 4.5)
                faults
                    << QStringLiteral("%1 「%2」: %3:1").arg(nameOf(widget), text->text.left(20)).arg(ratio, 0, 'f', 2);
        }
    }
    // The day list: a red day, a blue day, a plain one, the chosen one.
    auto *days = control<QListWidget>(&m.window, "DayList");
    // visualItemRect() counts from the viewport, so the picture is taken of the viewport and not
    // of the whole list. One picture serves all the rows.
    const QImage list = pictureOf(days->viewport());
    // Measures rows 1 to 15 at most. They have to be in view, since a row outside the picture
    // measures 0.
    for (int row = 1; row < std::min(days->count(), 16); ++row) {
        const QRect r = inPixels(days->visualItemRect(days->item(row)), days->devicePixelRatioF());
        const double ratio = textContrast(list, r);
        ++measured;
        lowest = std::min(lowest, ratio);
        if (ratio < 4.5)
            keepFault(list, r, int(faults.size()));
        if (ratio < 4.5)
            faults << QStringLiteral("DayList row %1 「%2」: %3:1")
                          .arg(row)
                          .arg(days->item(row)->text())
                          .arg(ratio, 0, 'f', 2);
    }
    // The search's rows: the first one chosen, the others not.
    auto *found = control<QListWidget>(m.window.searchWindow(), "Results");
    // Without rows the loop below would pass having measured nothing, and item(0) would be null.
    QVERIFY(found->count() > 0);
    // The chosen row is drawn in the highlight colours, so both pairs of colours get measured.
    found->setCurrentRow(0);
    // The rows laid out and shown before their picture is taken: the hits
    // of a search arrive while it runs.
    found->doItemsLayout();
    QTRY_VERIFY(found->viewport()->rect().contains(found->visualItemRect(found->item(0))));
    // Runs the event loop a little longer, so that repaints still waiting are done.
    QTest::qWait(50);
    const QImage rows = pictureOf(found->viewport());
    for (int row = 0; row < found->count(); ++row) {
        const QRect r = inPixels(found->visualItemRect(found->item(row)), found->devicePixelRatioF());
        const double ratio = textContrast(rows, r);
        ++measured;
        lowest = std::min(lowest, ratio);
        if (ratio < 4.5)
            keepFault(rows, r, int(faults.size()));
        if (ratio < 4.5)
            faults << QStringLiteral("search row %1: %2:1").arg(row).arg(ratio, 0, 'f', 2);
    }
    // Logged before the check, so the numbers are there for a run that passes too.
    qInfo("dark palette: %d texts measured, the lowest %.2f:1, %lld below 4.5:1", measured, lowest,
          qlonglong(faults.size()));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

// Each caption, placeholder and value fits the control that shows it.
void TestDesktopLook::nothingCut()
{
    MainFixture m;
    openEveryWindow(m);
    if (QTest::currentTestFailed())
        return;
    keepPictures(m, QStringLiteral("fit"));
    QStringList faults;
    QList<QWidget *> windows{&m.window};
    if (m.window.versionWindow())
        windows << m.window.versionWindow();
    for (QWidget *window : windows) {
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            // Unlike darkContrast(), this takes in disabled controls: their captions may be grey
            // but must still fit.
            if (!shown(widget) || widget->objectName().startsWith(QLatin1String("qt_")))
                continue;
            const QFontMetrics metrics(widget->font());
            // Wrapped and rich text is left out, as the width of its size hint does not tell
            // whether it is cut.
            if (auto *label = qobject_cast<QLabel *>(widget); label && !label->text().isEmpty() && !label->wordWrap()
                && label->pixmap().isNull() && label->textFormat() != Qt::RichText) {
                // The size hint includes the label's margins. One pixel is allowed for rounding: a
                // hint of 81 passes in a label 80 wide, 82 does not.
                const int needed = label->sizeHint().width();
                if (needed > label->width() + 1)
                    faults << QStringLiteral("%1 「%2」: %3 px of %4")
                                  .arg(nameOf(label), label->text())
                                  .arg(needed)
                                  .arg(label->width());
            } else if (auto *edit = qobject_cast<QLineEdit *>(widget);
                       edit && edit->text().isEmpty() && !edit->placeholderText().isEmpty()) {
                QStyleOptionFrame option;
                option.initFrom(edit);
                // What is left for the text once the style's frame and the edit's margins are
                // taken off: contents 120 wide without text margins leave 116.
                const QRect room = edit->style()
                                       ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                                       .marginsRemoved(edit->textMargins())
                                       .adjusted(2, 0, -2, 0); // the line edit's own margin
                const int needed = metrics.horizontalAdvance(edit->placeholderText());
                if (needed > room.width())
                    faults << QStringLiteral("%1 「%2」: %3 px of %4")
                                  .arg(nameOf(edit), edit->placeholderText())
                                  .arg(needed)
                                  .arg(room.width());
            } else if (auto *button = qobject_cast<QAbstractButton *>(widget); button && !button->text().isEmpty()) {
                const bool check = qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button);
                // For a check box or radio button the size hint counts the indicator and its gap
                // as well. Other buttons need only their text without the shortcut mark and 4
                // pixels more, so that a 60 pixel caption needs a button of 64.
                const int needed =
                    check ? button->sizeHint().width() : metrics.horizontalAdvance(plain(button->text())) + 4;
                if (needed > button->width())
                    faults << QStringLiteral("%1 「%2」: %3 px of %4")
                                  .arg(nameOf(button), button->text())
                                  .arg(needed)
                                  .arg(button->width());
            }
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

// The main window and every window in it are whole on the screen.
void TestDesktopLook::windowsWhole()
{
    MainFixture m;
    openEveryWindow(m);
    if (QTest::currentTestFailed())
        return;
    // The screen without the space that the desktop keeps for itself, such as a task bar.
    const QRect room = m.window.screen()->availableGeometry();
    QVERIFY2(room.contains(m.window.frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(m.window.x())
                            .arg(m.window.y())
                            .arg(m.window.width())
                            .arg(m.window.height())));
    auto *area = control<QMdiArea>(&m.window, "childArea");
    // Windows inside the area are placed in the coordinates of its viewport, so they are compared
    // with that and not with the screen.
    for (QMdiSubWindow *frame : area->subWindowList())
        QVERIFY2(area->viewport()->rect().contains(frame->geometry()), qPrintable(frame->widget()->objectName()));
    // This window stands on its own outside the area, so like the main window it is held against
    // the screen, title bar and frame included.
    if (m.window.versionWindow())
        QVERIFY(room.contains(m.window.versionWindow()->frameGeometry()));
}

QTEST_MAIN(TestDesktopLook)
#include "tst_desktoplook.moc"
