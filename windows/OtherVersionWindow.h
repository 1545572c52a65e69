// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Another version of a day's file that a sync tool left beside it (a
// conflict copy), shown read-only in a journal-like window whose caption
// names the copy, so that the user can copy text across. The copy is never
// written, renamed or removed.
#include "windows/ChildWindow.h"

#include "store/diary/DataFolder.h"

class QPlainTextEdit;

namespace quilmo {

class OtherVersionWindow : public ChildWindow {
    Q_OBJECT
public:
    // The designed client size, in twips: the journal window's.
    static constexpr QSize kDesignTwips{6060, 4695};

    // Shows the copy named name in the folder: a journal's title and text,
    // or a health record's fields with their captions.
    OtherVersionWindow(const DataFolder &folder, const QString &name, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPlainTextEdit *m_text;
};

} // namespace quilmo
