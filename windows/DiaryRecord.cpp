// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/DiaryRecord.h"

#include "windows/DayColours.h"
#include "windows/Messages.h"
#include "windows/ValueLabel.h"
#include "platform/Twips.h"

#include "store/calendar/DateKey.h"
#include "store/calendar/JapaneseCalendar.h"
#include "store/diary/AtomicFile.h"

#include <QBuffer>
#include <QFileDialog>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>

namespace quilmo {

namespace {

// Shows one year as a grid of shaded squares, with the year's numbers and a health line below, all
// drawn from one set of counts. showYear clamps the year, draws what is already counted and then
// calls startCounting, which runs the count in the background on copies. countingDone takes the
// outcome over on the window's side and redraws. A change in the folder leads to the same
// startCounting by way of a short timer, and only one count runs at a time. The grid itself knows
// nothing of the diary: it reports clicks and keys by row and column, and the window turns these
// into dates.
constexpr int kFirstYear = 1;
constexpr int kLastYear = 32767;

// The column of 1 January: its weekday, Sunday 0 to Saturday 6.
int firstWeekday(int year) { return QDate(year, 1, 1).dayOfWeek() % 7; }

// Digits are grouped in threes, so 12345 reads 12,345. Years are not passed through here, or 2024
// would read 2,024.
QString grouped(qint64 number) { return QLocale(QLocale::Japanese, QLocale::Japan).toString(number); }

QString shownDate(const QDate &date) { return dateCaption(date.year(), date.month(), date.day()); }

// The background of each shade, from no writing to most.
QColor shadeColour(int step, const QPalette &palette)
{
    // The array is sized by kShadeSteps: raising that constant needs another colour here, since an
    // entry without one would be an invalid QColor.
    static const QColor shades[kShadeSteps + 1] = {QColor(0xeb, 0xed, 0xf0), QColor(0xc8, 0xe8, 0xb0),
                                                   QColor(0x98, 0xd0, 0x80), QColor(0x6c, 0xb8, 0x5c),
                                                   QColor(0x48, 0x9c, 0x40)};
    // On a dark background the pale grey of step 0 would be the brightest square of all, so days
    // without writing take the palette's alternate base instead. The threshold is the one
    // dayColour uses.
    if (step == 0 && palette.color(QPalette::Base).lightness() < 128)
        return palette.color(QPalette::AlternateBase);
    return shades[qBound(0, step, kShadeSteps)];
}

// What a square says: the date, the holiday, the characters and the title.
QString squareText(const CountedDay &day)
{
    QStringList parts{shownDate(day.date)};
    const QString holiday = holidayName(day.date.year(), day.date.month(), day.date.day());
    if (!holiday.isEmpty())
        parts << holiday;
    // Tested before the journal flag, so that a journal that cannot be read is reported as such,
    // whatever that flag says.
    if (day.unreadable)
        parts << QStringLiteral("日記を読めません");
    else if (!day.journal)
        parts << QStringLiteral("日記なし");
    else
        parts << grouped(day.characters) + u'字';
    if (!day.title.isEmpty())
        parts << QStringLiteral("「%1」").arg(day.title);
    return parts.join(u'\u3000');
}

// The empty run is tested first, because only a run with days has a first and last date to show. A
// single day is named once instead of as a range from itself to itself.
QString runText(const DayRun &run)
{
    if (run.days() == 0)
        return QStringLiteral("なし");
    if (run.days() == 1)
        return QStringLiteral("1日（%1）").arg(shownDate(run.first));
    return QStringLiteral("%1日（%2から%3まで）").arg(run.days()).arg(shownDate(run.first), shownDate(run.last));
}

QString numbersText(const YearNumbers &n)
{
    QStringList lines;
    // The year goes in as a plain number; the two grouped counts then fill %2 and %3 in one pass.
    lines << QStringLiteral("%1年に書いた日 %2日（すべての年で %3日）")
                 .arg(n.year)
                 .arg(grouped(n.daysWritten), grouped(n.daysWrittenAll));
    lines << QStringLiteral("文字数 %1字（すべての年で %2字）　書いた日の平均 %3字")
                 .arg(grouped(n.characters), grouped(n.charactersAll),
                      QLocale(QLocale::Japanese, QLocale::Japan).toString(n.mean(), 'f', 1));
    lines << QStringLiteral("最も長く続いた日々 %1").arg(runText(n.longest));
    // A run that does not reach today is worded as ending on the last day written, so it is not
    // taken for one still going on.
    if (n.current.days() == 0)
        lines << QStringLiteral("続いている日々 なし");
    else if (n.currentEndsToday)
        lines << QStringLiteral("今日まで続いている日々 %1").arg(runText(n.current));
    else
        lines << QStringLiteral("最後に書いた日まで続いた日々 %1").arg(runText(n.current));
    lines << (n.bestMonth == 0 ? QStringLiteral("最も多く書いた月 なし")
                               : QStringLiteral("最も多く書いた月 %1月（%2日）").arg(n.bestMonth).arg(n.bestMonthDays));
    return lines.join(u'\n');
}

QString weightText(const DatedValue &value)
{
    // Six significant digits without trailing zeros: 62.50 is shown as 62.5. The date leaves out
    // the year, as the weights shown are those of the year on display.
    return QStringLiteral("%1kg（%2月%3日）")
        .arg(QString::number(value.value, 'g', 6))
        .arg(value.date.month())
        .arg(value.date.day());
}

// Paints a square: its shade, inset from its neighbours; a Sunday or
// holiday (red) and a Saturday (blue) framed in the day list's colour for
// it; the current day outlined in the palette's text colour.
class SquareDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The blanks fillGrid puts around the year have no flags, so they are left wholly
        // unpainted, without shade, frame or outline.
        if (!(index.flags() & Qt::ItemIsEnabled))
            return; // a day of another year
        painter->save();
        // One pixel is taken off each side, which leaves a gap of two between neighbouring
        // squares.
        const QRect square = option.rect.adjusted(1, 1, -1, -1);
        painter->fillRect(square, index.data(Qt::BackgroundRole).value<QBrush>());
        const QVariant frame = index.data(Qt::ForegroundRole);
        // The foreground role carries the frame's colour, not a text colour: the squares hold no
        // text, and fillGrid sets the role only for Saturdays, Sundays and holidays.
        if (frame.isValid()) {
            painter->setPen(QPen(frame.value<QBrush>().color(), 2));
            painter->drawRect(square.adjusted(1, 1, -1, -1));
        }
        // Drawn last and outside the frame, so a current Sunday keeps its red. Testing the
        // selection as well as the focus keeps the outline when the grid loses the focus.
        if (option.state & (QStyle::State_Selected | QStyle::State_HasFocus)) {
            painter->setPen(QPen(option.palette.color(QPalette::Text), 2));
            painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
        }
        painter->restore();
    }
};

} // namespace

