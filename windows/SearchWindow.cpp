// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/SearchWindow.h"

#include "windows/Messages.h"
#include "windows/ValueLabel.h"

#include "platform/Twips.h"

#include "store/calendar/DateKey.h"
#include "store/search/SearchIndex.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace quilmo {
namespace {

// The day a row opens, read back by chooseRow. OtherFileRole is set only for a hit in another
// version of a file, and its being there decides which signal is sent.
enum Role { YearRole = Qt::UserRole, MonthRole, DayRole, JournalRole, OtherFileRole };

// What a row shows of the line: the match with some text around it.
QString shownLine(const SearchHit &hit)
{
    constexpr qsizetype kBefore = 30;
    constexpr qsizetype kAfter = 60;
    const QString &line = hit.line;
    // A negative offset means that no place in the line is marked. The line is then shown from its
    // start with no brackets, up to 60 characters.
    const qsizetype at = qMax<qsizetype>(0, hit.found.offset);
    const qsizetype length = hit.found.offset < 0 ? 0 : hit.found.length;
    // For a match of 5 characters at 100 in a line of 200, from is 70 and to is 165: 30
    // characters, the match in brackets, 60 characters, and an ellipsis at both ends.
    const qsizetype from = qMax<qsizetype>(0, at - kBefore);
    const qsizetype to = qMin(line.size(), at + length + kAfter);
    QString shown = (from > 0 ? QStringLiteral("…") : QString()) + line.mid(from, at - from);
    if (length > 0)
        shown += u'【' + cellText(line.mid(at, length)) + u'】';
    shown += line.mid(at + length, to - at - length) + (to < line.size() ? QStringLiteral("…") : QString());
    // Line breaks and tabs become spaces so that a row stays one line high, which the list's
    // uniform item sizes count on.
    for (QChar &c : shown) {
        if (c == u'\n' || c == u'\t')
            c = u' ';
    }
    return shown;
}

} // namespace

SearchWindow::SearchWindow(const DataFolder &folder, QWidget *parent)
    : ChildWindow(twipsSize(kDesignTwips.width(), kDesignTwips.height()), Frame::Sizable, parent), m_folder(folder)
{
    setObjectName("SearchWindow");
    setWindowTitle(QStringLiteral("日記の検索"));

    Label1 = new QLabel(QStringLiteral("検索する言葉(&K)"), this);
    Label1->setObjectName("Label1");
    Label1->move(twipsPoint(120, 180));
    Label1->adjustSize();
    Query = new QLineEdit(this);
    Query->setObjectName("Query");
    Query->setGeometry(twipsRect(1560, 120, 3480, 315));
    Label1->setBuddy(Query);

    Find = new QPushButton(QStringLiteral("検索(&E)"), this);
    Find->setObjectName("Find");
    Find->setGeometry(twipsRect(5160, 105, 1320, 345));
    Find->setDefault(true);
    Stop = new QPushButton(QStringLiteral("中止"), this);
    Stop->setObjectName("Stop");
    Stop->setGeometry(twipsRect(5160, 510, 1320, 345));
    Stop->setAccessibleDescription(QStringLiteral("検索を途中でやめます（Esc）"));

    // Has to come before the tab order below, which names the boxes made there.
    buildChoices();

    Results = new QListWidget(this);
    Results->setObjectName("Results");
    Results->setAccessibleName(QStringLiteral("見つかった日"));
    Results->setUniformItemSizes(true);
    Results->setGeometry(twipsRect(0, 1260, 6600, 3180));

    Summary = new QLabel(this);
    Summary->setObjectName("Summary");
    setValueLabel(Summary, QStringLiteral("検索の結果"));
    Summary->setGeometry(twipsRect(120, 4500, 6360, 255));

    // Set by hand because the order of creation differs: Loose is made before UseIndex, and both
    // after Find and Stop but before the list.
    setTabOrder(Query, Find);
    setTabOrder(Find, Stop);
    setTabOrder(Stop, Journals);
    setTabOrder(Journals, Health);
    setTabOrder(Health, UseIndex);
    setTabOrder(UseIndex, Loose);
    setTabOrder(Loose, Results);
    releaseButtonShortcuts();
    setEscapeButton(Stop);
    setFocusProxy(Query);
    // Last, as it ends in updateButtons(), which needs Find, Stop and Query to exist.
    connectControls();
}

