// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/BackupWindow.h"

#include "windows/LongWorkRow.h"
#include "windows/Messages.h"

#include "platform/Twips.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

namespace quilmo {
namespace {

StopFlag startBackup(QFutureWatcher<BackupSummary> &watcher, const DataFolder &folder, const BackupSettings &settings)
{
    return startLongWork(watcher,
                         [folder, destination = settings.destination,
                          keep = settings.keep](const std::atomic<bool> &stop, const WorkProgress &progress) {
                             return makeBackup(folder, destination, keep, stop, [&progress](double share) {
                                 progress(qint64(share * kProgressSteps), kProgressSteps);
                             });
                         });
}

} // namespace

QString lastBackupText(const BackupSettings &settings)
{
    if (!settings.lastWhen.isValid())
        return QStringLiteral("まだバックアップしていません。");
    QString files = QStringLiteral("%1 個のファイル").arg(settings.lastFiles);
    if (settings.lastLeftOut > 0)
        files += QStringLiteral("（%1 個はバックアップしませんでした）").arg(settings.lastLeftOut);
    return QStringLiteral("前回のバックアップ: %1、%2\n%3")
        .arg(settings.lastWhen.toString(QStringLiteral("yyyy年M月d日 H:mm")), files, settings.lastArchive);
}

BackupWindow::BackupWindow(const DataFolder &folder, QWidget *parent)
    : ChildWindow(twipsSize(kDesignTwips.width(), kDesignTwips.height()), Frame::Sizable, parent), m_folder(folder),
      m_settings(loadBackupSettings(folder))
{
    setObjectName("BackupWindow");
    setWindowTitle(QStringLiteral("バックアップ"));

    auto *destinationLabel = new QLabel(QStringLiteral("保存先(&D)"), this);
    m_destination = new QLineEdit(this);
    m_destination->setObjectName("Destination");
    m_destination->setPlaceholderText(QStringLiteral("別のディスクやUSBメモリーのフォルダーがおすすめです"));
    destinationLabel->setBuddy(m_destination);
    auto *browse = new QPushButton(QStringLiteral("参照(&R)"), this);
    browse->setObjectName("Browse");
    browse->setAccessibleDescription(QStringLiteral("保存先のフォルダーを選びます"));
    auto *keepLabel = new QLabel(QStringLiteral("残す数(&K)"), this);
    m_keep = new QSpinBox(this);
    m_keep->setObjectName("Keep");
    m_keep->setRange(1, kMaxKeptBackups);
    m_keep->setAccessibleDescription(QStringLiteral("保存先に残すこの日記のバックアップの数"));
    keepLabel->setBuddy(m_keep);
    m_daily = new QCheckBox(QStringLiteral("起動時に毎日バックアップする"), this);
    m_daily->setObjectName("Daily");

    m_row = new LongWorkRow(
        this, {QStringLiteral("バックアップする(&B)"), "BackUp", QStringLiteral("バックアップ"), "LastBackup"});
    setEscapeButton(m_row->stopButton());

    auto *grid = new QGridLayout;
    grid->addWidget(destinationLabel, 0, 0);
    grid->addWidget(m_destination, 0, 1);
    grid->addWidget(browse, 0, 2);
    grid->addWidget(keepLabel, 1, 0);
    auto *keepRow = new QHBoxLayout;
    keepRow->addWidget(m_keep);
    keepRow->addStretch();
    grid->addLayout(keepRow, 1, 1, 1, 2);
    grid->addWidget(m_daily, 2, 0, 1, 3);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(m_row->makeButtonRow());
    // What a backup left out may run to many lines: they scroll.
    auto *lastArea = new QScrollArea(this);
    lastArea->setObjectName("LastBackupArea");
    lastArea->setWidgetResizable(true);
    lastArea->setFrameShape(QFrame::NoFrame);
    lastArea->setFocusPolicy(Qt::NoFocus); // the text itself takes the focus
    lastArea->setWidget(m_row->summary());
    layout->addWidget(lastArea, 1);

    releaseButtonShortcuts();
    setFocusProxy(m_destination);
    reload();
    connect(browse, &QPushButton::clicked, this, &BackupWindow::browse);
    connect(m_row->action(), &QPushButton::clicked, this, &BackupWindow::backUp);
    connect(m_row->stopButton(), &QPushButton::clicked, this, &BackupWindow::stop);
    connect(m_destination, &QLineEdit::textChanged, this, &BackupWindow::updateControls);
    connect(m_destination, &QLineEdit::editingFinished, this, &BackupWindow::saveSettings);
    connect(m_keep, &QSpinBox::valueChanged, this, &BackupWindow::saveSettings);
    connect(m_daily, &QCheckBox::toggled, this, &BackupWindow::saveSettings);
    m_row->follow(m_work);
    connect(&m_work, &QFutureWatcher<BackupSummary>::finished, this, &BackupWindow::endBackup);
}

BackupWindow::~BackupWindow()
{
    // A running backup ends at its next step and leaves no archive; so does
    // the daily backup the window shows.
    stop();
}

bool BackupWindow::isBackingUp() const { return m_stop != nullptr || (m_dailyRun && m_dailyRun->isRunning()); }

void BackupWindow::reload()
{
    m_settings = loadBackupSettings(m_folder);
    const QSignalBlocker a(m_destination), b(m_keep), c(m_daily);
    m_destination->setText(m_settings.destination);
    m_keep->setValue(m_settings.keep);
    m_daily->setChecked(m_settings.daily);
    showLast();
    updateControls();
}

void BackupWindow::showLast() { m_row->tell(lastBackupText(m_settings)); }

void BackupWindow::tellDailyBackup(const QString &text) { m_row->tell(text); }

void BackupWindow::followDailyBackup(DailyBackup *daily)
{
    if (!daily || !daily->isRunning() || isBackingUp())
        return;
    m_dailyRun = daily;
    connect(daily, &DailyBackup::progressChanged, this, [this](int value) { m_row->setProgress(value); });
    connect(daily, &DailyBackup::ended, this, &BackupWindow::endDailyBackup);
    m_row->start(QStringLiteral("起動時の毎日のバックアップ中…"));
    updateControls();
}

void BackupWindow::endDailyBackup(const QString &text, bool made)
{
    if (m_dailyRun)
        disconnect(m_dailyRun, nullptr, this, nullptr);
    m_dailyRun = nullptr;
    reload();
    m_row->setProgress(made ? kProgressSteps : 0);
    m_row->tell(text);
}

void BackupWindow::setDestination(const QString &folder)
{
    m_destination->setText(folder);
    saveSettings();
}

void BackupWindow::browse()
{
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("バックアップの保存先"), m_destination->text());
    if (!folder.isEmpty())
        setDestination(folder);
}

