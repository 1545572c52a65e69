// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/ImportWindow.h"

#include "store/exchange/Export.h"
#include "windows/LongWorkRow.h"
#include "windows/Messages.h"

#include "platform/Twips.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quilmo {
namespace {

// Brings diary entries from another source into the folder in two steps, a preview that writes
// nothing and the import itself. preview() has a plan made in the background and endPreview()
// keeps it in m_plan and shows it; importNow() runs a copy of that plan, and endImport() reports
// the result and drops the plan. A changed source, format or choice discards the plan through
// forgetPreview(), so what is written matches what was shown. m_stop is the stop flag of the
// running job, and updateControls() sets the controls from isWorking() and m_plan.
constexpr struct {
    ImportFormat format;
    const char16_t *caption;
} kSources[] = {
    {ImportFormat::Json, u"この日記の JSON の書き出し"},
    {ImportFormat::Jrnl, u"jrnl（JSON の書き出しか日記のファイル）"},
    {ImportFormat::DayOne, u"Day One（JSON の書き出しの zip）"},
    {ImportFormat::RedNotebook, u"RedNotebook（データのフォルダー）"},
    {ImportFormat::Folder, u"日ごとのファイルのフォルダー（.txt、.md）"},
};

// Decides between the folder dialog and the file dialog in chooseSource().
bool isFolderSource(ImportFormat format)
{
    return format == ImportFormat::RedNotebook || format == ImportFormat::Folder;
}

// None gives an empty text, which showPlan() removes before it joins the words for the journal and
// the health record. The reason in day.why is used for a refused day alone.
QString journalWords(const ImportDayPlan &day)
{
    switch (day.journal) {
    case JournalAction::New:
        return QStringLiteral("新しく書く");
    case JournalAction::Append:
        return QStringLiteral("日記の後ろに足す");
    case JournalAction::Skip:
        return QStringLiteral("日記があるため飛ばす");
    case JournalAction::Present:
        return QStringLiteral("取り込み済み");
    case JournalAction::Refused:
        return QStringLiteral("書けない（%1）").arg(day.why);
    case JournalAction::None:
        break;
    }
    return {};
}

// Follows the same rule as journalWords(): no action gives an empty text and so leaves no trace in
// the table.
QString healthWords(HealthAction action)
{
    switch (action) {
    case HealthAction::New:
        return QStringLiteral("健康状態を書く");
    case HealthAction::Kept:
        return QStringLiteral("その日の健康状態を残し、取り込まない");
    case HealthAction::Present:
        return QStringLiteral("健康状態は取り込み済み");
    case HealthAction::None:
        break;
    }
    return {};
}

// The id is the numeric value of the choice, which lets options() turn checkedId() straight back
// into the enum.
QRadioButton *choiceButton(const QString &caption, const char *name, QButtonGroup *group, int id, QWidget *parent)
{
    auto *button = new QRadioButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    group->addButton(button, id);
    return button;
}

} // namespace

