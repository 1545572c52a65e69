// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/ExportWindow.h"

#include "store/exchange/ExportPdf.h"
#include "windows/LongWorkRow.h"
#include "windows/Messages.h"

#include "platform/Fonts.h"
#include "platform/Twips.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace quilmo {
namespace {

// Lets the user pick a period, contents and a format, and writes the diary to a file in the
// background. Changes to the boxes lead to updateControls(), which decides what can be used and
// whether an export may start. chooseFile() asks for a path and passes it to exportTo(), which
// takes a copy of the options and starts the work. The work ends in endExport(), whether it was
// stopped, failed or succeeded. m_stop is the flag shared with the running work, and it is dropped
// when that work has ended.
struct FormatChoice {
    ExportFormat format;
    const char16_t *caption;
    const char *name;
};
// The order here is the order on screen, filled three to a row: the fourth entry, index 3, goes to
// row 1, column 0.
constexpr FormatChoice kFormatChoices[] = {
    {ExportFormat::Pdf, u"PDF(&P)", "FormatPdf"},        {ExportFormat::Markdown, u"Markdown(&K)", "FormatMarkdown"},
    {ExportFormat::Text, u"テキスト(&T)", "FormatText"}, {ExportFormat::Csv, u"CSV（健康状態）(&C)", "FormatCsv"},
    {ExportFormat::Json, u"JSON(&O)", "FormatJson"},
};

// Both ends of the period are made here so that they share one range, and a date accepted by one
// box fits the other too.
QDateEdit *dateBox(const char *name, const QString &accessible, QWidget *parent)
{
    auto *box = new QDateEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setCalendarPopup(true);
    box->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    box->setDateRange(QDate(1, 1, 1), QDate(32767, 12, 31));
    box->setAccessibleName(accessible);
    return box;
}

} // namespace

// An invalid selected date is replaced by today, so the month and year buttons have a real date to
// work from.
ExportWindow::ExportWindow(const DataFolder &folder, const QDate &selected, QWidget *parent)
    : ChildWindow(twipsSize(kDesignTwips.width(), kDesignTwips.height()), Frame::Sizable, parent), m_folder(folder),
      m_selected(selected.isValid() ? selected : QDate::currentDate())
{
    setObjectName("ExportWindow");
    setWindowTitle(QStringLiteral("日記の書き出し"));

    // The three groups create the boxes that the connections, the focus proxy and updateControls()
    // use, so they have to be made first.
    QGroupBox *period = makePeriod();
    QGroupBox *content = makeContent();
    QGroupBox *formats = makeFormats();
    m_row = new LongWorkRow(this, {QStringLiteral("書き出す(&W)"), "Write", QStringLiteral("書き出し"), "Summary"});
    setEscapeButton(m_row->stopButton());

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(period);
    layout->addWidget(content);
    layout->addWidget(formats);
    layout->addLayout(m_row->makeButtonRow());
    layout->addWidget(m_row->summary(), 1);

    releaseButtonShortcuts();
    setFocusProxy(m_from);
    connect(m_row->action(), &QPushButton::clicked, this, &ExportWindow::chooseFile);
    connect(m_row->stopButton(), &QPushButton::clicked, this, &ExportWindow::stop);
    // Connected only now that m_row exists, because updateControls() uses it; the ticks set while
    // the groups were being made must not reach it.
    connect(m_journal, &QCheckBox::toggled, this, &ExportWindow::updateControls);
    connect(m_health, &QCheckBox::toggled, this, &ExportWindow::updateControls);
    connect(m_formats, &QButtonGroup::idToggled, this, &ExportWindow::updateControls);
    connect(m_from, &QDateEdit::dateChanged, this, &ExportWindow::updateControls);
    connect(m_to, &QDateEdit::dateChanged, this, &ExportWindow::updateControls);
    m_row->follow(m_work);
    connect(&m_work, &QFutureWatcher<ExportSummary>::finished, this, &ExportWindow::endExport);
    // Comes after the connections, so that a date it changes also brings the controls up to date.
    setEverything();
}

