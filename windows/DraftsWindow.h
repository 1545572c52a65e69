// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window 「保存していない下書き」: every draft of the data folder, newest
// first, with its day, kind, the time it was written and its first line;
// drafts that cannot be read are named by their files. 開く (Enter, a double
// click) opens the draft's day in its journal or health window, which offers
// the draft back, or brings the open window that holds it to the front.
#include "windows/ChildWindow.h"

#include "store/diary/DataFolder.h"
#include "store/diary/DraftFile.h"

#include <memory>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quilmo {

class DraftStore;

class DraftsWindow : public ChildWindow {
    Q_OBJECT
public:
    // The designed client size, in twips.
    static constexpr QSize kDesignTwips{7800, 3900};

    explicit DraftsWindow(const DataFolder &folder, QWidget *parent = nullptr);

    // Reads the drafts folder again.
    void refresh();
    // The drafts as listed, in their rows' order.
    const QList<DraftSummary> &drafts() const { return m_drafts; }

signals:
    // A draft was chosen to be opened.
    void draftChosen(const DraftSummary &draft);

private:
    void openCurrent();

    QLabel *Label1;
    QTreeWidget *DraftList;
    QLabel *Summary;
    QPushButton *bOpen;
    QPushButton *bClose;
    std::shared_ptr<DraftStore> m_store;
    QList<DraftSummary> m_drafts;
};

} // namespace quilmo
