// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/DraftsWindow.h"

#include "windows/Messages.h"
#include "windows/ValueLabel.h"

#include "platform/Twips.h"

#include "store/calendar/DateKey.h"
#include "store/diary/Drafts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quilmo {

// Lists the drafts of a data folder and reports the one the user wants opened; opening it is left
// to whoever receives draftChosen. refresh() reads the store into m_drafts and builds one row for
// each draft, with the draft's file name kept in the row's user data. openCurrent() uses that name
// to find the draft in m_drafts again, so rows and list have to be rebuilt together. The store's
// change signal is queued, so a refresh runs from this window's event loop and not inside the
// store's own call.
DraftsWindow::DraftsWindow(const DataFolder &folder, QWidget *parent)
    : ChildWindow(twipsSize(kDesignTwips.width(), kDesignTwips.height()), Frame::Sizable, parent),
      m_store(DraftStore::of(folder))
{
    setObjectName("DraftsWindow");
    setWindowTitle(QStringLiteral("保存していない下書き"));

    Label1 = new QLabel(QStringLiteral("保存していない下書き(&L):"), this);
    Label1->setObjectName("Label1");
    DraftList = new QTreeWidget(this);
    DraftList->setObjectName("DraftList");
    DraftList->setAccessibleName(QStringLiteral("保存していない下書きの一覧"));
    DraftList->setRootIsDecorated(false);
    DraftList->setAllColumnsShowFocus(true);
    DraftList->setUniformRowHeights(true);
    DraftList->setHeaderLabels(
        {QStringLiteral("日付"), QStringLiteral("種類"), QStringLiteral("書いた時刻"), QStringLiteral("最初の行")});
    DraftList->header()->setStretchLastSection(true);
    Label1->setBuddy(DraftList);
    Summary = new QLabel(this);
    Summary->setObjectName("Summary");
    Summary->setWordWrap(true);
    setValueLabel(Summary, QStringLiteral("下書きの数と置き場所"));
    bOpen = new QPushButton(QStringLiteral("開く(&O)"), this);
    bOpen->setObjectName("bOpen");
    bOpen->setAutoDefault(false);
    bClose = new QPushButton(QStringLiteral("閉じる"), this);
    bClose->setObjectName("bClose");
    bClose->setAutoDefault(false);
    setEscapeButton(bClose);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(DraftList, 1);
    layout->addWidget(Summary);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bOpen);
    buttons->addWidget(bClose);
    layout->addLayout(buttons);
    setTabOrder(DraftList, bOpen);
    setTabOrder(bOpen, bClose);
    setFocusProxy(DraftList);
    releaseButtonShortcuts();

    connect(DraftList, &QTreeWidget::itemActivated, this, &DraftsWindow::openCurrent);
    connect(bOpen, &QPushButton::clicked, this, &DraftsWindow::openCurrent);
    connect(bClose, &QPushButton::clicked, this, [this] { closeFrame(); });
    connect(m_store.get(), &DraftStore::changed, this, &DraftsWindow::refresh, Qt::QueuedConnection);
    refresh();
}

void DraftsWindow::refresh()
{
    // Taken before clear(), which deletes the rows; the file name is what lets the same draft be
    // selected again among the new ones.
    const QString current =
        DraftList->currentItem() ? DraftList->currentItem()->data(0, Qt::UserRole).toString() : QString();
    m_drafts = m_store->list();
    DraftList->clear();
    QTreeWidgetItem *select = nullptr;
    for (const DraftSummary &draft : std::as_const(m_drafts)) {
        const Day &day = draft.name.day;
        QString state = draftFirstLine(draft);
        // A claimed draft belongs to an open window, its own or one that put it back, so it is
        // marked but still listed.
        if (m_store->isClaimed(draft.name.owner))
            state = QStringLiteral("（開いているウィンドウ）") + state;
        auto *item = new QTreeWidgetItem(
            DraftList,
            {dateCaption(day.year, day.month, day.day),
             draft.name.kind == DraftKind::Journal ? QStringLiteral("日記") : QStringLiteral("健康状態"),
             draftTime(draft.written), state});
        item->setData(0, Qt::UserRole, draft.fileName);
        if (draft.damaged()) {
            const QString why = damagedDraftText(draft);
            // Tooltips belong to single cells, so the reason is set on each column to show
            // wherever the mouse rests on the row.
            for (int column = 0; column < item->columnCount(); ++column)
                item->setToolTip(column, why);
        }
        if (draft.fileName == current)
            select = item;
    }
    // The last column is left out because the header stretches it over the remaining width: of the
    // four columns, 0 to 2 are fitted to their contents.
    for (int column = 0; column < DraftList->columnCount() - 1; ++column)
        DraftList->resizeColumnToContents(column);
    // When the draft selected before is gone, or nothing was selected yet, the first row takes its
    // place, so a list with rows has a current one for Enter and the button.
    if (!select && DraftList->topLevelItemCount() > 0)
        select = DraftList->topLevelItem(0);
    if (select)
        DraftList->setCurrentItem(select);
    bOpen->setEnabled(select != nullptr);
    const QString where = QStringLiteral("置き場所: %1").arg(m_store->path());
    Summary->setText(m_drafts.isEmpty() ? QStringLiteral("保存していない下書きはありません。") + where
                                        : QStringLiteral("下書きが%1件あります。").arg(m_drafts.size()) + where);
}

// Serves both the button and the activation of a row. It acts on the current row and does nothing
// without one.
void DraftsWindow::openCurrent()
{
    const QTreeWidgetItem *item = DraftList->currentItem();
    if (!item)
        return;
    const QString fileName = item->data(0, Qt::UserRole).toString();
    for (const DraftSummary &draft : std::as_const(m_drafts)) {
        if (draft.fileName == fileName) {
            emit draftChosen(draft);
            // Leaves at once after the signal, so the loop does not go on over a list that a
            // receiver may have refreshed.
            return;
        }
    }
}

} // namespace quilmo