ImportWindow::ImportWindow(const DataFolder &folder, QWidget *parent)
    : ChildWindow(twipsSize(kDesignTwips.width(), kDesignTwips.height()), Frame::Sizable, parent), m_folder(folder)
{
    setObjectName("ImportWindow");
    setWindowTitle(QStringLiteral("日記の取り込み"));
    // These two calls create the format box, the path field and the button groups, which the
    // connections and updateControls() below use. No tab order is set in this constructor, so the
    // order in which the widgets are created also decides how Tab moves through them.
    QWidget *source = makeSource();
    QWidget *choices = makeChoices();
    m_preview = new QPushButton(QStringLiteral("下見(&V)"), this);
    m_preview->setObjectName("Preview");
    m_preview->setAccessibleDescription(
        QStringLiteral("取り込み元を読み、どの日がどうなるかを表に示します。何も書きません"));
    m_table = new QTableWidget(0, 4, this);
    m_table->setObjectName("PreviewTable");
    m_table->setAccessibleName(QStringLiteral("取り込みの下見"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("種類"), QStringLiteral("日付・場所"),
                                        QStringLiteral("題名・内容"), QStringLiteral("どうなるか")});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    // The title or problem takes the room left; the other columns their contents.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    // The table and the report share what the window has left; both scroll.
    m_table->setMinimumHeight(m_table->fontMetrics().height() * 4);
    m_report = new QPlainTextEdit(this);
    m_report->setObjectName("Report");
    m_report->setReadOnly(true);
    m_report->setAccessibleName(QStringLiteral("取り込みの報告"));
    m_report->setMinimumHeight(m_report->fontMetrics().height() * 3);
    m_row = new LongWorkRow(this, {QStringLiteral("取り込む(&W)"), "Write", QStringLiteral("取り込み"), "Summary"});
    setEscapeButton(m_row->stopButton());

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(source);
    auto *choiceRow = new QHBoxLayout;
    choiceRow->addWidget(choices, 1);
    choiceRow->addWidget(m_preview, 0, Qt::AlignBottom);
    layout->addLayout(choiceRow);
    layout->addWidget(m_table, 3);
    layout->addWidget(m_report, 2);
    layout->addLayout(m_row->makeButtonRow());
    layout->addWidget(m_row->summary());

    releaseButtonShortcuts();
    setFocusProxy(m_format);
    connect(m_preview, &QPushButton::clicked, this, &ImportWindow::preview);
    connect(m_row->action(), &QPushButton::clicked, this, &ImportWindow::importNow);
    connect(m_row->stopButton(), &QPushButton::clicked, this, &ImportWindow::stop);
    // Connected after the default choices have been checked, because forgetPreview() clears the
    // table, which did not exist at that point.
    connect(m_format, &QComboBox::currentIndexChanged, this, &ImportWindow::forgetPreview);
    connect(m_source, &QLineEdit::textChanged, this, &ImportWindow::forgetPreview);
    connect(m_source, &QLineEdit::returnPressed, this, &ImportWindow::preview);
    // One change of choice arrives twice, for the button going off and for the one going on. The
    // second call finds the preview already cleared.
    connect(m_unmappable, &QButtonGroup::idToggled, this, &ImportWindow::forgetPreview);
    connect(m_existing, &QButtonGroup::idToggled, this, &ImportWindow::forgetPreview);
    m_row->follow(m_work);
    // The watchers live in the window's thread, so endPreview() and endImport() run there and may
    // use the widgets and m_plan without a lock.
    connect(&m_planning, &QFutureWatcher<ImportPlan>::finished, this, &ImportWindow::endPreview);
    connect(&m_work, &QFutureWatcher<ImportSummary>::finished, this, &ImportWindow::endImport);
    m_row->tell(QStringLiteral("取り込み元を選んで、下見をしてください。"));
    // At this point there is no plan and no source, so neither the preview nor the import can be
    // started.
    updateControls();
}

QWidget *ImportWindow::makeSource()
{
    auto *box = new QGroupBox(QStringLiteral("取り込み元"), this);
    auto *formatLabel = new QLabel(QStringLiteral("形式(&T)"), box);
    m_format = new QComboBox(box);
    m_format->setObjectName("Format");
    for (const auto &source : kSources)
        m_format->addItem(QString::fromUtf16(source.caption), int(source.format));
    formatLabel->setBuddy(m_format);
    auto *pathLabel = new QLabel(QStringLiteral("ファイルかフォルダー(&P)"), box);
    m_source = new QLineEdit(box);
    m_source->setObjectName("Source");
    pathLabel->setBuddy(m_source);
    auto *choose = new QPushButton(QStringLiteral("選ぶ(&B)…"), box);
    choose->setObjectName("ChooseSource");
    choose->setAccessibleDescription(QStringLiteral("取り込むファイルかフォルダーを選びます"));
    connect(choose, &QPushButton::clicked, this, &ImportWindow::chooseSource);
    auto *grid = new QGridLayout(box);
    grid->addWidget(formatLabel, 0, 0);
    // Spans two columns, so the box is as wide as the path field and its button together.
    grid->addWidget(m_format, 0, 1, 1, 2);
    grid->addWidget(pathLabel, 1, 0);
    grid->addWidget(m_source, 1, 1);
    grid->addWidget(choose, 1, 2);
    return box;
}

