// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A journal window: the journal text of one day for editing, saving and
// printing. Its caption, the date key, "-" and the title, is fixed when it
// opens and is its only record of the day and the title.
#include "windows/ChildWindow.h"

#include "store/diary/DataFolder.h"
#include "store/diary/StoredFile.h"

#include <array>

class QAction;
class QPlainTextEdit;
class QPushButton;

namespace quilmo {

class DraftBar;
class DraftKeeper;

class fDocument : public ChildWindow {
    Q_OBJECT
public:
    // The designed client size, in twips.
    static constexpr QSize kDesignTwips{6060, 4695};

    fDocument(const DataFolder &folder, const Day &day, const QString &title, QWidget *parent = nullptr);

    QList<QAction *> menuCommands() const override { return {mDsave, mDPrint}; }

    // The caption as set when the window opened: date key, "-", title. The
    // title bar shows its beginning only; a very long title would take the
    // window system minutes to lay out.
    const QString &caption() const { return m_caption; }
    // The date key and the title, split at the caption's first "-".
    QString captionKey() const;
    QString captionTitle() const;

    void save();
    void print();
    // Puts the caret into the journal text.
    void focusText();
    // Writes the window's draft now when its text changed since it was last
    // kept (the program is about to end).
    void keepDraftNow();
    // The drafts of the window: its own and those it put back; nothing for a
    // window that only shows its file.
    DraftKeeper *drafts() const { return m_drafts; }

signals:
    void saved();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPlainTextEdit *Document;
    std::array<QPushButton *, 2> bDMenu;
    QAction *mDsave;
    QAction *mDPrint;

    void layoutControls();
    void startDrafts(const QString &loaded);
    // The text the window starts with: the file's, or the template for a
    // day without a journal.
    QString startingText(const QString &read) const;

    DataFolder m_folder;
    Day m_day;
    QString m_caption;
    StoredFile m_stored; // the file as read, for saving unchanged lines as they were
    DraftKeeper *m_drafts = nullptr;
    DraftBar *m_draftBar = nullptr;
};

} // namespace quilmo
