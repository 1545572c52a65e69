// SPDX-License-Identifier: GPL-3.0-or-later
// The real windows on a Wayland compositor: tests/desktop/wayland-test.sh
// starts a headless weston and runs this test with QT_QPA_PLATFORM=wayland.
// The main window is shown by the compositor, a journal typed into the day
// and journal windows is saved with its bytes, and the main window closes.
// Key events come from the test itself: weston's headless backend takes no
// keys from other clients.
#include "UiSupport.h"

#include "windows/DayData.h"
#include "windows/FDocument.h"

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace quilmo;
using namespace testsupport;

class TestWayland : public QObject {
    Q_OBJECT
private slots:
    void journalTypedAndSaved();
};

void TestWayland::journalTypedAndSaved()
{
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        QSKIP("not on a Wayland compositor: tests/desktop/wayland-test.sh runs this test under weston");
    auto window = std::make_unique<MainFixture>();
    QVERIFY(QTest::qWaitForWindowExposed(&window->window));
    QVERIFY(window->window.windowHandle()->handle());
    QVERIFY(window->window.width() > 0 && window->window.height() > 0);

    window->openDay("1998", 6, 5);
    DayData *day = window->window.dayWindow();
    QVERIFY(day);
    QTest::keyClicks(control<QLineEdit>(day, "Title"), "Wayland");
    control<QPushButton>(day, "bMenu(0)")->click();
    QTRY_COMPARE(window->children<fDocument>().size(), 1);
    fDocument *journal = window->children<fDocument>().at(0);
    auto *text = control<QPlainTextEdit>(journal, "Document");
    text->setFocus();
    // 日記 committed as an input method commits it, then keys.
    QInputMethodEvent commit;
    commit.setCommitString(u"日記"_qs);
    QCoreApplication::sendEvent(text, &commit);
    QTest::keyClicks(text, " on weston");
    QTest::keyClick(text, Qt::Key_S, Qt::AltModifier);
    // Title, CR LF, 日記 (93 FA 8B 4C) and " on weston", CR LF.
    QCOMPARE(readBytes("19986d5.dia"), QByteArray("Wayland\r\n\x93\xfa\x8b\x4c on weston\r\n"));
    if (const QByteArray shots = qgetenv("QUILMO_DESKTOP_SHOTS"); !shots.isEmpty())
        window->window.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/wayland.png"));

    QVERIFY(window->window.close());
    QTRY_VERIFY(!window->window.isVisible());
    window.reset();
}

QTEST_MAIN(TestWayland)
#include "tst_wayland.moc"