QWidget *ImportWindow::makeChoices()
{
    auto *box = new QGroupBox(QStringLiteral("書き方"), this);
    m_unmappable = new QButtonGroup(this);
    m_existing = new QButtonGroup(this);
    auto *grid = new QGridLayout(box);
    grid->addWidget(new QLabel(QStringLiteral("シフトJIS にない文字:"), box), 0, 0);
    grid->addWidget(
        choiceButton(QStringLiteral("「〓」(&G)"), "UnmappableGeta", m_unmappable, int(UnmappableChoice::Geta), box), 0,
        1);
    grid->addWidget(
        choiceButton(QStringLiteral("[U+1F600](&U)"), "UnmappableCode", m_unmappable, int(UnmappableChoice::Code), box),
        0, 2);
    grid->addWidget(choiceButton(QStringLiteral("文字の名前(&N)"), "UnmappableName", m_unmappable,
                                 int(UnmappableChoice::Name), box),
                    0, 3);
    grid->addWidget(new QLabel(QStringLiteral("日記のある日:"), box), 1, 0);
    grid->addWidget(
        choiceButton(QStringLiteral("後ろに足す(&A)"), "ExistingAppend", m_existing, int(ExistingChoice::Append), box),
        1, 1);
    grid->addWidget(
        choiceButton(QStringLiteral("飛ばす(&K)"), "ExistingSkip", m_existing, int(ExistingChoice::Skip), box), 1, 2);
    // One button in each group has to be checked from the start: with none checked, checkedId() is
    // -1 and options() would make an enum value that does not exist.
    m_unmappable->button(int(UnmappableChoice::Code))->setChecked(true);
    m_existing->button(int(ExistingChoice::Append))->setChecked(true);
    return box;
}

// Sets the flag and does not wait here. The job was given its own copies of the folder, the plan
// and the options, so it does not read them from the window.
ImportWindow::~ImportWindow()
{
    // A running import ends before its next day; the days it did not reach stay as they are.
    if (m_stop)
        *m_stop = true;
}

// Both calls send the same signals as input by hand, so a new format or path also discards an
// earlier preview. A format that is not in kSources would leave the box without a selection.
void ImportWindow::setSource(ImportFormat format, const QString &path)
{
    m_format->setCurrentIndex(m_format->findData(int(format)));
    m_source->setText(path);
}

// Reads the buttons as they are now. It can be called again after a job has started and still give
// the same answer, because updateControls() disables the buttons while one runs.
ImportOptions ImportWindow::options() const
{
    ImportOptions options;
    options.unmappable = UnmappableChoice(m_unmappable->checkedId());
    options.existing = ExistingChoice(m_existing->checkedId());
    return options;
}

void ImportWindow::chooseSource()
{
    const auto format = ImportFormat(m_format->currentData().toInt());
    // The dialog starts where the field points, or in the home folder when the field is empty.
    const QString start = m_source->text().isEmpty() ? QDir::homePath() : m_source->text();
    const QString path = isFolderSource(format)
        ? QFileDialog::getExistingDirectory(this, QStringLiteral("取り込むフォルダー"), start)
        : QFileDialog::getOpenFileName(this, QStringLiteral("取り込むファイル"), start);
    // A cancelled dialog returns an empty path and leaves the field as it was.
    if (!path.isEmpty())
        m_source->setText(path);
}

