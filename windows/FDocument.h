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

    DataFolder m_folder;
    Day m_day;
    QString m_caption;
    StoredFile m_stored; // the file as read, for saving unchanged lines as they were
};

} // namespace quilmo
