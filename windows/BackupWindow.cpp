// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/BackupWindow.h"

#include "windows/LongWorkRow.h"
#include "windows/Messages.h"

#include "platform/Keyring.h"
#include "platform/Twips.h"
#include "windows/ValueLabel.h"

#include "store/diary/UserSettings.h"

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

#include <cerrno>

namespace quilmo {
namespace {

StopFlag startBackup(QFutureWatcher<BackupSummary> &watcher, const DataFolder &folder, const BackupSettings &settings,
                     const QByteArray &password)
{
    return startLongWork(
        watcher,
        [folder, destination = settings.destination, keep = settings.keep, password](const std::atomic<bool> &stop,
                                                                                     const WorkProgress &progress) {
            return makeBackup(
                folder, destination, keep, stop,
                [&progress](double share) { progress(qint64(share * kProgressSteps), kProgressSteps); },
                QDateTime::currentDateTime(), password);
        });
}

// The kinds of character a password mixes: lower and upper case, digits,
// other ASCII, and everything beyond (kana, kanji).
int characterKinds(const QString &password)
{
    bool lower = false, upper = false, digit = false, symbol = false, wide = false;
    for (const QChar c : password) {
        const char16_t u = c.unicode();
        lower = lower || (u >= 'a' && u <= 'z');
        upper = upper || (u >= 'A' && u <= 'Z');
        digit = digit || (u >= '0' && u <= '9');
        symbol = symbol || (u > ' ' && u < 0x7F && !c.isLetterOrNumber());
        wide = wide || u >= 0x80;
    }
    return int(lower) + int(upper) + int(digit) + int(symbol) + int(wide);
}

} // namespace

QString passwordStrengthText(const QString &password)
{
    if (password.isEmpty())
        return {};
    const qsizetype length = password.size();
    const bool oneCharacter = password.count(password.at(0)) == length;
    int score = int(length >= 8) + int(length >= 12) + int(length >= 16) + std::max(0, characterKinds(password) - 1);
    if (oneCharacter)
        score = 0;
    if (score <= 1)
        return QStringLiteral("強さ: 弱い（12 文字以上にして、文字の種類を混ぜてください）");
    if (score <= 3)
        return QStringLiteral("強さ: ふつう（長くするほど強くなります）");
    return QStringLiteral("強さ: 強い");
}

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
    // The placeholder is shown whole: the box is never narrower than it, in
    // whatever font and scale the desktop gives.
    m_destination->setMinimumWidth(m_destination->fontMetrics().horizontalAdvance(m_destination->placeholderText())
                                   + 24);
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
    addLockControls(grid);
    m_row = new LongWorkRow(
        this, {QStringLiteral("バックアップする(&B)"), "BackUp", QStringLiteral("バックアップ"), "LastBackup"});
    setEscapeButton(m_row->stopButton());

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_passwordState);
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
    connectControls();
}

void BackupWindow::addLockControls(QGridLayout *grid)
{
    m_encrypt = new QCheckBox(QStringLiteral("暗号化する(&L)"), this);
    m_encrypt->setObjectName("Encrypt");
    m_encrypt->setAccessibleDescription(
        QStringLiteral("バックアップのファイルの中身をパスワードで暗号化します（AES-256）"));
    auto *passwordLabel = new QLabel(QStringLiteral("パスワード(&P)"), this);
    m_password = new QLineEdit(this);
    m_password->setObjectName("Password");
    m_password->setEchoMode(QLineEdit::Password);
    passwordLabel->setBuddy(m_password);
    auto *againLabel = new QLabel(QStringLiteral("もう一度(&A)"), this);
    m_again = new QLineEdit(this);
    m_again->setObjectName("PasswordAgain");
    m_again->setEchoMode(QLineEdit::Password);
    againLabel->setBuddy(m_again);
    m_strength = new QLabel(this);
    m_strength->setObjectName("PasswordStrength");
    setValueLabel(m_strength, QStringLiteral("パスワードの強さ"));
    m_passwordState = new QLabel(this);
    m_passwordState->setObjectName("PasswordKept");
    m_passwordState->setWordWrap(true);
    setValueLabel(m_passwordState, QStringLiteral("パスワードの保管場所"));

    grid->addWidget(m_encrypt, 3, 0, 1, 3);
    grid->addWidget(passwordLabel, 4, 0);
    grid->addWidget(m_password, 4, 1, 1, 2);
    grid->addWidget(againLabel, 5, 0);
    grid->addWidget(m_again, 5, 1, 1, 2);
    grid->addWidget(m_strength, 6, 1, 1, 2);
}