void SearchWindow::buildChoices()
{
    Journals = new QCheckBox(QStringLiteral("日記"), this);
    Journals->setObjectName("Journals");
    Journals->setGeometry(twipsRect(120, 570, 900, 270));
    Health = new QCheckBox(QStringLiteral("健康状態"), this);
    Health->setObjectName("Health");
    Health->setGeometry(twipsRect(1080, 570, 1320, 270));
    Loose = new QCheckBox(QStringLiteral("全角・半角、大文字・小文字を区別しない"), this);
    Loose->setObjectName("Loose");
    Loose->setGeometry(twipsRect(120, 900, 4920, 270));
    for (QCheckBox *box : {Journals, Health, Loose})
        box->setChecked(true);
    // The index only speeds up a loose search; off, it is removed and every
    // file is read as the search always did.
    UseIndex = new QCheckBox(QStringLiteral("索引を使う"), this);
    UseIndex->setObjectName("UseIndex");
    UseIndex->setGeometry(twipsRect(2520, 570, 2520, 270));
    UseIndex->setAccessibleDescription(
        QStringLiteral("日記の文章の索引をキャッシュのフォルダーに置き、検索を速くします"));
    // Ticked before the signal is connected, so that showing the stored setting does not run the
    // handler below and store it again.
    UseIndex->setChecked(searchIndexWanted());
    // Turning the box on starts nothing by itself; search() reads it when the next run begins.
    connect(UseIndex, &QCheckBox::toggled, this, [this](bool on) {
        setSearchIndexWanted(on);
        if (!on) {
            stop(); // a running search may hold the index open
            removeSearchIndex(m_folder);
        }
    });
}

void SearchWindow::connectControls()
{
    // textChanged also comes when the program sets the text, so the buttons follow in either case.
    // The timer below hangs on textEdited, which only the user's typing sends, so text set by code
    // starts no search on its own.
    connect(Query, &QLineEdit::textChanged, this, &SearchWindow::updateButtons);
    // Results while typing: a search starts once typing pauses; a keystroke
    // only restarts the timer, so it never waits for a search.
    m_typing = new QTimer(this);
    m_typing->setSingleShot(true);
    m_typing->setInterval(kTypingPauseMs);
    connect(m_typing, &QTimer::timeout, this, &SearchWindow::search);
    connect(Query, &QLineEdit::textEdited, m_typing, qOverload<>(&QTimer::start));
    connect(Query, &QLineEdit::returnPressed, this, &SearchWindow::search);
    connect(Find, &QPushButton::clicked, this, &SearchWindow::search);
    connect(Stop, &QPushButton::clicked, this, &SearchWindow::stop);
    connect(Results, &QListWidget::itemActivated, this, &SearchWindow::chooseRow);
    updateButtons();
}

// m_stop is empty until the first search has started. Setting the flag does not wait for the work
// to end.
SearchWindow::~SearchWindow()
{
    // The work holds copies of what it needs; it ends at its next file.
    if (m_stop)
        *m_stop = true;
}

QString SearchWindow::rowText(const SearchHit &hit)
{
    const QString kind = hit.kind == SearchHit::Kind::Journal ? QStringLiteral("日記") : QStringLiteral("健康状態");
    // A long text is cut to 200 characters before the line breaks go, which keeps the row to one
    // line of bounded length.
    QString what = hit.what.left(200);
    what.replace(u'\n', u' ');
    // A hit in a sync tool's conflict copy says so.
    const QString other = hit.otherVersion ? QStringLiteral("（別の版）") : QString();
    return dateCaption(hit.year, hit.month, hit.day) + u'\u3000' + kind + other + u'\u3000' + what + u'\u3000'
        + shownLine(hit);
}

void SearchWindow::focusQuery()
{
    Query->setFocus();
    Query->selectAll();
}

void SearchWindow::updateButtons()
{
    Find->setEnabled(!Query->text().isEmpty());
    Stop->setEnabled(isSearching());
}

void SearchWindow::search()
{
    m_typing->stop(); // Enter or the button: at once, and only once
    // An emptied query changes nothing: the rows stay, and a search under way goes on.
    if (Query->text().isEmpty())
        return;
    // Tells the run before to end. Its remaining results never reach the cleared list, because its
    // watcher is replaced below; for the same reason endRun does not run for it and finished() is
    // not sent.
    stop();
    Results->clear();
    m_hits = 0;
    const QStringList words = queryWords(Query->text());
    SearchOptions options;
    // The boxes are read here, in the GUI thread, and handed to the work as copies, since the work
    // must not touch widgets.
    options.journals = Journals->isChecked();
    options.health = Health->isChecked();
    options.loose = Loose->isChecked();
    Summary->setText(QStringLiteral("検索中…"));
    m_work = std::make_unique<QFutureWatcher<SearchEvent>>();
    // Connected before the work starts, so that the first results are not missed.
    connect(m_work.get(), &QFutureWatcher<SearchEvent>::resultsReadyAt, this, &SearchWindow::takeEvents);
    const QString indexPath = UseIndex->isChecked() ? searchIndexPath(m_folder) : QString();
    m_stop =
        startLongWork(*m_work,
                      [words, options, folder = m_folder, indexPath](
                          const std::atomic<bool> &stop, const WorkProgress &, const WorkReport<SearchEvent> &report) {
                          // Starts at -1 so that the first call is reported even at 0 percent.
                          int shownPercent = -1;
                          SearchEvent end;
                          // Only the summary is filled in, so the kind a new SearchEvent starts
                          // with has to be End for takeEvents to pass it to endRun.
                          end.summary = searchFolderIndexed(
                              folder, indexPath, words, options, stop,
                              [&report](const SearchHit &hit) {
                                  SearchEvent found;
                                  found.kind = SearchEvent::Kind::Hit;
                                  found.hit = hit;
                                  report(std::move(found));
                              },
                              [&report, &shownPercent](int done, int total) {
                                  // A hundred steps at most: the window shows the count, not each file.
                                  const int percent = total > 0 ? int(qint64(done) * 100 / total) : 100;
                                  // With 1000 files, done from 10 to 19 gives 1 percent and only
                                  // the first of these calls is reported. A total of 0 counts as
                                  // 100 percent, which avoids the division.
                                  if (percent == shownPercent)
                                      return;
                                  shownPercent = percent;
                                  SearchEvent progress;
                                  progress.kind = SearchEvent::Kind::Progress;
                                  progress.done = done;
                                  progress.total = total;
                                  report(progress);
                              });
                          return end;
                      });
    // Results come through the event loop, so even a run that ends at once has its endRun called
    // after this line and not before.
    m_searching = true;
    updateButtons();
}

