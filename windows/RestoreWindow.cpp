// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/RestoreWindow.h"

#include "store/exchange/RestoreText.h"

#include "windows/LongWorkRow.h"
#include "windows/Messages.h"
#include "windows/ValueLabel.h"

#include "platform/Keyring.h"
#include "platform/Twips.h"

#include "store/calendar/DateKey.h"
#include "store/diary/UserSettings.h"
#include "store/exchange/Backup.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quilmo {
namespace {

// Lets the user pick a backup archive and how much of it to restore, then restores it in two runs
// of background work. The first run compares archive and diary folder and yields a plan; the user
// is asked about the files that differ, and only then does the second run write. The archives are
// found by a separate listing run, and row n of the list widget stands for entry n of m_archives,
// so both must change together. Planning and applying share m_stop, as one starts only after the
// other has ended, and apply uses the password the plan was made with.
enum Scope { All, Period, Days };

QString dateText(const QDate &date) { return date.toString(QStringLiteral("yyyy年M月d日")); }

// WeekName may give nothing for a date; the brackets then stay empty.
QString dayText(const QDate &date)
{
    return date.toString(QStringLiteral("M月d日"))
        + QStringLiteral("（%1）").arg(WeekName(date.year(), date.month(), date.day()).value_or(QString()));
}

QString periodText(const ArchiveInfo &info)
{
    if (!info.result.ok())
        return info.result.systemText.isEmpty() ? info.result.path + u' ' + info.result.systemText
                                                : info.result.systemText;
    // An archive without a diary day has no valid first date, so only its number of files is told.
    // The arg with two strings fills %1 and %2 together; the next two calls fill %3 with the days
    // and %4 with the files.
    QString text = info.first.isValid()
        ? QStringLiteral("期間: %1〜%2、%3 日分、%4 個のファイル")
              .arg(dateText(info.first), dateText(info.last))
              .arg(info.days)
              .arg(info.files)
        : QStringLiteral("日記のファイルはありません（%1 個のファイル）").arg(info.files);
    text += info.locked ? QStringLiteral("。暗号化されています（中身を読むにはパスワードが要ります）")
                        : QStringLiteral("。暗号化されていません");
    if (!info.ofThisFolder)
        text += QStringLiteral("。この日記のフォルダーのバックアップではありません");
    return text;
}

} // namespace

RestoreWindow::RestoreWindow(const DataFolder &folder, QWidget *parent)
    : ChildWindow(twipsSize(kDesignTwips.width(), kDesignTwips.height()), Frame::Sizable, parent), m_folder(folder)
{
    setObjectName("RestoreWindow");
    setWindowTitle(QStringLiteral("バックアップから戻す"));
    makeControls();
    releaseButtonShortcuts();
    setFocusProxy(m_list);
    m_row->follow(m_planning);
    m_row->follow(m_applying);
    // The three end handlers are connected before reloadArchives starts the first work, so that
    // its end is not missed.
    connect(&m_listing, &QFutureWatcher<QList<ArchiveInfo>>::finished, this, &RestoreWindow::endListing);
    connect(&m_planning, &QFutureWatcher<RestorePlan>::finished, this, &RestoreWindow::endPlan);
    connect(&m_applying, &QFutureWatcher<RestoreSummary>::finished, this, &RestoreWindow::endApply);
    reloadArchives();
    updateControls();
}

RestoreWindow::~RestoreWindow()
{
    stop();
    // The listing has a stop flag of its own, which stop() does not touch, so it is set here as
    // well. Setting a flag only asks the work to end; it does not wait for it.
    if (m_stopListing)
        *m_stopListing = true;
    m_password->clear();
}

