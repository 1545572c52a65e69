// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user information window: the user profile in seven boxes, written back
// when the user closes the window with its button or Esc. Only a successful
// write closes it; there is no other way to close it but ending the program.
#include "windows/RecordFields.h"

#include "store/diary/DataFolder.h"
#include "store/diary/UserFile.h"

namespace quilmo {

class UserInfo : public RecordWindow<kUserFields> {
    Q_OBJECT
public:
    // The designed client size, in twips.
    static constexpr QSize kDesignTwips{5955, 3690};

    explicit UserInfo(const DataFolder &folder, QWidget *parent = nullptr);

    // Reads the user file. Returns whether the window is to be shown: false for
    // the older format, after telling the user and asking for the converter.
    bool UserDatLoad(QWidget *messageParent = nullptr);
    // Writes the seven boxes to the user file; false (and a message) on failure.
    bool UserDatSave();

    bool mayCloseFromFrame() const override { return m_closing; }

signals:
    void converterRequested();

private:
    DataFolder m_folder;
    QPlainTextEdit *Data6;

    void saveAndClose();

    bool m_closing = false;
};

} // namespace quilmo
