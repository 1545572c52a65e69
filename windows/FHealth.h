// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A health window: one day's eight-field health record. The caption
// "今日の健康状態-" and the date key is its only record of the day.
#include "windows/RecordFields.h"

#include "store/diary/Health.h"

class QAction;

namespace quilmo {

class DraftBar;
class DraftKeeper;

class fHealth : public RecordWindow<kHealthFields> {
    Q_OBJECT
public:
    // The designed client size, in twips.
    static constexpr QSize kDesignTwips{4830, 3510};

    // Loads the record of the day, then takes its caption.
    fHealth(const DataFolder &folder, const Day &day, QWidget *parent = nullptr);

    QList<QAction *> menuCommands() const override { return {fHSave}; }

    // Fills the eight boxes from the record of the day When.
    void HLoad(const Day &When);
    // The date key: everything after the caption's first "-".
    QString captionKey() const;
    // The eight texts, field 0 first, with CR LF in field 7.
    HealthRecord record() const;
    QStringList texts() const;
    void save();
    // Writes the window's draft now when its texts changed since they were
    // last kept (the program is about to end).
    void keepDraftNow();
    // The drafts of the window; nothing for a window that only shows its file.
    DraftKeeper *drafts() const { return m_drafts; }

private:
    DataFolder m_folder;
    Day m_day;
    QPlainTextEdit *Data7;
    QAction *fHSave;
    QString m_loadedNotes; // the notes as set into Data(7)
    bool m_readOnly = false;
    DraftKeeper *m_drafts = nullptr;
    DraftBar *m_draftBar = nullptr;
};

} // namespace quilmo
