// SPDX-License-Identifier: GPL-3.0-or-later
// The actions of a user at the windows: the weighted table, clicks on the
// controls of the active window, menu commands, keys, windows moved and
// closed, the calendar moved and days opened.
#include "Run.h"

#include "app/CalendarPanel.h"
#include "app/FormMain.h"
#include "windows/DayData.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>

using namespace quilmo;
using namespace testsupport;

namespace monkey {

namespace {

// Builds the label that the notes give a widget: its class name, then the object names from its
// window down to itself, joined by slashes. A bDMenu(0) in fDocument ends as fDocument/bDMenu(0).
// The widget's own name is taken even when it is empty or starts with qt_; only ancestors with
// such names are skipped.
QString describe(const QWidget *w)
{
    QString name = w->objectName();
    // The length is checked before a name is added, so the last one added can take the path past
    // 120.
    for (const QWidget *p = w->parentWidget(); p && name.size() < 120; p = p->parentWidget())
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_"))) {
            name = p->objectName() + u'/' + name;
            // Stops at a real window or at the widget directly inside a child window's frame. Only
            // a named ancestor reaches this test, so the walk goes on through an unnamed window.
            if (p->isWindow() || qobject_cast<const QMdiSubWindow *>(p->parentWidget()))
                break;
        }
    return QStringLiteral("%1 %2").arg(QLatin1String(w->metaObject()->className()), name);
}

// Decides whether clickControl may aim at a widget. Only the kinds listed here pass; a button is
// settled in its own branch and never reaches the list at the end.
bool clickable(const QWidget *w)
{
    // clickControl draws a point inside the width and height, so neither may be zero.
    if (!w->isVisible() || !w->isEnabled() || w->width() <= 0 || w->height() <= 0)
        return false;
    // Never a print command: a printout is not the monkey's to make.
    if (const auto *b = qobject_cast<const QAbstractButton *>(w))
        return !b->text().contains(u"印刷") && b->objectName() != QLatin1String("bDMenu(1)");
    // A list or text area takes its mouse events on its viewport, not on the scroll area around
    // it, so the viewport is what counts as clickable.
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
        || qobject_cast<const QComboBox *>(w) || qobject_cast<const QTabBar *>(w)
        || qobject_cast<const QMdiSubWindow *>(w)
        || (w->parentWidget() && qobject_cast<const QAbstractScrollArea *>(w->parentWidget())
            && w->objectName() == QLatin1String("qt_scrollarea_viewport"));
}

// The window a user is at: the active child window, or the whole main window.
QWidget *activeWindow(Run &run)
{
    auto *area = control<QMdiArea>(&run.main().window, "childArea");
    if (QMdiSubWindow *sub = area->activeSubWindow(); sub && run.chance(0.6))
        return sub;
    // Every child window is a descendant of the main window, so a search from here also finds the
    // controls of child windows that are not active.
    return &run.main().window;
}

} // namespace

// Does one action, drawn by weight. The draw is reduced by each weight it passes until it falls
// inside one: 30 less 22 is 8, less 5 is 3, which is below 6, so a menu command is chosen.
void Run::act()
{
    struct Entry {
        int weight;
        void (*action)(Run &);
    };
    // The weights are relative and need not add up to 100; the total is summed below, so an entry
    // can be added without other changes. A new weight or order gives the same drawn number
    // another action.
    static const Entry kTable[] = {
        {22, [](Run &r) { r.clickControl(false); }}, {5, [](Run &r) { r.clickControl(true); }},
        {6, [](Run &r) { r.chooseMenuCommand(); }},  {20, [](Run &r) { r.pressKey(); }},
        {14, [](Run &r) { r.typeText(); }},          {6, [](Run &r) { r.handleWindow(); }},
        {4, [](Run &r) { r.moveCalendar(); }},       {7, [](Run &r) { r.openDay(); }},
        {5, [](Run &r) { r.changeUnderneath(); }},   {5, [](Run &r) { r.startLongWork(); }},
        {2, [](Run &r) { r.stopLongWork(); }},       {5, [](Run &r) { r.pressSave(); }},
    };
    int total = 0;
    for (const Entry &e : kTable)
        total += e.weight;
    int drawn = pick(total);
    for (const Entry &e : kTable) {
        if (drawn < e.weight) {
            e.action(*this);
            return;
        }
        drawn -= e.weight;
    }
}