YearGrid::YearGrid(QWidget *parent) : QTableWidget(7, 53, parent)
{
    // A view does not own its delegate; the parent given here is what deletes it.
    setItemDelegate(new SquareDelegate(this));
    setShowGrid(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // No scrolling is needed, as fillGrid sizes the widget to hold all weeks of the year.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalHeader()->setVisible(false);
    // A style's own minimum may be wider than these small squares, so it is lowered before the
    // size is set.
    horizontalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setDefaultSectionSize(twips(180));
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(twips(180));
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setVerticalHeaderLabels({QStringLiteral("日"), QStringLiteral("月"), QStringLiteral("火"), QStringLiteral("水"),
                             QStringLiteral("木"), QStringLiteral("金"), QStringLiteral("土")});
    QFont small = font();
    small.setPixelSize(qMax(8, twips(150)));
    verticalHeader()->setFont(small);
}

// The blank days before 1 January count as part of the first week, and adding 6 rounds the
// division up. 2024 starts on a Monday: (1 + 366 + 6) / 7 gives 53. 2000, a leap year starting on
// a Saturday, gives (6 + 366 + 6) / 7 = 54.
int YearGrid::weeksOf(int year)
{
    const int days = int(QDate(year, 1, 1).daysTo(QDate(year, 12, 31))) + 1;
    return (firstWeekday(year) + days + 6) / 7;
}

// Counts the squares from the Sunday of the first week. 1 March 2024 is day 61 of a year starting
// on a Monday, so its index is 1 + 61 - 1 = 61: column 8, row 5, a Friday. DiaryRecord::dateAt is
// the inverse and must change together with this.
QPoint YearGrid::cellOf(const QDate &date)
{
    const int index = firstWeekday(date.year()) + date.dayOfYear() - 1;
    return {index / 7, index % 7};
}

void YearGrid::keyPressEvent(QKeyEvent *event)
{
    // Keys of the numeric keypad carry KeypadModifier, so it counts as no modifier. Combinations
    // with Shift, Ctrl or Alt go to the table.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        emit openRequested(currentRow(), currentColumn());
        event->accept();
        return;
    }
    // Past the first or the last week: the year before or after.
    const auto edge = [this](int column) {
        // A blank square ends the row as the border does. In 2024 the first Sunday is in column 1,
        // so ← from there already asks for 2023.
        const QTableWidgetItem *next = item(currentRow(), column);
        return !next || !(next->flags() & Qt::ItemIsEnabled);
    };
    if (plain && event->key() == Qt::Key_Left && (currentColumn() == 0 || edge(currentColumn() - 1))) {
        emit yearStepRequested(-1);
        event->accept();
        return;
    }
    if (plain && event->key() == Qt::Key_Right && (currentColumn() == columnCount() - 1 || edge(currentColumn() + 1))) {
        emit yearStepRequested(1);
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

// Does not wait for the work, which may run on for a moment after the window is gone. Whatever
// startCounting hands to it must therefore stay independent of this object.
DiaryRecord::~DiaryRecord()
{
    // The counting holds copies of what it needs: it only has to stop.
    if (m_stop)
        *m_stop = true;
}

DiaryRecord::DiaryRecord(const DataFolder &folder, int year, QWidget *parent)
    : ChildWindow(twipsSize(kDesignTwips.width(), kDesignTwips.height()), Frame::Fixed, parent), m_folder(folder),
      m_year(qBound(kFirstYear, year, kLastYear))
{
    setObjectName("DiaryRecord");
    setWindowTitle(QStringLiteral("日記の記録"));
    buildControls();

    // Connected before showYear below starts the first count.
    connect(&m_work, &QFutureWatcher<Outcome>::finished, this, &DiaryRecord::countingDone);
    // The folder is followed as the day list follows it: a change is looked
    // at once the changes of the moment are over.
    m_watcher = new QFileSystemWatcher(this);
    m_watcher->addPath(m_folder.watchPath());
    m_changes = new QTimer(this);
    m_changes->setSingleShot(true);
    m_changes->setInterval(250);
    // A running timer is not restarted: changes within 250 ms of the first share its count, and a
    // steady stream of changes cannot put the counting off.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (!m_changes->isActive())
            m_changes->start();
    });
    connect(m_changes, &QTimer::timeout, this, &DiaryRecord::startCounting);
    // Comes last, since it writes to the controls and starts a count.
    showYear(m_year);
}