QGroupBox *ExportWindow::makePeriod()
{
    auto *period = new QGroupBox(QStringLiteral("期間"), this);
    auto *fromLabel = new QLabel(QStringLiteral("開始日(&S)"), period);
    m_from = dateBox("StartDate", QStringLiteral("開始日"), period);
    fromLabel->setBuddy(m_from);
    auto *toLabel = new QLabel(QStringLiteral("終了日(&N)"), period);
    m_to = dateBox("EndDate", QStringLiteral("終了日"), period);
    toLabel->setBuddy(m_to);
    auto *month = new QPushButton(QStringLiteral("この月(&M)"), period);
    month->setObjectName("ThisMonth");
    month->setAccessibleDescription(QStringLiteral("選んでいる日の月を期間にします"));
    auto *year = new QPushButton(QStringLiteral("この年(&Y)"), period);
    year->setObjectName("ThisYear");
    year->setAccessibleDescription(QStringLiteral("選んでいる日の年を期間にします"));
    auto *all = new QPushButton(QStringLiteral("すべて(&L)"), period);
    all->setObjectName("Everything");
    // The period is worked out at the click; entries written later do not widen it.
    all->setAccessibleDescription(QStringLiteral("最初の日記から最後の日記までを期間にします"));
    auto *periodGrid = new QGridLayout(period);
    periodGrid->addWidget(fromLabel, 0, 0);
    periodGrid->addWidget(m_from, 0, 1);
    periodGrid->addWidget(toLabel, 0, 2);
    periodGrid->addWidget(m_to, 0, 3);
    auto *periodButtons = new QHBoxLayout;
    periodButtons->addWidget(month);
    periodButtons->addWidget(year);
    periodButtons->addWidget(all);
    periodButtons->addStretch();
    periodGrid->addLayout(periodButtons, 1, 0, 1, 4);
    connect(month, &QPushButton::clicked, this, &ExportWindow::setThisMonth);
    connect(year, &QPushButton::clicked, this, &ExportWindow::setThisYear);
    connect(all, &QPushButton::clicked, this, &ExportWindow::setEverything);
    return period;
}

QGroupBox *ExportWindow::makeContent()
{
    auto *content = new QGroupBox(QStringLiteral("内容"), this);
    m_journal = new QCheckBox(QStringLiteral("日記(&J)"), content);
    m_journal->setObjectName("IncludeJournal");
    m_journal->setChecked(true);
    m_health = new QCheckBox(QStringLiteral("健康状態(&H)"), content);
    m_health->setObjectName("IncludeHealth");
    m_health->setChecked(true);
    auto *contentRow = new QHBoxLayout(content);
    contentRow->addWidget(m_journal);
    contentRow->addWidget(m_health);
    contentRow->addStretch();
    return content;
}

QGroupBox *ExportWindow::makeFormats()
{
    auto *formats = new QGroupBox(QStringLiteral("形式"), this);
    m_formats = new QButtonGroup(this);
    auto *formatGrid = new QGridLayout(formats);
    int index = 0;
    for (const FormatChoice &choice : kFormatChoices) {
        auto *button = new QRadioButton(QString::fromUtf16(choice.caption), formats);
        button->setObjectName(QLatin1String(choice.name));
        // The button's id is the format's own value, which lets options() turn checkedId()
        // straight back into an ExportFormat.
        m_formats->addButton(button, int(choice.format));
        formatGrid->addWidget(button, index / 3, index % 3);
        ++index;
    }
    m_formats->button(int(ExportFormat::Pdf))->setChecked(true);
    return formats;
}

// Sets the flag without waiting here for the work, which can go on after this because it was given
// copies and no pointer to the window.
ExportWindow::~ExportWindow()
{
    // A running export ends at its next day or page and leaves no file.
    if (m_stop)
        *m_stop = true;
}

// Changes only what the month and year buttons start from; the period already in the boxes stays.
// An invalid date is ignored, so m_selected remains valid.
void ExportWindow::setSelectedDate(const QDate &date)
{
    if (date.isValid())
        m_selected = date;
}

// Reads the boxes as they stand. CSV overrules both ticks without changing them: even with both
// boxes empty it gives health and no journal, and another format chosen afterwards finds the
// user's ticks as they were.
ExportOptions ExportWindow::options() const
{
    ExportOptions options;
    options.format = ExportFormat(m_formats->checkedId());
    options.fontFamilies = japaneseGothicFamilies();
    options.from = m_from->date();
    options.to = m_to->date();
    options.journal = m_journal->isChecked() && options.format != ExportFormat::Csv;
    options.health = m_health->isChecked() || options.format == ExportFormat::Csv;
    return options;
}