void ImportWindow::forgetPreview()
{
    // The plan must survive until the job ends, since endImport() reads *m_plan without testing
    // it.
    if (isWorking())
        return;
    m_plan.reset();
    // Removes the rows and keeps the four column headings.
    m_table->setRowCount(0);
    updateControls();
}

void ImportWindow::preview()
{
    // The test is needed even though the button is disabled in these cases, because Enter in the
    // path field also leads here.
    if (isWorking() || m_source->text().trimmed().isEmpty())
        return;
    m_plan.reset();
    m_row->start(QStringLiteral("読んでいます…"));
    const auto format = ImportFormat(m_format->currentData().toInt());
    // Surrounding blanks go first, then redundant parts of the path: " notes/../diary/ " becomes
    // "diary".
    const QString path = QDir::cleanPath(m_source->text().trimmed());
    // The folder, format, path and options are copied into the job here, in the window's thread,
    // so the background work touches no widget. The source is read and planned in one go, and the
    // plan comes back through m_planning.
    m_stop = startLongWork(
        m_planning,
        [folder = m_folder, format, path, chosen = options()](const std::atomic<bool> &, const WorkProgress &) {
            return planImport(folder, readImportSource(format, path), path, chosen);
        });
    updateControls();
}

void ImportWindow::endPreview()
{
    m_stop.reset();
    // This branch leaves m_plan empty, so there is nothing to import, yet previewed() is still
    // emitted so that a listener learns the preview is over.
    if (m_planning.result().stopped) {
        m_row->tell(QStringLiteral("下見を中止しました。何も書いていません。"));
        updateControls();
        emit previewed();
        return;
    }
    // Has to be set before showPlan() and the report, which both read *m_plan. A source that could
    // not be read gives a plan too, so its problems can be listed; importNow() refuses such a
    // plan.
    m_plan = m_planning.result();
    showPlan();
    // The null pointer stands for an import that has not happened yet; endImport() passes its
    // summary in the same place.
    m_report->setPlainText(importReportText(*m_plan, options(), nullptr));
    if (!m_plan->readable)
        m_row->tell(QStringLiteral("取り込み元を読めませんでした。報告を見てください。"));
    else
        m_row->tell(QStringLiteral("%1日分を下見しました。まだ何も書いていません。").arg(m_plan->days.size()));
    updateControls();
    emit previewed();
}

void ImportWindow::showPlan()
{
    const ImportPlan &plan = *m_plan;
    // Repainting is held back while the rows are added one by one. The function must not return
    // before it is switched on again at the end.
    m_table->setUpdatesEnabled(false);
    m_table->setRowCount(0);
    const auto add = [this](const QString &kind, const QString &where, const QString &what, const QString &becomes) {
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        const QString cells[] = {kind, where, what, becomes};
        // The limit matches both the four texts above and the four columns made in the
        // constructor.
        for (int column = 0; column < 4; ++column) {
            auto *item = new QTableWidgetItem(cellText(cells[column]));
            item->setToolTip(cellText(cells[column], 2000)); // a long title or problem, cut in its cell
            m_table->setItem(row, column, item);
        }
    };
    for (const ImportDayPlan &day : plan.days) {
        // A day can have words for the journal, for the health record, or for both. New for both
        // gives "新しく書く、健康状態を書く"; an appended journal without a health action gives "日記の後ろに足す"
        // alone, because the empty text is removed before joining.
        QStringList becomes{journalWords(day), healthWords(day.health)};
        becomes.removeAll(QString());
        // The number of entries appears when several fall on one day: three give "日（3件）", one
        // gives plain "日".
        add(day.entries > 1 ? QStringLiteral("日（%1件）").arg(day.entries) : QStringLiteral("日"),
            exportDateText(day.date), day.title, becomes.join(QStringLiteral("、")));
    }
    const UnmappableChoice choice = options().unmappable;
    // The code is written in hexadecimal with at least four digits and then raised to capitals:
    // 0xE9 becomes "U+00E9" and 0x1F600 becomes "U+1F600". The last column shows what will stand
    // in the diary instead, under the choice that is checked now.
    for (const UnmappableCharacter &c : plan.unmappable)
        add(QStringLiteral("文字"), exportDateText(c.firstDay),
            QStringLiteral("U+%1 %2（%3回）")
                .arg(uint(c.character), 4, 16, QLatin1Char('0'))
                .arg(unicodeName(c.character))
                .arg(c.count)
                .toUpper(),
            QStringLiteral("「%1」と書く").arg(unmappableReplacement(c.character, choice)));
    // Problems and left-out pictures come after the days and characters, and both are marked as
    // not imported.
    for (const ImportProblem &problem : plan.problems)
        add(QStringLiteral("問題"), problem.where, problem.what, QStringLiteral("取り込まない"));
    for (const ImportProblem &picture : plan.picturesLeft)
        add(QStringLiteral("写真"), picture.where, picture.what, QStringLiteral("取り込まない"));
    m_table->setUpdatesEnabled(true);
}