void DiaryRecord::buildControls()
{
    Previous = new QPushButton(QStringLiteral("← 前の年(&B)"), this);
    Previous->setObjectName("Previous");
    Previous->setGeometry(twipsRect(60, 60, 1800, 345));
    Previous->setAutoDefault(false);
    Period = new QLabel(this);
    Period->setObjectName("Period");
    setValueLabel(Period, QStringLiteral("年"));
    Period->setAlignment(Qt::AlignCenter);
    Period->setGeometry(twipsRect(1920, 90, 1320, 285));
    Next = new QPushButton(QStringLiteral("次の年(&N) →"), this);
    Next->setObjectName("Next");
    Next->setGeometry(twipsRect(3300, 60, 1800, 345));
    Next->setAutoDefault(false);

    // Parent of the grid and both text lines, but not of the buttons or the state line: saveImage
    // grabs this widget, so what belongs in the image goes in here.
    YearView = new QWidget(this);
    YearView->setObjectName("YearView");
    YearView->setAutoFillBackground(true);
    YearView->setGeometry(twipsRect(60, 480, 10080, 3540));
    // Gets no geometry here; fillGrid sets it, as the width depends on the weeks of the year.
    Days = new YearGrid(YearView);
    Days->setObjectName("Days");
    Days->setAccessibleName(QStringLiteral("一年の日々"));
    Days->setAccessibleDescription(QStringLiteral("日ごとに書いた文字数の濃さ。Enter で開きます"));
    Numbers = new QLabel(YearView);
    Numbers->setObjectName("Numbers");
    setValueLabel(Numbers, QStringLiteral("記録の数字"));
    Numbers->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Numbers->setGeometry(twipsRect(0, 1800, 10080, 1260));
    HealthLine = new QLabel(YearView);
    HealthLine->setObjectName("HealthLine");
    setValueLabel(HealthLine, QStringLiteral("健康状態の記録"));
    HealthLine->setGeometry(twipsRect(0, 3180, 10080, 300));

    State = new QLabel(this);
    State->setObjectName("State");
    setValueLabel(State, QStringLiteral("数える作業"));
    State->setGeometry(twipsRect(60, 4170, 7400, 285));
    SaveImage = new QPushButton(QStringLiteral("画像として保存(&E)"), this);
    SaveImage->setObjectName("SaveImage");
    SaveImage->setGeometry(twipsRect(7740, 4140, 2400, 345));
    SaveImage->setAutoDefault(false);

    setTabOrder(Previous, Next);
    setTabOrder(Next, Days);
    setTabOrder(Days, SaveImage);
    releaseButtonShortcuts();
    setFocusProxy(Days);

    connect(Previous, &QPushButton::clicked, this, [this] { showYear(m_year - 1); });
    connect(Next, &QPushButton::clicked, this, [this] { showYear(m_year + 1); });
    connect(Days, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (const QDate date = dateAt(row, column); date.isValid())
            emit daySelected(date.year(), date.month(), date.day());
    });
    const auto open = [this](int row, int column) {
        if (const QDate date = dateAt(row, column); date.isValid())
            emit dayOpened(date.year(), date.month(), date.day());
    };
    // The first click of a double-click has already raised cellClicked, so a receiver gets
    // daySelected before dayOpened.
    connect(Days, &QTableWidget::cellDoubleClicked, this, open);
    connect(Days, &YearGrid::openRequested, this, open);
    connect(Days, &YearGrid::yearStepRequested, this, [this](int direction) {
        // Read before showYear rebuilds the grid, so the caret stays on the same weekday; the top
        // row is taken when there was no current square.
        const int row = qMax(0, Days->currentRow());
        showYear(m_year + direction);
        // The caret goes on from the other end of the new year.
        const int column = direction < 0 ? Days->columnCount() - 1 : 0;
        // The outermost square of the row may be a blank, so the search moves inwards. Going back
        // to 2023 on the Monday row, column 52 holds only Sunday 31 December, and the caret lands
        // on 25 December in column 51.
        for (int c = column; c >= 0 && c < Days->columnCount(); c += direction) {
            if (const QTableWidgetItem *item = Days->item(row, c); item && (item->flags() & Qt::ItemIsEnabled)) {
                Days->setCurrentCell(row, c);
                break;
            }
        }
    });
    connect(SaveImage, &QPushButton::clicked, this, &DiaryRecord::chooseSaveFile);
}