void RestoreWindow::makeControls()
{
    auto *grid = makeArchiveLists();
    grid->addLayout(makeScope(), 5, 0, 1, 3);
    auto *passwordLabel = new QLabel(QStringLiteral("パスワード(&P)"), this);
    m_password = new QLineEdit(this);
    m_password->setObjectName("Password");
    m_password->setEchoMode(QLineEdit::Password);
    passwordLabel->setBuddy(m_password);
    m_passwordState = new QLabel(this);
    m_passwordState->setObjectName("PasswordState");
    m_passwordState->setWordWrap(true);
    setValueLabel(m_passwordState, QStringLiteral("パスワード"));
    grid->addWidget(passwordLabel, 6, 0);
    grid->addWidget(m_password, 6, 1, 1, 2);
    grid->addWidget(m_passwordState, 7, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    // Rows 1 and 4 hold the two lists: spare height is shared one to two between them, the
    // contents getting the larger part.
    grid->setRowStretch(1, 1);
    grid->setRowStretch(4, 2);

    m_row = new LongWorkRow(this, {QStringLiteral("戻す(&S)"), "Restore", QStringLiteral("復元"), "RestoreSummary"});
    setEscapeButton(m_row->stopButton());
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(m_row->makeButtonRow());
    layout->addWidget(m_row->summary());

    // The signals are connected last because their handlers reach updateControls, which uses the
    // list, the scope buttons, the date boxes, the password box and m_row; all of them must exist
    // by then.
    connect(m_list, &QTreeWidget::currentItemChanged, this, &RestoreWindow::showChosen);
    connect(m_row->action(), &QPushButton::clicked, this, &RestoreWindow::restore);
    connect(m_row->stopButton(), &QPushButton::clicked, this, &RestoreWindow::stop);
    connect(m_scope, &QButtonGroup::idToggled, this, &RestoreWindow::updateControls);
    connect(m_contents, &QTreeWidget::itemChanged, this, [this] {
        // Ticking a day or a month says that chosen days are wanted, so the scope follows the
        // tick. Code that fills the tree must block its signals, or it would switch the scope too.
        if (m_scope->checkedId() != Days)
            m_scope->button(Days)->setChecked(true);
        updateControls();
    });
    // textEdited comes only from the user's typing, so an old message about the password goes away
    // as soon as a new one is typed.
    connect(m_password, &QLineEdit::textEdited, this, [this] { m_passwordState->clear(); });
}

// Fills rows 0 to 4 of the grid and hands it back without a parent; makeControls adds the rows
// below and puts it into the window's layout.
QGridLayout *RestoreWindow::makeArchiveLists()
{
    auto *listLabel = new QLabel(QStringLiteral("アーカイブ(&V)"), this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName("Archives");
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("作った日時"), QStringLiteral("大きさ"), QStringLiteral("日数"),
                             QStringLiteral("暗号化"), QStringLiteral("ファイル")});
    listLabel->setBuddy(m_list);
    m_list->setAccessibleName(QStringLiteral("アーカイブ")); // a list takes no name from its buddy
    auto *other = new QPushButton(QStringLiteral("ほかのファイル(&O)…"), this);
    other->setObjectName("OtherArchive");
    other->setAccessibleDescription(QStringLiteral("一覧にないバックアップのアーカイブを選びます"));
    connect(other, &QPushButton::clicked, this, &RestoreWindow::chooseOther);
    m_period = new QLabel(this);
    m_period->setObjectName("ArchivePeriod");
    m_period->setWordWrap(true);
    setValueLabel(m_period, QStringLiteral("選んだアーカイブの中身"));
    auto *contentsLabel = new QLabel(QStringLiteral("中身(&C)"), this);
    m_contents = new QTreeWidget(this);
    m_contents->setObjectName("Contents");
    m_contents->setHeaderLabels({QStringLiteral("月と日"), QStringLiteral("ファイル")});
    contentsLabel->setBuddy(m_contents);
    m_contents->setAccessibleName(QStringLiteral("中身"));
    auto *grid = new QGridLayout;
    grid->addWidget(listLabel, 0, 0);
    grid->addWidget(other, 0, 2, Qt::AlignRight);
    grid->addWidget(m_list, 1, 0, 1, 3);
    grid->addWidget(m_period, 2, 0, 1, 3);
    grid->addWidget(contentsLabel, 3, 0);
    grid->addWidget(m_contents, 4, 0, 1, 3);
    return grid;
}

