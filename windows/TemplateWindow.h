// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window 「定型文」: the template a new day's journal starts with, its
// fields listed beside it with what each becomes. Kept in the user's settings
// by 保存; a journal window uses it only for a day that has no journal.
#include "windows/ChildWindow.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quilmo {

class TemplateWindow : public ChildWindow {
    Q_OBJECT
public:
    static constexpr QSize kDesignTwips{7200, 4200};
    explicit TemplateWindow(QWidget *parent = nullptr);
    // Keeps the template as it stands in the box.
    void save();

private:
    QLabel *Label1;
    QPlainTextEdit *Template;
    QLabel *Fields;
    QLabel *State;
    QPushButton *bSave;
    QPushButton *bClose;
};

} // namespace quilmo
