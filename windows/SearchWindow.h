#pragma once
// The search window "日記の検索": a query, which files to search, a loose or
// exact comparison, and the days found, newest first. The search runs on a
// thread of its own and fills the list as it goes, so the window never
// freezes; "中止" stops it and a new search replaces a running one. Nothing is
// saved anywhere.
#include "windows/ChildWindow.h"

#include "store/Search.h"

#include <atomic>
#include <memory>
#include <thread>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;

namespace quilmo {

class SearchWindow : public ChildWindow {
    Q_OBJECT
public:
    // The designed client size, in twips.
    static constexpr QSize kDesignTwips{6600, 4800};

    explicit SearchWindow(const QString &folder, QWidget *parent = nullptr);
    ~SearchWindow() override;

    // Starts a search of the query box's words (replacing a running one).
    // Typing in the query box starts one by itself once typing pauses.
    void search();
    // The pause in typing after which the query is searched.
    static constexpr int kTypingPauseMs = 300;
    // Stops a running search; the rows found so far stay.
    void stop();
    bool isSearching() const { return m_worker != nullptr; }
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
    QLabel *Label1;
    QLineEdit *Query;
    QPushButton *Find;
    QPushButton *Stop;
    QCheckBox *Journals;
    QCheckBox *Health;
    QCheckBox *Loose;
    QListWidget *Results;
    QLabel *Summary;

    void addHit(quint64 run, const SearchHit &hit);
    void showProgress(quint64 run, int done, int total);
    void endRun(quint64 run, const SearchSummary &summary);
    void chooseRow(QListWidgetItem *item);
    void updateButtons();
    void joinWorker();

    QString m_folder;
    std::unique_ptr<std::thread> m_worker;
    std::shared_ptr<std::atomic<bool>> m_stop;
    quint64 m_run = 0; // the search whose rows are shown; older ones are ignored
    QTimer *m_typing = nullptr; // searches once typing pauses
    int m_hits = 0;
};

} // namespace quilmo
