// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/DraftBar.h"

#include "windows/DraftKeeper.h"
#include "windows/Messages.h"
#include "windows/ValueLabel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace quilmo {
namespace {

// Shows the state of a window's drafts and lets the user put one back or remove it, while the
// keeper does the work and owns the list. The keeper's three signals lead to refresh(), which
// rebuilds the button and the label from the keeper's present state. restore() and discard() get
// their draft from choose() and hand it to the keeper. Damaged drafts are left out of the choice
// and told in the label instead. The pointers made here lead into the list that was passed in, so
// they hold only while that list is unchanged.
QList<const DraftSummary *> readable(const QList<DraftSummary> &offers)
{
    QList<const DraftSummary *> drafts;
    for (const DraftSummary &draft : offers) {
        if (!draft.damaged())
            drafts << &draft;
    }
    return drafts;
}

} // namespace

DraftBar::DraftBar(DraftKeeper *keeper, QWidget *parent) : QWidget(parent), m_keeper(keeper)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    bDraft = new QToolButton(this);
    bDraft->setObjectName("bDraft");
    bDraft->setText(QStringLiteral("下書きを戻す(&R)"));
    bDraft->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A click on the button itself restores; the arrow beside it opens the menu, so a plain click
    // cannot discard.
    bDraft->setPopupMode(QToolButton::MenuButtonPopup);
    bDraft->setAccessibleName(QStringLiteral("下書きを戻す"));
    bDraft->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto *menu = new QMenu(bDraft);
    menu->setObjectName("DraftMenu");
    mDiscardDraft = menu->addAction(QStringLiteral("下書きを捨てる(&D)"), this, &DraftBar::discard);
    mDiscardDraft->setObjectName("mDiscardDraft");
    bDraft->setMenu(menu);
    connect(bDraft, &QToolButton::clicked, this, &DraftBar::restore);
    DraftState = new QLabel(this);
    DraftState->setObjectName("DraftState");
    setValueLabel(DraftState, QStringLiteral("保存の状態"));
    // The word is cut rather than pushing the window's buttons aside.
    DraftState->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(bDraft);
    layout->addWidget(DraftState, 1);
    setFocusProxy(bDraft);

    connect(m_keeper, &DraftKeeper::offersChanged, this, &DraftBar::refresh);
    connect(m_keeper, &DraftKeeper::unsavedChanged, this, &DraftBar::refresh);
    connect(m_keeper, &DraftKeeper::keptChanged, this, &DraftBar::refresh);
    // The signals tell of changes only, so the state at this moment has to be fetched once here.
    refresh();
}

// The note on the file comes from comparing the day's file as it is now with the one the draft
// rests on, so the same draft can be described differently later.
QString DraftBar::describe(const DraftSummary &draft) const
{
    QString text = QStringLiteral("%1 の下書き: %2").arg(draftTime(draft.written), draftBeginning(draft));
    if (m_keeper->fileChangedSince(draft))
        text += QStringLiteral("（この下書きの後に、この日のファイルが変更されています。戻して保存するときに、"
                               "上書きしてよいか確かめます）");
    return text;
}

void DraftBar::refresh()
{
    const QList<DraftSummary> &offers = m_keeper->offers();
    const QList<const DraftSummary *> drafts = readable(offers);
    // With damaged drafts alone the button stays hidden, since there is nothing to put back.
    bDraft->setVisible(!drafts.isEmpty());
    QString told;
    if (drafts.size() == 1) {
        told = describe(*drafts.first());
    } else if (!drafts.isEmpty()) {
        QStringList lines{
            QStringLiteral("この日の下書きが%1件あります。押すと、戻す下書きを選べます。").arg(drafts.size())};
        for (const DraftSummary *draft : drafts)
            lines << describe(*draft);
        told = lines.join(u'\n');
    }
    bDraft->setToolTip(told);
    bDraft->setAccessibleDescription(told);

    // The short words go into the label, the reasons into its tooltip and description. An unsaved
    // window with two damaged drafts shows two words, as the word for damage is added once, but
    // gets a line of reasons for each draft.
    QStringList words;
    QStringList why;
    if (m_keeper->unsaved())
        words << QStringLiteral("未保存");
    if (!m_keeper->notKept().ok()) {
        words << QStringLiteral("下書きを残せません");
        why << draftsNotKeptText(m_keeper->notKept());
    }
    for (const DraftSummary &draft : offers) {
        if (!draft.damaged())
            continue;
        if (!words.contains(QStringLiteral("読めない下書きあり")))
            words << QStringLiteral("読めない下書きあり");
        why << damagedDraftText(draft);
    }
    const QString state = words.join(u'\u3000');
    if (DraftState->text() != state)
        DraftState->setText(state);
    DraftState->setToolTip(why.join(u'\n'));
    DraftState->setAccessibleDescription(why.isEmpty() ? QStringLiteral("保存の状態")
                                                       : QStringLiteral("保存の状態\n") + why.join(u'\n'));
}

// No readable draft gives null, and a single one is returned without a dialog. Null also stands
// for a cancelled dialog, so the callers simply do nothing on it.
const DraftSummary *DraftBar::choose(const QString &title, const QString &label)
{
    const QList<const DraftSummary *> drafts = readable(m_keeper->offers());
    if (drafts.size() <= 1)
        return drafts.value(0);
    QStringList items;
    for (const DraftSummary *draft : drafts) {
        QString item = draftTime(draft->written) + u'\u3000' + draftFirstLine(*draft);
        if (m_keeper->fileChangedSince(*draft))
            item += QStringLiteral("（この後ファイルが変更されています）");
        items << item;
    }
    QInputDialog dialog(window());
    dialog.setObjectName("chooseDraft");
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setComboBoxItems(items);
    dialog.setOption(QInputDialog::UseListViewForComboBoxItems);
    dialog.setTextValue(items.first());
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("キャンセル"));
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    const qsizetype index = items.indexOf(dialog.textValue());
    // The offers may have changed while the dialog was open.
    const QList<const DraftSummary *> now = readable(m_keeper->offers());
    if (index < 0 || index >= drafts.size())
        return nullptr;
    const QString fileName = drafts[index]->fileName;
    // The choice is looked up by file name in the present offers; a draft taken or removed in the
    // meantime is not found and gives null.
    for (const DraftSummary *draft : now) {
        if (draft->fileName == fileName)
            return draft;
    }
    return nullptr;
}

void DraftBar::restore()
{
    const DraftSummary *chosen = choose(QStringLiteral("下書きを戻す"), QStringLiteral("戻す下書き（新しい順）:"));
    if (!chosen)
        return;
    // A copy, because the keeper's restore() removes the entry from the list that chosen points
    // into, and compares file names with this draft while doing so.
    const DraftSummary draft = *chosen;
    DraftDamage damage = DraftDamage::None;
    if (!m_keeper->restore(draft, &damage)) {
        // The entry was listed as readable, so the damage met by this read is put into a copy for
        // the message.
        DraftSummary unread = draft;
        unread.damage = damage;
        showDraftNotRestored(window(), unread);
        return;
    }
    emit restored();
}

void DraftBar::discard()
{
    const DraftSummary *chosen = choose(QStringLiteral("下書きを捨てる"), QStringLiteral("捨てる下書き（新しい順）:"));
    if (!chosen)
        return;
    // Copied as in restore(): the keeper's discard() also drops the entry from its list.
    const DraftSummary draft = *chosen;
    if (askToDiscardDraft(window(), draft))
        m_keeper->discard(draft);
}

} // namespace quilmo