// In 2024, column 8 and row 5 give 8 * 7 + 5 - 1 = 60 days after 1 January, which is 1 March.
// Column 0, row 0 gives 31 December 2023, outside the year, and so an invalid date, which callers
// must check for.
QDate DiaryRecord::dateAt(int row, int column) const
{
    const QDate first(m_year, 1, 1);
    const QDate date = first.addDays(column * 7 + row - firstWeekday(m_year));
    return date.year() == m_year ? date : QDate();
}

// The grid holds only the shown year; a date of another year would otherwise land on some
// unrelated square. The item belongs to the table and is deleted by the next fillGrid, so the
// pointer must not be kept.
QTableWidgetItem *DiaryRecord::square(const QDate &date) const
{
    if (date.year() != m_year)
        return nullptr;
    const QPoint cell = YearGrid::cellOf(date);
    return Days->item(cell.y(), cell.x());
}

void DiaryRecord::showYear(int year)
{
    // Callers may pass a year one past either end, as the buttons and arrow keys do by adding or
    // subtracting 1; the bounds are enforced here.
    m_year = qBound(kFirstYear, year, kLastYear);
    Period->setText(QStringLiteral("%1年").arg(m_year));
    Previous->setEnabled(m_year > kFirstYear);
    Next->setEnabled(m_year < kLastYear);
    fillGrid();
    showNumbers();
    showHealthLine();
    // The weights of another year are read, and the counts brought up to
    // date on the way.
    startCounting();
}