void BackupWindow::saveSettings()
{
    m_settings = loadBackupSettings(m_folder); // the last backup as a daily one may have left it
    m_settings.destination = m_destination->text().trimmed();
    m_settings.keep = m_keep->value();
    m_settings.daily = m_daily->isChecked();
    saveBackupSettings(m_folder, m_settings);
    updateControls();
}

void BackupWindow::updateControls()
{
    m_row->setRunning(isBackingUp(), !m_destination->text().trimmed().isEmpty());
    m_destination->setReadOnly(isBackingUp());
}

void BackupWindow::backUp()
{
    if (isBackingUp() || m_destination->text().trimmed().isEmpty())
        return;
    saveSettings();
    m_row->start(QStringLiteral("バックアップ中…"));
    m_stop = startBackup(m_work, m_folder, m_settings);
    updateControls();
}

void BackupWindow::stop()
{
    if (m_stop)
        *m_stop = true;
    if (m_dailyRun)
        m_dailyRun->stop();
}

void BackupWindow::endBackup()
{
    const BackupSummary summary = m_work.result();
    m_stop.reset();
    updateControls();
    const QString last = lastBackupText(m_settings);
    if (!m_row->showEnd({summary.stopped, summary.result,
                         QStringLiteral("中止しました。バックアップのファイルは残していません。\n") + last,
                         QStringLiteral("バックアップできませんでした。\n") + last}))
        return;
    recordBackup(m_folder, summary);
    m_settings = loadBackupSettings(m_folder);
    m_row->tell(backupSummaryText(summary));
}

namespace {

QString dailyEndText(const BackupSummary &summary)
{
    if (summary.stopped)
        return QStringLiteral("起動時の毎日のバックアップは中止しました。バックアップのファイルは残していません。");
    if (!summary.result.ok())
        return QStringLiteral("起動時の毎日のバックアップができませんでした。\n\n")
            + writeOutFailureText(summary.result, QStringLiteral("バックアップ"));
    return QStringLiteral("起動時の毎日のバックアップ: ") + backupSummaryText(summary);
}

} // namespace

DailyBackup::DailyBackup(const DataFolder &folder, QObject *parent) : QObject(parent), m_folder(folder)
{
    connect(&m_work, &QFutureWatcher<BackupSummary>::finished, this, &DailyBackup::end);
    connect(&m_work, &QFutureWatcher<BackupSummary>::progressValueChanged, this, &DailyBackup::progressChanged);
}

DailyBackup::~DailyBackup()
{
    // The program closing: the backup ends within moments, before the
    // program does (it waits for its thread), and leaves nothing behind.
    stop();
}

void DailyBackup::stop()
{
    if (m_stop)
        *m_stop = true;
}

bool DailyBackup::startIfDue(const QDate &today)
{
    BackupSettings settings = loadBackupSettings(m_folder);
    if (isRunning() || !dailyBackupDue(settings, today))
        return false;
    // Tried once a day: a failure is told once, not at every start.
    settings.lastDaily = today;
    saveBackupSettings(m_folder, settings);
    m_stop = startBackup(m_work, m_folder, settings);
    return true;
}

void DailyBackup::end()
{
    const BackupSummary summary = m_work.result();
    m_stop.reset();
    const QString text = dailyEndText(summary);
    if (summary.result.ok())
        recordBackup(m_folder, summary);
    emit ended(text, summary.result.ok());
    if (summary.stopped)
        return; // stopped by the user or by the program closing: nothing to tell
    if (!summary.result.ok()) {
        emit failed(text);
        return;
    }
    // What was left out is told once, not at every start.
    BackupSettings settings = loadBackupSettings(m_folder);
    const QString digest = leftOutDigest(summary);
    if (digest != settings.toldLeftOut) {
        settings.toldLeftOut = digest;
        saveBackupSettings(m_folder, settings);
        if (!digest.isEmpty())
            emit leftOutFiles(text);
    }
    emit succeeded(text);
}

} // namespace quilmo