void SearchWindow::stop()
{
    // Also drops a search that typing has scheduled but that has not begun, even when none is
    // running.
    m_typing->stop();
    // Past this point a search has been started, so m_stop is set and may be dereferenced.
    if (!m_searching)
        return;
    // The rows found so far stay; the search tells its end when it stops.
    *m_stop = true;
    // Cleared without waiting for the work, so the buttons change at once. The summary text is
    // left to endRun, which comes when the work has really ended.
    m_searching = false;
    updateButtons();
}

// Takes a batch of results, from begin up to but not including end, in the window's thread. Hits,
// progress and the end share this one channel, which keeps them in order.
void SearchWindow::takeEvents(int begin, int end)
{
    for (int i = begin; i < end; ++i) {
        const SearchEvent event = m_work->resultAt(i);
        switch (event.kind) {
        case SearchEvent::Kind::Hit:
            addHit(event.hit);
            break;
        case SearchEvent::Kind::Progress:
            showProgress(event.done, event.total);
            break;
        case SearchEvent::Kind::End:
            endRun(event.summary);
            break;
        }
    }
}

void SearchWindow::addHit(const SearchHit &hit)
{
    auto *item = new QListWidgetItem(rowText(hit), Results);
    item->setData(YearRole, hit.year);
    item->setData(MonthRole, hit.month);
    item->setData(DayRole, hit.day);
    item->setData(JournalRole, hit.kind == SearchHit::Kind::Journal);
    // Left unset for an ordinary hit; chooseRow then reads an empty string and opens the day
    // itself.
    if (hit.otherVersion)
        item->setData(OtherFileRole, hit.fileName);
    // Only the first hit is made current, so later ones do not move the selection while the user
    // is already going through the list.
    if (++m_hits == 1)
        Results->setCurrentRow(0);
}

void SearchWindow::showProgress(int done, int total)
{
    // Progress reported before the work noticed the stop may still arrive; it must not put the
    // searching text back.
    if (isSearching())
        Summary->setText(QStringLiteral("検索中… %1 / %2 ファイル、%3件").arg(done).arg(total).arg(m_hits));
}

// Puts the summary together from one main sentence and the notes that apply. Three hits, one
// unreadable file and a stop give 3件見つかりました（読めなかったファイル: 1件）（中止しました）.
void SearchWindow::endRun(const SearchSummary &summary)
{
    // Needed for a run that ended by itself; after stop() it is false already. It has to precede
    // updateButtons(), which would otherwise leave Stop enabled.
    m_searching = false;
    QString text;
    if (summary.folderUnreadable)
        text = QStringLiteral("フォルダー「%1」を読めませんでした。").arg(m_folder.path());
    else if (summary.hits > 0)
        text = QStringLiteral("%1件見つかりました").arg(summary.hits);
    else
        text = QStringLiteral("見つかりませんでした");
    if (summary.unreadable > 0)
        text += QStringLiteral("（読めなかったファイル: %1件）").arg(summary.unreadable);
    if (!summary.outsideLinks.isEmpty())
        text += QStringLiteral("（日記のフォルダーの外を指すリンクのため読まなかったファイル: %1）")
                    .arg(summary.outsideLinks.join(QStringLiteral("、")));
    if (summary.stopped)
        text += QStringLiteral("（中止しました）");
    Summary->setText(text);
    updateButtons();
    // Sent last, so that a listener finds the summary and the buttons in their final state.
    emit finished();
}

void SearchWindow::chooseRow(QListWidgetItem *item)
{
    if (!item)
        return;
    // A hit in another version is announced with its file name, as the date alone would not tell
    // which file it was found in.
    if (const QString other = item->data(OtherFileRole).toString(); !other.isEmpty()) {
        emit otherVersionChosen(item->data(YearRole).toInt(), item->data(MonthRole).toInt(),
                                item->data(DayRole).toInt(), other);
        return;
    }
    emit resultChosen(item->data(YearRole).toInt(), item->data(MonthRole).toInt(), item->data(DayRole).toInt(),
                      item->data(JournalRole).toBool());
}

} // namespace quilmo