void DiaryRecord::fillGrid()
{
    const QList<CountedDay> days = m_counts.year(m_year);
    const int weeks = YearGrid::weeksOf(m_year);
    // Deletes the old items, and the column count then follows the new year, 53 or 54.
    Days->clearContents();
    Days->setColumnCount(weeks);
    // Every cell starts as a blank and the days then replace theirs, so only cells outside the
    // year stay disabled. With 53 columns there are 371 cells, of which a leap year leaves 5
    // blank.
    for (int column = 0; column < weeks; ++column) {
        for (int row = 0; row < 7; ++row) {
            auto *blank = new QTableWidgetItem;
            blank->setFlags(Qt::NoItemFlags); // a day of another year
            Days->setItem(row, column, blank);
        }
    }
    const QPalette palette = Days->palette();
    for (const CountedDay &day : days) {
        const QPoint cell = YearGrid::cellOf(day.date);
        auto *item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // Until a first count has ended, all squares have the lightest shade and the text below
        // gives the date alone; otherwise uncounted days would be shown as days without a journal.
        item->setBackground(shadeColour(m_countedOnce ? shadeStep(day.characters) : 0, palette));
        // Sundays and holidays red, Saturdays blue, as in the day list.
        const bool holiday = !holidayName(day.date.year(), day.date.month(), day.date.day()).isEmpty();
        // A holiday goes before the weekday: one that falls on a Saturday is framed in red, not
        // blue.
        if (holiday || day.date.dayOfWeek() == 7 || day.date.dayOfWeek() == 6)
            item->setForeground(dayColour(palette, holiday || day.date.dayOfWeek() == 7));
        const QString text = m_countedOnce ? squareText(day) : shownDate(day.date);
        item->setToolTip(text);
        // The squares have no visible text, so a screen reader depends on this.
        item->setData(Qt::AccessibleTextRole, text);
        Days->setItem(cell.y(), cell.x(), item);
    }
    // Depends on the week count, so it is set anew on each fill; a year of 54 weeks is one square
    // wider.
    Days->setGeometry(0, 0,
                      Days->verticalHeader()->width() + weeks * Days->horizontalHeader()->defaultSectionSize() + 4,
                      7 * Days->verticalHeader()->defaultSectionSize() + 4);
}

void DiaryRecord::showNumbers()
{
    Numbers->setText(m_countedOnce ? numbersText(m_counts.numbers(m_year, QDate::currentDate()))
                                   : QStringLiteral("%1年の日記を数えています…").arg(m_year));
}

