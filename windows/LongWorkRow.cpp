// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/LongWorkRow.h"

#include "windows/LongWork.h"
#include "windows/Messages.h"
#include "windows/ValueLabel.h"

#include <QFutureWatcherBase>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace quilmo {

// Builds a start button, a stop button, a progress bar and a summary label as children of the
// window, then moves them between idle, running and ended. A window calls start as it launches
// work, ties the bar to its watcher with follow, and hands the outcome to showEnd. No method here
// calls setRunning, so the window has to switch the buttons itself at both ends of the work. The
// name in names.work serves both the accessible texts and the failure box.
LongWorkRow::LongWorkRow(QWidget *window, const LongWorkNames &names)
    : QObject(window), m_window(window), m_work(names.work)
{
    m_action = new QPushButton(names.action, window);
    m_action->setObjectName(QLatin1String(names.actionName));
    m_action->setDefault(true);
    m_stop = new QPushButton(QStringLiteral("中止"), window);
    m_stop->setObjectName("Stop");
    m_stop->setAccessibleDescription(m_work + QStringLiteral("を途中でやめます（Esc）"));
    m_progress = new QProgressBar(window);
    m_progress->setObjectName("Progress");
    m_progress->setAccessibleName(m_work + QStringLiteral("の進み具合"));
    m_progress->setRange(0, kProgressSteps);
    m_progress->setValue(0);

    m_summary = new QLabel(window);
    m_summary->setObjectName(QLatin1String(names.summaryName));
    setValueLabel(m_summary, m_work + QStringLiteral("の結果"));
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_summary->setAlignment(Qt::AlignTop | Qt::AlignLeft);
}

QHBoxLayout *LongWorkRow::makeButtonRow() const
{
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_action);
    buttons->addWidget(m_stop);
    buttons->addWidget(m_progress, 1);
    return buttons;
}

void LongWorkRow::follow(const QFutureWatcherBase &watcher)
{
    // The bar takes the watcher's values unscaled, which works because startLongWork reports in
    // the same 0 to kProgressSteps range that the constructor gave the bar.
    connect(&watcher, &QFutureWatcherBase::progressValueChanged, m_progress, &QProgressBar::setValue);
}

void LongWorkRow::setRunning(bool running, bool mayStart)
{
    m_action->setEnabled(!running && mayStart);
    m_stop->setEnabled(running);
}

void LongWorkRow::start(const QString &text)
{
    m_summary->setText(text);
    m_progress->setValue(0);
}

void LongWorkRow::setProgress(int value) { m_progress->setValue(value); }

void LongWorkRow::tell(const QString &text) { m_summary->setText(text); }

void LongWorkRow::tellFailure(const QString &text, const Result &result)
{
    // The summary changes first, because the box then waits for an answer and the window behind it
    // should already show the failure.
    m_summary->setText(text);
    showWriteOutFailure(m_window, result, m_work);
}

bool LongWorkRow::showEnd(const WorkEnding &ending)
{
    // A stop is tested before the result, so whatever result stopped work leaves behind is not
    // told as a failure.
    if (ending.stopped) {
        m_progress->setValue(0);
        m_summary->setText(ending.stoppedText);
        return false;
    }
    if (!ending.result.ok()) {
        m_progress->setValue(0);
        tellFailure(ending.failedText, ending.result);
        return false;
    }
    // The last value reported may be below the end, for example 990 of 1000, so finished work
    // fills the bar here.
    m_progress->setValue(kProgressSteps);
    return true;
}

} // namespace quilmo