void ImportWindow::importNow()
{
    // An import needs a finished preview of a readable source; there is no way to write without
    // one.
    if (isWorking() || !m_plan || !m_plan->readable)
        return;
    m_row->start(QStringLiteral("取り込み中…"));
    // The job gets a copy of the plan, while m_plan stays in place for endImport(). Unlike the
    // preview, this job passes the stop flag and the progress on to the code that does the work.
    m_stop = startLongWork(m_work,
                           [folder = m_folder, plan = *m_plan, chosen = options()](const std::atomic<bool> &stop,
                                                                                   const WorkProgress &progress) {
                               return runImport(folder, plan, chosen, stop, progress);
                           });
    updateControls();
}

// Asks the job to end and returns at once; the controls change back when endPreview() or
// endImport() runs. Without a job there is no flag and nothing happens.
void ImportWindow::stop()
{
    if (m_stop)
        *m_stop = true;
}

void ImportWindow::endImport()
{
    const ImportSummary summary = m_work.result();
    m_stop.reset();
    // A copy is needed because m_plan is cleared below while the plan is still used to decide on
    // the closing message.
    const ImportPlan plan = *m_plan;
    m_report->setPlainText(importReportText(plan, options(), &summary));
    m_row->showEnd({summary.stopped, {}, QStringLiteral("中止しました。終えた日のほかは何も書いていません。"), {}});
    // An import can run to its end and still leave things out, so the two cases get different
    // words. A stopped import keeps the text given to showEnd().
    if (!summary.stopped)
        m_row->tell(importComplete(plan, &summary)
                        ? QStringLiteral("取り込みました。")
                        : QStringLiteral("取り込みました。取り込まずに残したものがあります。報告を見てください。"));
    // What was written is no longer what the preview showed.
    m_plan.reset();
    // With the plan gone, the same preview cannot be written twice; another import needs a new
    // preview.
    updateControls();
    // Comes after updateControls(), so the window is already back in its idle state when the
    // message appears.
    if (!summary.stopped && !importComplete(plan, &summary))
        showImportIncomplete(this);
    // Emitted for a stopped import too, since some days may have been written before it stopped.
    emit finished();
}

void ImportWindow::updateControls()
{
    const bool working = isWorking();
    // The import is offered when the plan is readable and has at least one day; a plan that holds
    // nothing but problems does not enable it.
    m_row->setRunning(working, m_plan && m_plan->readable && !m_plan->days.isEmpty());
    m_preview->setEnabled(!working && !m_source->text().trimmed().isEmpty());
    m_format->setEnabled(!working);
    m_source->setEnabled(!working);
    // The choices stay fixed during a job, because the reports made at its end read them again
    // through options().
    for (QAbstractButton *button : m_unmappable->buttons() + m_existing->buttons())
        button->setEnabled(!working);
}

} // namespace quilmo