void DiaryRecord::showHealthLine()
{
    // The weights are held for one year only. After a change of year the old ones remain in
    // m_weights until the next outcome, and must not appear under the new year.
    if (!m_countedOnce || m_weightsYear != m_year) {
        HealthLine->setText(QStringLiteral("健康状態を読んでいます…"));
        return;
    }
    const int days = m_counts.numbers(m_year, QDate::currentDate()).healthDays;
    QString text = QStringLiteral("健康状態の記録 %1日").arg(grouped(days));
    // Both values are optional and are read only when both are there.
    if (m_weights.first && m_weights.last)
        text += QStringLiteral("　体重 %1 → %2").arg(weightText(*m_weights.first), weightText(*m_weights.last));
    else
        text += QStringLiteral("　体重の記録なし");
    HealthLine->setText(text);
}

void DiaryRecord::startCounting()
{
    // Requests made during a count are merged into one flag, which countingDone looks at; however
    // many come in, a single further count follows.
    if (m_work.isRunning()) {
        m_again = true;
        return;
    }
    m_again = false;
    State->setText(QStringLiteral("日記を数えています…"));
    // The work runs beside the window, so it captures these copies and not this. m_counts can go
    // on being shown meanwhile, and showYear may change m_year; the outcome carries the year it
    // was made for.
    const DataFolder folder = m_folder;
    const DiaryCounts counts = m_counts;
    const int year = m_year;
    m_stop = startLongWork(m_work, [folder, counts, year](const std::atomic<bool> &stop, const WorkProgress &progress) {
        // Starts from the counts so far, which update then brings up to date.
        Outcome outcome{counts, false, year, {}};
        outcome.updated = outcome.counts.update(folder, stop, progress);
        // Once a stop is asked for, the weights would be read for nobody.
        if (!stop.load())
            outcome.weights = yearWeights(folder, year);
        return outcome;
    });
}

void DiaryRecord::countingDone()
{
    // Work that ended without a result has nothing to take over, and result() may only be asked
    // for one that exists.
    if (m_work.future().resultCount() == 0)
        return;
    Outcome outcome = m_work.result();
    // Counts, weights and their year are taken over together. When the update failed, the earlier
    // ones stay on show and only the state line changes.
    if (outcome.updated) {
        m_counts = std::move(outcome.counts);
        m_countedOnce = true;
        m_weights = outcome.weights;
        m_weightsYear = outcome.year;
        State->setText(QString());
    } else {
        State->setText(QStringLiteral("日記のフォルダーを読めませんでした"));
    }
    // fillGrid replaces all items, so the current square is noted first and set again afterwards;
    // otherwise a change in the folder could lose the user's place.
    const int current = Days->currentRow();
    const int currentColumn = Days->currentColumn();
    fillGrid();
    if (current >= 0 && currentColumn >= 0)
        Days->setCurrentCell(current, currentColumn);
    showNumbers();
    showHealthLine();
    // The folder changed meanwhile, or another year is shown now.
    if (m_again || m_weightsYear != m_year)
        startCounting();
    else
        emit countsShown();
}

Result DiaryRecord::saveImage(const QString &path) const
{
    // Made in memory and the file replaced in one step, as every file the
    // program writes: a failed save leaves an older image whole.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // The image is the widget as it looks now, including the outline of the current square.
    if (!writer.write(YearView->grab().toImage())) {
        // The writer's error knows only the memory buffer, so the path the user chose is added for
        // the message.
        Result failed = failure(writer.errorString());
        failed.path = path;
        return failed;
    }
    return replaceFile(path, png);
}

void DiaryRecord::chooseSaveFile()
{
    const QString suggested = QStringLiteral("日記の記録-%1年.png").arg(m_year);
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("画像として保存"), suggested,
                                                      QStringLiteral("PNG 画像 (*.png)"));
    // The dialog was cancelled, which is no failure and shows no message.
    if (path.isEmpty())
        return;
    const Result saved = saveImage(path);
    if (!saved.ok())
        showImageSaveFailure(this, saved);
}

} // namespace quilmo