void BackupWindow::connectControls()
{
    connect(m_row->action(), &QPushButton::clicked, this, &BackupWindow::backUp);
    connect(m_row->stopButton(), &QPushButton::clicked, this, &BackupWindow::stop);
    connect(m_destination, &QLineEdit::textChanged, this, &BackupWindow::updateControls);
    connect(m_destination, &QLineEdit::editingFinished, this, &BackupWindow::saveSettings);
    connect(m_keep, &QSpinBox::valueChanged, this, &BackupWindow::saveSettings);
    connect(m_daily, &QCheckBox::toggled, this, &BackupWindow::saveSettings);
    connect(m_encrypt, &QCheckBox::toggled, this, [this] {
        saveSettings();
        askKeyring();
    });
    for (QLineEdit *box : {m_password, m_again})
        connect(box, &QLineEdit::textChanged, this, [this] {
            showPasswordState();
            updateControls();
        });
    m_row->follow(m_work);
    connect(&m_work, &QFutureWatcher<BackupSummary>::finished, this, &BackupWindow::endBackup);
}

BackupWindow::~BackupWindow()
{
    // A running backup ends at its next step and leaves no archive; so does
    // the daily backup the window shows.
    stop();
    m_keptPassword.fill('\0');
    // The destination box loses its focus only as the widgets are taken
    // apart, after this window is gone: what was typed is kept now, and the
    // box no longer calls back into the window.
    if (m_destination->text().trimmed() != m_settings.destination)
        saveSettings();
    m_destination->disconnect(this);
}

void BackupWindow::askKeyring()
{
    // Asked only when a locked backup is wanted: the keyring may ask the
    // user to unlock it.
    if (!m_encrypt->isChecked() || m_kept == Kept::Asking || m_kept == Kept::Kept)
        return showPasswordState();
    m_kept = Kept::Asking;
    showPasswordState();
    updateControls();
    readKeyringSecret(folderKey(m_folder), this, [this](const KeyringAnswer &answer) {
        m_keptPassword = answer.secret;
        m_keyringWhy = answer.why;
        m_kept = answer.status == KeyringAnswer::Status::Done && !answer.secret.isEmpty() ? Kept::Kept
            : answer.status == KeyringAnswer::Status::Unavailable                         ? Kept::NoKeyring
                                                                                          : Kept::NotKept;
        showPasswordState();
        updateControls();
    });
}

QByteArray BackupWindow::lockPassword() const
{
    if (!m_password->text().isEmpty() || !m_again->text().isEmpty())
        return m_password->text() == m_again->text() ? m_password->text().toUtf8() : QByteArray();
    return m_kept == Kept::Kept ? m_keptPassword : QByteArray();
}

void BackupWindow::showPasswordState()
{
    const bool on = m_encrypt->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{m_password, m_again, m_strength})
        w->setEnabled(on);
    const QString typed = m_password->text();
    if (!typed.isEmpty() && !m_again->text().isEmpty() && typed != m_again->text())
        m_strength->setText(QStringLiteral("2 つのパスワードが一致しません。"));
    else
        m_strength->setText(passwordStrengthText(typed));
    QString state;
    switch (m_kept) {
    case Kept::Asking:
        state = QStringLiteral("キーリングにパスワードを問い合わせています…");
        break;
    case Kept::Kept:
        state = typed.isEmpty() ? QStringLiteral("パスワードはデスクトップのキーリングに保存してあります。"
                                                 "変えるときは新しいパスワードを 2 回入力してください。")
                                : QStringLiteral("次のバックアップで、このパスワードをキーリングに保存し直します。");
        break;
    case Kept::NotKept:
        state = QStringLiteral("パスワードを 2 回入力してください。デスクトップのキーリングに保存し、"
                               "設定ファイルには書きません。");
        break;
    case Kept::NoKeyring:
        state = QStringLiteral("キーリングを使えません（%1）。パスワードはバックアップのたびに入力してください。"
                               "起動時の毎日のバックアップは、パスワードがないため作りません。")
                    .arg(m_keyringWhy);
        break;
    }
    m_passwordState->setText(on ? state : QStringLiteral("暗号化しないバックアップは、見つけた人が誰でも読めます。"));
}

bool BackupWindow::isBackingUp() const { return m_stop != nullptr || (m_dailyRun && m_dailyRun->isRunning()); }

void BackupWindow::reload()
{
    m_settings = loadBackupSettings(m_folder);
    const QSignalBlocker a(m_destination), b(m_keep), c(m_daily);
    m_destination->setText(m_settings.destination);
    m_keep->setValue(m_settings.keep);
    m_daily->setChecked(m_settings.daily);
    m_encrypt->setChecked(m_settings.encrypt);
    askKeyring();
    showPasswordState();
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
    // Setting the text in code does not emit editingFinished, so the new folder has to be saved
    // here.
    saveSettings();
}