// An open menu takes the click before anything else, always as a single click, whatever twice
// says. Otherwise a random point of a random clickable control is hit.
void Run::clickControl(bool twice)
{
    if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
        QList<QAction *> actions;
        for (QAction *a : menu->actions())
            if (a->isEnabled() && !a->isSeparator() && a->objectName() != QLatin1String("mExit"))
                actions << a;
        if (actions.isEmpty()) {
            note(QStringLiteral("menu closed"));
            menu->close();
            return;
        }
        QAction *a = among(actions);
        note(QStringLiteral("click menu item %1").arg(a->text()));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        return;
    }
    QWidget *window = activeWindow(*this);
    QList<QWidget *> controls;
    // The search leaves out the window it starts from, so a child window's own frame is a target
    // only when the main window was chosen.
    for (QWidget *w : window->findChildren<QWidget *>())
        if (clickable(w) && !qobject_cast<QMenuBar *>(w))
            controls << w;
    if (controls.isEmpty()) {
        note(QStringLiteral("nothing to click"));
        return;
    }
    QWidget *target = among(controls);
    // On a child window's frame only the top 24 pixels are aimed at, where its title bar is; the
    // widget inside covers most of the rest.
    const QPoint at(pick(target->width()), pick(qobject_cast<QMdiSubWindow *>(target) ? 24 : target->height()));
    // Noted before the click: the click may delete the target, or run a dialog and return only
    // when that has closed.
    note(QStringLiteral("%1 %2 at %3,%4")
             .arg(twice ? QStringLiteral("double-click") : QStringLiteral("click"), describe(target))
             .arg(at.x())
             .arg(at.y()));
    if (twice)
        QTest::mouseDClick(target, Qt::LeftButton, {}, at);
    else
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
}

// 保存 in an open journal, health or user information window: a user saves
// often, and each save is read back.
void Run::pressSave()
{
    // Gathers the save buttons of all such windows, not just the active one. Visibility is not
    // asked for, so a button in a minimised window counts too.
    QList<QAbstractButton *> saves;
    for (QWidget *window : main().window.findChildren<QWidget *>())
        if (window->objectName() == QLatin1String("fDocument") || window->objectName() == QLatin1String("fHealth")
            || window->objectName() == QLatin1String("UserInfo"))
            for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
                if ((b->objectName() == QLatin1String("bDMenu(0)") || b->objectName() == QLatin1String("Command1"))
                    && b->isEnabled())
                    saves << b;
    if (saves.isEmpty()) {
        note(QStringLiteral("nothing to save"));
        return;
    }
    QAbstractButton *save = among(saves);
    note(QStringLiteral("保存 in %1").arg(describe(save)));
    // click() needs no mouse position, so it also works on a button that is covered or hidden.
    save->click();
}

void Run::chooseMenuCommand()
{
    QMenuBar *bar = main().window.menuBar();
    QList<QAction *> commands;
    for (QAction *top : bar->actions()) {
        if (!top->menu())
            continue;
        // Only the direct entries of each top menu are gathered; the entries of a submenu are not
        // looked into.
        for (QAction *a : top->menu()->actions())
            if (a->isEnabled() && a->isVisible() && !a->isSeparator() && a->objectName() != QLatin1String("mExit")
                && a->objectName() != QLatin1String("mDPrint"))
                commands << a;
    }
    if (chance(0.3) && !bar->actions().isEmpty()) {
        // The menu itself opened, for the keys that follow.
        QAction *top = among(bar->actions());
        note(QStringLiteral("open menu %1").arg(top->text()));
        if (top->menu())
            bar->setActiveAction(top);
        // The menu stays open on return, so a later pressKey or clickControl finds it as the
        // active popup.
        return;
    }
    if (commands.isEmpty())
        return;
    QAction *a = among(commands);
    note(QStringLiteral("menu command %1 (%2)").arg(a->text(), a->objectName()));
    a->trigger();
}

// Sends one key to the open popup, or else to the widget with the focus, or else to the window
// activeWindow picks. A quarter of the keys are access letters, the others come from the table.
void Run::pressKey()
{
    static const std::pair<Qt::Key, Qt::KeyboardModifiers> kKeys[] = {
        {Qt::Key_Tab, {}},
        {Qt::Key_Backtab, Qt::ShiftModifier},
        {Qt::Key_Return, {}},
        {Qt::Key_Enter, {}},
        {Qt::Key_Escape, {}},
        {Qt::Key_Up, {}},
        {Qt::Key_Down, {}},
        {Qt::Key_Left, {}},
        {Qt::Key_Right, {}},
        {Qt::Key_PageUp, {}},
        {Qt::Key_PageDown, {}},
        {Qt::Key_Home, {}},
        {Qt::Key_End, {}},
        {Qt::Key_Delete, {}},
        {Qt::Key_Backspace, {}},
        {Qt::Key_Space, {}},
        {Qt::Key_F, Qt::ControlModifier},
        {Qt::Key_D, Qt::ControlModifier},
        {Qt::Key_S, Qt::ControlModifier},
        {Qt::Key_A, Qt::ControlModifier},
        {Qt::Key_Z, Qt::ControlModifier},
        {Qt::Key_F4, Qt::ControlModifier},
        {Qt::Key_Tab, Qt::ControlModifier},
    };
    static const char kAccess[] = "FHUGODSCEBRAJKTPNMLVWXYZ0123456789";
    QWidget *target = QApplication::activePopupWidget();
    if (!target)
        target = QApplication::focusWidget();
    if (!target)
        target = activeWindow(*this);
    if (chance(0.25)) {
        // The size counts the closing zero byte, so one is taken off: 34 characters give an index
        // of 0 to 33.
        const char letter = kAccess[pick(int(sizeof(kAccess)) - 1)];
        // Qt's key codes for capital letters and digits equal their ASCII codes, so kAccess must
        // not hold small letters.
        const auto key = Qt::Key(letter);
        // Alt with the letter, or the letter alone in an open menu.
        const Qt::KeyboardModifiers mods = QApplication::activePopupWidget() ? Qt::NoModifier : Qt::AltModifier;
        note(QStringLiteral("key %1%2 to %3")
                 .arg(mods ? QStringLiteral("Alt+") : QString())
                 .arg(letter)
                 .arg(describe(target)));
        QTest::keyClick(target, key, mods);
        return;
    }
    const auto &[key, mods] = kKeys[pick(int(std::size(kKeys)))];
    note(QStringLiteral("key %1 to %2").arg(QKeySequence(key | mods).toString(), describe(target)));
    QTest::keyClick(target, key, mods);
}