QGridLayout *RestoreWindow::makeScope()
{
    m_scope = new QButtonGroup(this);
    auto *all = new QRadioButton(QStringLiteral("すべて(&E)"), this);
    all->setObjectName("All");
    auto *period = new QRadioButton(QStringLiteral("期間(&T)"), this);
    period->setObjectName("Period");
    auto *days = new QRadioButton(QStringLiteral("チェックした日(&Y)"), this);
    days->setObjectName("ChosenDays");
    // The ids are the Scope values, which choice() switches on through checkedId().
    m_scope->addButton(all, All);
    m_scope->addButton(period, Period);
    m_scope->addButton(days, Days);
    all->setChecked(true);
    auto *fromLabel = new QLabel(QStringLiteral("最初の日(&F)"), this);
    m_from = new QDateEdit(this);
    m_from->setObjectName("From");
    fromLabel->setBuddy(m_from);
    auto *toLabel = new QLabel(QStringLiteral("最後の日(&N)"), this);
    m_to = new QDateEdit(this);
    m_to->setObjectName("To");
    toLabel->setBuddy(m_to);
    for (QDateEdit *edit : {m_from, m_to}) {
        edit->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        edit->setCalendarPopup(true);
        // QDateEdit by itself begins in 1752 and ends in 9999. The wider range lets showChosen set
        // the first and last day of an archive outside those years without their being moved to a
        // limit.
        edit->setDateRange(QDate(1, 1, 1), QDate(32767, 12, 31));
    }
    auto *scope = new QGridLayout;
    scope->addWidget(all, 0, 0);
    scope->addWidget(days, 0, 1, 1, 4);
    scope->addWidget(period, 1, 0);
    scope->addWidget(fromLabel, 1, 1);
    scope->addWidget(m_from, 1, 2);
    scope->addWidget(toLabel, 1, 3);
    scope->addWidget(m_to, 1, 4);
    scope->setColumnStretch(5, 1);
    return scope;
}

// Starts the search for archives in the backup destination; a call while a search is running does
// nothing. The destination and the folder's key are worked out here and copied into the work, so
// it needs nothing from the window.
void RestoreWindow::reloadArchives()
{
    if (m_listing.isRunning())
        return;
    const QByteArray destination = QFile::encodeName(loadBackupSettings(m_folder).destination);
    m_row->tell(destination.isEmpty()
                    ? QStringLiteral("バックアップの保存先が決まっていません。「ほかのファイル」で"
                                     "アーカイブを選んでください。")
                    : QStringLiteral("%1 のバックアップを探しています…").arg(QFile::decodeName(destination)));
    m_stopListing = startLongWork(
        m_listing, [destination, key = folderKey(m_folder)](const std::atomic<bool> &stop, const WorkProgress &) {
            // Without a destination the work still runs and gives an empty list, so endListing is
            // reached in either case and fills the window in the same way.
            return destination.isEmpty() ? QList<ArchiveInfo>() : listBackupArchives(destination, key, stop);
        });
}

void RestoreWindow::endListing()
{
    m_stopListing.reset();
    // Archives picked by hand stay in the list.
    QList<ArchiveInfo> picked;
    // The file name alone decides: a name that isBackupArchiveName accepts is left out here, so an
    // archive the new listing finds again is not shown twice.
    for (const ArchiveInfo &info : m_archives)
        if (!isBackupArchiveName(QFile::decodeName(info.path.mid(info.path.lastIndexOf('/') + 1))))
            picked << info;
    m_archives = picked + m_listing.result();
    // Clearing and filling would otherwise run showChosen while the rows and m_archives do not yet
    // match. It is called once below, when both are complete.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    for (const ArchiveInfo &info : m_archives) {
        auto *item = new QTreeWidgetItem(m_list);
        item->setText(0, info.when.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
        item->setText(1, sizeText(info.size));
        item->setText(2, info.result.ok() ? QString::number(info.days) : QStringLiteral("読めません"));
        item->setText(3, info.locked ? QStringLiteral("暗号化") : QStringLiteral("なし"));
        item->setText(4, QFile::decodeName(info.path.mid(info.path.lastIndexOf('/') + 1)));
        item->setToolTip(4, info.shown);
    }
    for (int column = 0; column < 4; ++column)
        m_list->resizeColumnToContents(column);
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    showChosen();
    m_row->tell(m_archives.isEmpty() ? QStringLiteral("バックアップのアーカイブが見つかりません。「ほかのファイル」で"
                                                      "選んでください。")
                                     : QStringLiteral("%1 個のアーカイブがあります。").arg(m_archives.size()));
}

void RestoreWindow::chooseOther()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("戻すバックアップ"), loadBackupSettings(m_folder).destination,
                                     QStringLiteral("ZIP のアーカイブ (*.zip);;すべてのファイル (*)"));
    // The dialog gives an empty path when it is cancelled; the list then stays as it is.
    if (!path.isEmpty())
        chooseArchive(path);
}