void BackupWindow::browse()
{
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("バックアップの保存先"), m_destination->text());
    // A cancelled dialog returns an empty string, which keeps the present destination.
    if (!folder.isEmpty())
        setDestination(folder);
}

void BackupWindow::saveSettings()
{
    m_settings = loadBackupSettings(m_folder); // the last backup as a daily one may have left it
    m_settings.destination = m_destination->text().trimmed();
    m_settings.keep = m_keep->value();
    m_settings.daily = m_daily->isChecked();
    m_settings.encrypt = m_encrypt->isChecked();
    saveBackupSettings(m_folder, m_settings);
    updateControls();
}

void BackupWindow::updateControls()
{
    const bool locked = !m_encrypt->isChecked() || !lockPassword().isEmpty();
    m_row->setRunning(isBackingUp(), !m_destination->text().trimmed().isEmpty() && locked);
    m_destination->setReadOnly(isBackingUp());
}

void BackupWindow::backUp()
{
    if (isBackingUp() || m_destination->text().trimmed().isEmpty())
        return;
    const QByteArray password = m_encrypt->isChecked() ? lockPassword() : QByteArray();
    if (m_encrypt->isChecked() && password.isEmpty())
        return; // never a plain archive in place of a locked one
    saveSettings();
    // A password typed anew is kept in the keyring, where there is one.
    if (!m_password->text().isEmpty() && m_kept != Kept::NoKeyring) {
        storeKeyringSecret(folderKey(m_folder), password, this, [this, password](const KeyringAnswer &answer) {
            if (answer.status == KeyringAnswer::Status::Done) {
                m_kept = Kept::Kept;
                m_keptPassword = password;
                m_password->clear();
                m_again->clear();
            } else {
                m_kept = Kept::NoKeyring;
                m_keyringWhy = answer.why;
            }
            showPasswordState();
            updateControls();
        });
    }
    m_row->start(QStringLiteral("バックアップ中…"));
    m_stop = startBackup(m_work, m_folder, m_settings, password);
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

BackupSummary stoppedSummary()
{
    BackupSummary summary;
    summary.stopped = true;
    summary.result = systemFailure(QString(), ECANCELED);
    return summary;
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
    m_stopped = m_asking;
}

bool DailyBackup::startIfDue(const QDate &today)
{
    BackupSettings settings = loadBackupSettings(m_folder);
    if (isRunning() || !dailyBackupDue(settings, today))
        return false;
    // Tried once a day: a failure is told once, not at every start.
    settings.lastDaily = today;
    saveBackupSettings(m_folder, settings);
    if (!settings.encrypt) {
        start(settings, {});
        return true;
    }
    // Locked: with the keyring's password, or not at all.
    m_asking = true;
    m_stopped = false;
    readKeyringSecret(folderKey(m_folder), this, [this, settings](const KeyringAnswer &answer) {
        m_asking = false;
        if (m_stopped)
            emit ended(dailyEndText(stoppedSummary()), false);
        else if (answer.status == KeyringAnswer::Status::Done && !answer.secret.isEmpty())
            start(settings, answer.secret);
        else
            endWithoutPassword(answer.status == KeyringAnswer::Status::NotFound
                                   ? QStringLiteral("この日記のパスワードがキーリングにありません")
                                   : QStringLiteral("キーリングを使えません: %1").arg(answer.why));
    });
    return true;
}

void DailyBackup::start(const BackupSettings &settings, const QByteArray &password)
{
    m_stop = startBackup(m_work, m_folder, settings, password);
}

void DailyBackup::endWithoutPassword(const QString &why)
{
    const QString text =
        QStringLiteral("起動時の毎日のバックアップは、暗号化するパスワードがないため作りませんでした（%1）。"
                       "暗号化しないバックアップを代わりに作ることはしません。\n"
                       "「バックアップ」のウィンドウでパスワードを入力してバックアップしてください。"
                       "キーリングが使えるときは、そこでパスワードを保存すると、次からは毎日のバックアップが"
                       "ひとりでに作られます。")
            .arg(why);
    emit ended(text, false);
    // Told once: not again at every start until a locked backup is made.
    BackupSettings settings = loadBackupSettings(m_folder);
    if (settings.toldNoPassword)
        return;
    settings.toldNoPassword = true;
    saveBackupSettings(m_folder, settings);
    emit failed(text);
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