// The two dates change one after the other, and the start may lie after the end in between. Going
// from January 2023 to a day in February 2024, the start becomes 2024/02/01 while the end is still
// 2023/01/31, which bars the export until the end becomes 2024/02/29.
void ExportWindow::setThisMonth()
{
    m_from->setDate(QDate(m_selected.year(), m_selected.month(), 1));
    m_to->setDate(QDate(m_selected.year(), m_selected.month(), m_selected.daysInMonth()));
}

void ExportWindow::setThisYear()
{
    m_from->setDate(QDate(m_selected.year(), 1, 1));
    m_to->setDate(QDate(m_selected.year(), 12, 31));
}

void ExportWindow::setEverything()
{
    ExportOptions any;
    // Both limits are cleared so that the source looks at the whole diary and not at the period
    // now in the boxes.
    any.from = {};
    any.to = {};
    const ExportSource source(m_folder, any);
    // An empty diary has no first or last day to take, so the year of the selected date is used
    // instead.
    if (source.dayCount() == 0) {
        setThisYear();
        return;
    }
    m_from->setDate(source.firstDay());
    m_to->setDate(source.lastDay());
}

void ExportWindow::updateControls()
{
    const bool csv = m_formats->checkedId() == int(ExportFormat::Csv);
    // The CSV holds the health records only.
    m_journal->setEnabled(!csv && !isExporting());
    m_health->setEnabled(!csv && !isExporting());
    // CSV counts as having content whatever the ticks say, matching options(). A period of a
    // single day is allowed, as the start may equal the end.
    const bool something = csv || m_journal->isChecked() || m_health->isChecked();
    m_row->setRunning(isExporting(), something && m_from->date() <= m_to->date());
    for (QAbstractButton *button : m_formats->buttons())
        button->setEnabled(!isExporting());
}

// The options read here serve the suggested name and the file filter; exportTo() reads them again
// for the export itself.
void ExportWindow::chooseFile()
{
    const ExportOptions chosen = options();
    // The documents folder, or home: never the diary folder, which is for
    // the diary's own files.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!QDir(folder).exists())
        folder = QDir::homePath();
    const QString suffix = exportSuffix(chosen.format);
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("書き出し先"), QDir(folder).filePath(defaultExportName(chosen, {}, {})),
        QStringLiteral("%1 (*.%2)").arg(exportFormatName(chosen.format).toUpper(), suffix));
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty())
        exportTo(path);
}

void ExportWindow::exportTo(const QString &path)
{
    // One export at a time: a second one would replace m_stop and the future being watched while
    // the first still runs.
    if (isExporting())
        return;
    // One of the diary's own files is refused at once, before anything runs.
    if (const Result allowed = exportOutputAllowed(DataFolder(m_folder), QFile::encodeName(path)); !allowed.ok()) {
        m_row->tellFailure(QStringLiteral("書き出せませんでした。"), allowed);
        return;
    }
    const ExportOptions chosen = options();
    m_row->start(QStringLiteral("書き出し中…"));
    // The work gets its own copies of the folder, the options and the path. The date boxes stay
    // usable during an export, and changing them does not affect the one under way.
    m_stop = startLongWork(
        m_work, [folder = m_folder, chosen, path](const std::atomic<bool> &stop, const WorkProgress &progress) {
            return exportDiary(folder, chosen, path, stop, progress);
        });
    // Called once the work has been started, so that the controls are set for a running export.
    updateControls();
}

// Only asks for the end. The work notices the flag by itself, and the window returns to its idle
// state in endExport().
void ExportWindow::stop()
{
    if (m_stop)
        *m_stop = true;
}

void ExportWindow::endExport()
{
    // The watcher has reported the end, so result() returns without waiting.
    const ExportSummary summary = m_work.result();
    // Dropped before the controls are updated, so they are set with no export left to stop.
    m_stop.reset();
    updateControls();
    // The row itself tells of a stop or a failure; the branch below is for an export that did
    // write its file.
    if (m_row->showEnd({summary.stopped, summary.result, QStringLiteral("中止しました。ファイルは作っていません。"),
                        QStringLiteral("書き出せませんでした。")})) {
        if (summary.complete()) {
            m_row->tell(exportSummaryText(summary) + u'\n' + summary.output);
        } else {
            // Written, but not everything: a warning, never a plain success.
            m_row->tell(exportIncompleteText(summary));
            showExportIncomplete(this, summary);
        }
    }
    // Sent after each export that ran, also a stopped or failed one, but not when exportTo()
    // refuses the path before starting.
    emit finished();
}

} // namespace quilmo