// Resizes the main window when no child window is open, and otherwise one time in ten; the rest of
// the time one of six things happens to a random child window.
void Run::handleWindow()
{
    auto *area = control<QMdiArea>(&main().window, "childArea");
    const QList<QMdiSubWindow *> subs = area->subWindowList();
    if (subs.isEmpty() || chance(0.1)) {
        const QSize size(200 + pick(1400), 150 + pick(1000));
        note(QStringLiteral("main window resized to %1x%2").arg(size.width()).arg(size.height()));
        // Made normal first, so that the new size applies to a window that was maximised or
        // minimised.
        main().window.showNormal();
        main().window.resize(size);
        return;
    }
    QMdiSubWindow *sub = among(subs);
    const QString name = sub->widget() ? sub->widget()->objectName() : QStringLiteral("?");
    switch (pick(6)) {
    case 0:
        note(QStringLiteral("window %1 moved").arg(name));
        // From -100 up to 799 across and 599 down, so a window can end up partly outside the area.
        sub->move(pick(900) - 100, pick(700) - 100);
        break;
    case 1:
        note(QStringLiteral("window %1 resized").arg(name));
        sub->resize(20 + pick(1000), 20 + pick(800));
        break;
    case 2:
        note(QStringLiteral("window %1 minimised").arg(name));
        sub->showMinimized();
        break;
    case 3:
        note(QStringLiteral("window %1 shown normal").arg(name));
        sub->showNormal();
        area->setActiveSubWindow(sub);
        break;
    case 4:
        note(QStringLiteral("window %1 maximised").arg(name));
        sub->showMaximized();
        break;
    default:
        note(QStringLiteral("window %1 closed").arg(name));
        sub->close();
        break;
    }
}

void Run::moveCalendar()
{
    // Three times in four a year from one before the diary's first to one after its last, so both
    // edges are crossed; otherwise any year from 1 to 9999.
    const int year = chance(0.75) ? DiaryDays::kFirstYear - 1 + pick(DiaryDays::kYears + 2) : 1 + pick(9999);
    // 0 to 12: openDay uses 1 to 12 for the months, and 0 is tried here as well.
    const int month = pick(13);
    note(QStringLiteral("calendar to %1, month entry %2").arg(year).arg(month));
    main().goTo(QString::number(year), month);
}

// Opens a day through the calendar, then four times in five presses one of the day window's first
// two buttons; otherwise the day window is left open for later actions.
void Run::openDay()
{
    const Day day = someDay(*this);
    note(QStringLiteral("open day %1/%2/%3").arg(day.year).arg(day.month).arg(day.day));
    main().openDay(QString::number(day.year), day.month, day.day);
    DayData *window = main().window.dayWindow();
    if (!window || chance(0.2))
        return;
    // control() ends the whole run when the name is not found, so the day window must have both
    // bMenu(0) and bMenu(1).
    auto *button = control<QAbstractButton>(window, indexed("bMenu", pick(2)));
    if (button->isEnabled())
        button->click();
}

// Picks a day that exists: 3 to 9 March 2019 about one time in seven, otherwise any day of the
// diary's years.
Day someDay(Run &run)
{
    // The hostile days of March 2019 now and then.
    if (run.chance(0.15))
        return {2019, 3, 3 + run.pick(7)};
    const int year = DiaryDays::kFirstYear + run.pick(DiaryDays::kYears);
    const int month = 1 + run.pick(12);
    // Year and month are drawn first because the number of days depends on both: a month of 30
    // days gives 1 to 30.
    return {year, month, 1 + run.pick(daysInMonth(year, month))};
}

} // namespace monkey
