// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The search window "日記の検索": a query, which files to search, a loose or
// exact comparison, and the days found, newest first. The search runs as long
// work off the GUI thread and fills the list as it goes, so the window never
// freezes; "中止" stops it and a new search replaces a running one. Nothing is
// saved anywhere.
#include "windows/ChildWindow.h"

#include "store/diary/DataFolder.h"
#include "windows/LongWork.h"

#include "store/search/Search.h"

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;

namespace quilmo {

// What a running search tells its window: a hit, how far it got, or, last,
// how it ended.
struct SearchEvent {
    enum class Kind { Hit, Progress, End };
    Kind kind = Kind::End;
    SearchHit hit;
    int done = 0;
    int total = 0;
    SearchSummary summary;
};

class SearchWindow : public ChildWindow {
    Q_OBJECT
public:
    // The designed client size, in twips.
    static constexpr QSize kDesignTwips{6600, 4800};

    explicit SearchWindow(const DataFolder &folder, QWidget *parent = nullptr);
    ~SearchWindow() override;

    // Starts a search of the query box's words (replacing a running one).
    // Typing in the query box starts one by itself once typing pauses.
    void search();
    // The pause in typing after which the query is searched.
    static constexpr int kTypingPauseMs = 300;
    // Stops a running search; the rows found so far stay.
    void stop();
    bool isSearching() const { return m_searching; }
    // Puts the focus into the query box with its text selected.
    void focusQuery();

    // The text a row shows and a screen reader hears.
    static QString rowText(const SearchHit &hit);

signals:
    // A row was chosen (Enter or a double click): the day and its kind.
    void resultChosen(int year, int month, int day, bool journal);
    // A row of a conflict copy was chosen: its day and the copy's file name.
    void otherVersionChosen(int year, int month, int day, const QString &name);
    // A search has ended, stopped or not (for tests and the summary).
    void finished();

private:
    // The check boxes of what is searched and how (the constructor's parts).
    void buildChoices();
    // The controls' signals: search while typing, Enter, 検索, 中止, a chosen row.
    void connectControls();
    QLabel *Label1;
    QLineEdit *Query;
    QPushButton *Find;
    QPushButton *Stop;
    QCheckBox *Journals;
    QCheckBox *Health;
    QCheckBox *Loose;
    QCheckBox *UseIndex;
    QListWidget *Results;
    QLabel *Summary;

    void takeEvents(int begin, int end);
    void addHit(const SearchHit &hit);
    void showProgress(int done, int total);
    void endRun(const SearchSummary &summary);
    void chooseRow(QListWidgetItem *item);
    void updateButtons();

    DataFolder m_folder;
    // The search whose rows are shown: each search has a watcher of its own,
    // so what an older one still had to tell is dropped with its watcher.
    std::unique_ptr<QFutureWatcher<SearchEvent>> m_work;
    StopFlag m_stop;
    bool m_searching = false;
    QTimer *m_typing = nullptr; // searches once typing pauses
    int m_hits = 0;
};

} // namespace quilmo
