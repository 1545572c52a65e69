// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One run of the monkey: a private world, the main window on its diary, the
// generator of one seed, and the checks after each action.
#include "Monkey.h"

#include "store/diary/Health.h"

#include <QFileDialog>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

namespace monkey {

class Run {
public:
    Run(std::uint64_t seed, const QString &base);
    ~Run();
    // Runs count actions; fails the process at the first broken invariant.
    void actions(long count);
    // Stops long work, closes the window and checks what must hold at the end.
    void finish();
    double seconds() const { return m_seconds; }

    // Draws: an index below n, and whether something with chance p happens.
    int pick(int n) { return n <= 1 ? 0 : int(std::uniform_int_distribution<int>(0, n - 1)(m_rng)); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_rng) < p; }
    template <class T>
    const T &among(const QList<T> &list)
    {
        return list.at(pick(int(list.size())));
    }

    // What the current action does, in words, for the log.
    void note(const QString &text);
    const World &world() const { return m_world; }
    testsupport::MainFixture &main() { return *m_main; }
    Ledger &ledger() { return m_ledger; }

    // The actions (Actions.cpp, Typing.cpp, Underneath.cpp).
    void act();
    void clickControl(bool twice);
    void chooseMenuCommand();
    void pressKey();
    void typeText();
    void handleWindow();
    void moveCalendar();
    void openDay();
    void changeUnderneath();
    void startLongWork();
    void stopLongWork();
    void pressSave();
    // Answers the modal dialog open now (from a timer inside its loop).
    void answerModal();
    // Keeps every control that names a place outside the world inside it.
    void keepInside();

private:
    struct JournalSave {
        quilmo::Day day;
        QString title;
        QString text;
    };
    struct HealthHeld {
        quilmo::Day day;
        quilmo::HealthRecord record;
    };
    void watchNewWindows();
    void snapshot();
    void check();
    void checkChanged(const QString &path);
    bool explainedSave(const QString &path);
    void settle();
    void putFolderBack();
    QString underneathTarget();
    void underneath(int kind, const QString &path);
    int answerPick(int n) { return n <= 1 ? 0 : int(std::uniform_int_distribution<int>(0, n - 1)(m_answerRng)); }
    void answerFileDialog(QFileDialog *dialog);
    void answer(QDialog *dialog);
    void answerMenu();

    std::uint64_t m_seed;
    std::mt19937_64 m_rng;
    std::mt19937_64 m_answerRng; // answers come at times of their own
    int m_sparseMade = 0;
    QStringList m_unreadable; // files made mode 000
    World m_world;
    std::unique_ptr<QTemporaryDir> m_rootDir;
    Ledger m_ledger{m_world};
    std::unique_ptr<testsupport::MainFixture> m_main;
    QTimer m_answerer;
    int m_modalTicks = 0;
    int m_modalSince = 0;
    int m_menuTicks = 0;
    bool m_inAction = false; // an action runs: a menu that stays open waits on it
    long m_action = 0;
    QList<JournalSave> m_journalSaves;
    QList<HealthHeld> m_healthHeld;
    QList<quilmo::Day> m_dayWindowDays;
    bool m_programWrites = false; // the converter or a restore may write the diary
    bool m_importWindowSeen = false; // an import may have written days since
    bool m_pictureWindowSeen = false; // pictures may have been added or removed since
    bool m_folderAway = false;
    bool m_userInfoOpen = false; // before the action: 保存 there saves and closes it
    qint64 m_rssAfter100 = 0;
    qint64 m_heapAfter100 = 0;
    double m_seconds = 0;
    friend struct Checks;
};

// Days within the diary, and texts typed.
quilmo::Day someDay(Run &run);
QString someText(Run &run);

} // namespace monkey