void RestoreWindow::chooseArchive(const QString &path)
{
    // The entry goes into m_archives before its row goes into the list, both at the front.
    // setCurrentItem calls showChosen at once, and that looks up the archive by its row number; in
    // the other order it would show the wrong one.
    m_archives.prepend(readArchiveInfo(QFile::encodeName(path), folderKey(m_folder)));
    const ArchiveInfo &info = m_archives.first();
    auto *item = new QTreeWidgetItem;
    item->setText(0, info.when.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
    item->setText(1, sizeText(info.size));
    item->setText(2, info.result.ok() ? QString::number(info.days) : QStringLiteral("読めません"));
    item->setText(3, info.locked ? QStringLiteral("暗号化") : QStringLiteral("なし"));
    item->setText(4, QFile::decodeName(info.path.mid(info.path.lastIndexOf('/') + 1)));
    item->setToolTip(4, info.shown);
    m_list->insertTopLevelItem(0, item);
    m_list->setCurrentItem(item);
}

// Gives the archive of the current row, or null when no row is current. The pointer leads into
// m_archives, so it must not be kept across a change of that list or across a return to the event
// loop.
const ArchiveInfo *RestoreWindow::chosenArchive() const
{
    const int row = m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1;
    return row >= 0 && row < m_archives.size() ? &m_archives.at(row) : nullptr;
}

void RestoreWindow::showChosen()
{
    // Building the tree sets texts and ticks, each of which sends itemChanged; unblocked, merely
    // choosing an archive would switch the scope to the ticked days.
    const QSignalBlocker blocker(m_contents);
    m_contents->clear();
    m_passwordState->clear();
    const ArchiveInfo *info = chosenArchive();
    m_period->setText(info ? periodText(*info) : QString());
    // An archive without diary days leaves the tree empty and the two dates as they were.
    if (info && info->first.isValid()) {
        m_from->setDate(info->first);
        m_to->setDate(info->last);
        // Counts the files of each day. The map is sorted by Julian day, so the days come in date
        // order and those of one month stand together; members without a day are not counted.
        QMap<qint64, int> filesOfDay;
        for (const ArchiveMember &member : info->members)
            if (member.day)
                ++filesOfDay[member.day->toJulianDay()];
        QTreeWidgetItem *month = nullptr;
        for (auto day = filesOfDay.cbegin(); day != filesOfDay.cend(); ++day) {
            const QDate date = QDate::fromJulianDay(day.key());
            const QString monthText = date.toString(QStringLiteral("yyyy年M月"));
            // A new month row begins when the text changes. The year is part of it, so 2023年6月 and
            // 2024年6月 get separate rows.
            if (!month || month->data(0, Qt::UserRole).toString() != monthText) {
                month = new QTreeWidgetItem(m_contents);
                month->setData(0, Qt::UserRole, monthText);
                // With auto-tristate, ticking a month ticks all its days, and a month with only
                // some days ticked shows as partly checked.
                month->setFlags(month->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
                month->setCheckState(0, Qt::Unchecked);
            }
            auto *item = new QTreeWidgetItem(month);
            item->setText(0, dayText(date));
            item->setText(1, QString::number(day.value()));
            // The date itself is kept with the row, so choice() reads it back without parsing the
            // shown text.
            item->setData(0, Qt::UserRole, date);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
        }
        // Adds the counts to the month rows. The rows are matched by the text in UserRole, which
        // stays plain while the shown text grows: 2024年6月 with 12 days becomes 2024年6月（12 日）.
        for (const ArchiveMonth &counted : archiveMonths(*info))
            for (int i = 0; i < m_contents->topLevelItemCount(); ++i) {
                QTreeWidgetItem *item = m_contents->topLevelItem(i);
                if (item->data(0, Qt::UserRole).toString()
                    == QDate(counted.year, counted.month, 1).toString(QStringLiteral("yyyy年M月"))) {
                    item->setText(
                        0, item->data(0, Qt::UserRole).toString() + QStringLiteral("（%1 日）").arg(counted.days));
                    item->setText(1, QString::number(counted.files));
                }
            }
        m_contents->resizeColumnToContents(0);
    }
    if (info && info->locked)
        m_passwordState->setText(info->ofThisFolder
                                     ? QStringLiteral("暗号化されています。キーリングにこの日記の"
                                                      "パスワードがあれば、それを使います。")
                                     : QStringLiteral("暗号化されています。パスワードを入力してください。"));
    // The tree's signals are blocked here, so the buttons have to be brought up to date by hand.
    updateControls();
}

// Reads the scope from the controls as they are now. The dates are passed on unchecked;
// updateControls is what compares them.
RestoreChoice RestoreWindow::choice() const
{
    RestoreChoice chosen;
    switch (m_scope->checkedId()) {
    case Period:
        chosen.scope = RestoreChoice::Scope::Period;
        chosen.from = m_from->date();
        chosen.to = m_to->date();
        break;
    case Days:
        chosen.scope = RestoreChoice::Scope::Days;
        for (int i = 0; i < m_contents->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *month = m_contents->topLevelItem(i);
            // Only the day rows are read. A partly checked month needs no case of its own, since
            // its ticked days are found one by one.
            for (int j = 0; j < month->childCount(); ++j)
                if (month->child(j)->checkState(0) == Qt::Checked)
                    chosen.days << month->child(j)->data(0, Qt::UserRole).toDate();
        }
        break;
    // For everything, the choice stays as RestoreChoice builds it.
    default:
        break;
    }
    return chosen;
}

// Sets what can be used, from the chosen archive, the scope and whether a restore is under way.
// The steps that change one of these call it afterwards.
void RestoreWindow::updateControls()
{
    const ArchiveInfo *info = chosenArchive();
    const RestoreChoice chosen = choice();
    // A restore needs a readable archive, at least one ticked day for the days scope, and for a
    // period a first day not after the last. 2024/06/05 to 2024/06/05 is one day and will do;
    // 2024/06/05 to 2024/06/04 will not.
    const bool ready = info && info->result.ok()
        && (chosen.scope != RestoreChoice::Scope::Days || !chosen.days.isEmpty())
        && (chosen.scope != RestoreChoice::Scope::Period || chosen.from <= chosen.to);
    m_row->setRunning(isRestoring(), ready);
    // The current row must not change during a restore, since plan() looks up the archive again
    // after the keyring has answered.
    m_list->setEnabled(!isRestoring());
    m_password->setEnabled(info && info->locked && !isRestoring());
    m_from->setEnabled(chosen.scope == RestoreChoice::Scope::Period);
    m_to->setEnabled(chosen.scope == RestoreChoice::Scope::Period);
}

// Finds the password, then goes on to plan(). A typed password goes first; the keyring is asked
// only when the archive is locked and the box is empty.
void RestoreWindow::restore()
{
    const ArchiveInfo *info = chosenArchive();
    if (isRestoring() || !info || !info->result.ok())
        return;
    const QByteArray typed = m_password->text().toUtf8();
    if (info->locked && typed.isEmpty()) {
        // The keyring's password of this diary first; asked for, when it has none.
        m_askingKeyring = true;
        updateControls();
        m_row->start(QStringLiteral("キーリングにパスワードを問い合わせています…"));
        readKeyringSecret(folderKey(m_folder), this, [this](const KeyringAnswer &answer) {
            m_askingKeyring = false;
            // Any answer but Done goes on with an empty password. The plan then finds out whether
            // one is needed, and endPlan asks for it.
            plan(answer.status == KeyringAnswer::Status::Done ? answer.secret : QByteArray());
        });
        return;
    }
    plan(typed);
}

void RestoreWindow::plan(const QByteArray &password)
{
    // Looked up again rather than passed in, because the keyring's answer comes later, when no
    // archive may be chosen any more.
    const ArchiveInfo *info = chosenArchive();
    if (!info)
        return updateControls();
    // Kept for endPlan, so that applying uses the password the plan was made with even if the box
    // has been edited since.
    m_passwordUsed = password;
    m_row->start(QStringLiteral("アーカイブと日記のフォルダーを比べています…"));
    // The work gets copies of the folder, path, choice and password. choice() reads widgets, so it
    // is called here and not inside the work.
    m_stop = startLongWork(m_planning,
                           [folder = m_folder, archive = info->path, chosen = choice(),
                            password](const std::atomic<bool> &stop, const WorkProgress &progress) {
                               return planRestore(folder, archive, chosen, password, stop, [&progress](double share) {
                                   // Turns a share into whole steps: 0.5 becomes half of
                                   // kProgressSteps, with any fraction dropped.
                                   progress(qint64(share * kProgressSteps), kProgressSteps);
                               });
                           });
    updateControls();
}

// Says what is wrong and selects the old password, so that typing replaces it.
void RestoreWindow::tellPassword(const QString &text)
{
    m_passwordState->setText(text);
    m_password->setFocus();
    m_password->selectAll();
}

// Decides how to go on after the comparison: ask for a password, report a stop or a failure, or
// put the questions and start writing.
void RestoreWindow::endPlan()
{
    // A copy that can be changed, since askAnswers writes the user's answers into it.
    RestorePlan planned = m_planning.result();
    // Without a flag, stop() does nothing until the next work sets a new one.
    m_stop.reset();
    updateControls();
    // Looked at before the plan's result, so a missing or wrong password leads back to the
    // password box. It is reported with the stopped flag set, as an end the user can carry on
    // from, not as a failure.
    if (planned.password == PasswordFit::Needed || planned.password == PasswordFit::Wrong) {
        m_row->showEnd({true, {}, QStringLiteral("パスワードが要ります。何も書いていません。"), {}});
        tellPassword(planned.password == PasswordFit::Wrong
                         ? QStringLiteral("パスワードが違います。もう一度入力して「戻す」を押してください。")
                         : QStringLiteral("このアーカイブは暗号化されています。パスワードを入力して「戻す」を"
                                          "押してください。"));
        return;
    }
    // showEnd gives false when the run was stopped or failed, and there is then nothing to ask
    // about.
    if (!m_row->showEnd({planned.stopped, planned.result, QStringLiteral("中止しました。何も書いていません。"),
                         QStringLiteral("戻せませんでした。何も書いていません。")}))
        return;
    // All questions come before the first write. Stopping at the second of three therefore leaves
    // the folder as it was, and the answers already given are dropped with the plan.
    if (!askAnswers(planned)) {
        m_row->showEnd({true, {}, QStringLiteral("戻すのをやめました。何も書いていません。"), {}});
        return;
    }
    m_row->start(QStringLiteral("戻しています…"));
    m_stop = startLongWork(m_applying,
                           [folder = m_folder, planned, password = m_passwordUsed](const std::atomic<bool> &stop,
                                                                                   const WorkProgress &progress) {
                               return applyRestore(folder, planned, password, stop, [&progress](double share) {
                                   progress(qint64(share * kProgressSteps), kProgressSteps);
                               });
                           });
    updateControls();
}

// Asks about each file that differs and has no answer yet, and writes the answers into the plan.
// False means that the user stopped; the plan is then only partly answered and must not be
// applied.
bool RestoreWindow::askAnswers(RestorePlan &planned)
{
    // Counts the differing files still to come. With three of them, the first question says 2
    // more, the next 1 and the last 0.
    int more = planned.count(RestoreState::Different);
    for (PlannedFile &file : planned.files) {
        if (file.state != RestoreState::Different || file.answer != RestoreAnswer::Ask)
            continue;
        --more;
        RestoreQuestion question;
        question.name = QFile::decodeName(file.member.name);
        if (file.member.day)
            question.day = dateText(*file.member.day);
        question.nowSize = file.size;
        question.archiveSize = file.member.size;
        question.more = more;
        question.mayKeepBoth = file.mayKeepBoth;
        const RestoreAnswerGiven given = askRestoreAnswer(this, question);
        if (given.reply == RestoreReply::Stop)
            return false;
        // Only Replace and KeepBoth are named; any other reply that is not Stop keeps the file as
        // it is now.
        file.answer = given.reply == RestoreReply::Replace ? RestoreAnswer::Replace
            : given.reply == RestoreReply::KeepBoth        ? RestoreAnswer::KeepBoth
                                                           : RestoreAnswer::Keep;
        // This answers the files still open as well, so the test at the top of the loop passes
        // over them without another question.
        if (given.forAll)
            planned.answerAll(file.answer);
    }
    return true;
}

void RestoreWindow::endApply()
{
    const RestoreSummary summary = m_applying.result();
    m_stop.reset();
    m_passwordUsed.fill('\0');
    updateControls();
    // After a stop the summary follows the stop text, as some files may already be written; after
    // a full run it is told by itself.
    if (m_row->showEnd(
            {summary.stopped, summary.result,
             QStringLiteral("中止しました。書き終えたファイルは戻してあり、書きかけのファイルは残していません。\n")
                 + restoreSummaryText(summary),
             QStringLiteral("戻せませんでした。")}))
        m_row->tell(restoreSummaryText(summary));
    // Sent however the writing ended, since a stopped run may have changed files too. A restore
    // that ends in endPlan does not send it.
    emit finished();
}

// Asks the running plan or restore to end. It only sets the flag the work was given; endPlan or
// endApply still runs and tells the outcome.
void RestoreWindow::stop()
{
    if (m_stop)
        *m_stop = true;
}

} // namespace quilmo
