// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers for the window tests: a main window started as the program starts
// it, and a watcher that answers every message box that appears (the dialogs
// are modal, so the answer must come from a timer running inside their loop).
#include "TestSupport.h"
#include "app/CalendarPanel.h"
#include "app/FormMain.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>
#include "app/DayListWidget.h"
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTimer>

namespace testsupport {

struct SeenMessageBox {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QList<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton defaultButton;
};

class MessageBoxWatcher : public QObject {
public:
    explicit MessageBoxWatcher(QMessageBox::StandardButton answer = QMessageBox::Ok) : m_answer(answer)
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            SeenMessageBox seen{box->windowTitle(), box->text(), box->icon(), {}, QMessageBox::NoButton};
            for (QAbstractButton *b : box->buttons())
                seen.buttons << box->standardButton(b);
            if (box->defaultButton())
                seen.defaultButton = box->standardButton(box->defaultButton());
            boxes << seen;
            QAbstractButton *button = box->button(m_answer);
            if (!button && !box->buttons().isEmpty())
                button = box->buttons().first();
            button->click();
        });
        m_timer.start();
    }
    QList<SeenMessageBox> boxes;

private:
    QTimer m_timer;
    QMessageBox::StandardButton m_answer;
};

// A main window as Main leaves it, on a fresh diary folder (or on one that
// is there already: a small file system mounted for the test).
struct MainFixture {
    TestFolder dir;
    quilmo::formMain window{dir.folder()};
    MainFixture() { start(); }
    explicit MainFixture(const QString &existing) : dir(existing) { start(); }
    void start()
    {
        quilmo::Main(window);
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
    }
    quilmo::CalendarPanel *panel() { return control<quilmo::CalendarPanel>(&window, "Picture1"); }
    void goTo(const QString &year, int month)
    {
        panel()->setYearCaption(year);
        if (panel()->monthIndex() == month)
            panel()->DayListLoad(panel()->yearNumber(), qint16(month));
        else
            control<QComboBox>(panel(), "MonthList")->setCurrentIndex(month);
    }
    // Opens a day in the day window, as a double click in the day list does.
    void openDay(const QString &year, int month, int day)
    {
        goTo(year, month);
        control<quilmo::DayListWidget>(panel(), "DayList")->setCurrentRow(day);
        window.openSelectedDay();
    }
    template <class T>
    QList<T *> children() const
    {
        QList<T *> list;
        for (QMdiSubWindow *sub : control<QMdiArea>(&window, "childArea")->subWindowList())
            if (auto *w = qobject_cast<T *>(sub->widget()))
                list << w;
        return list;
    }
};

} // namespace testsupport
