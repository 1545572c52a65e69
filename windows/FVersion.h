// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The About window: a top-level window of its own with the product title in a
// colour that keeps changing, the user this copy belongs to, and the
// project's contact lines. OK is the way to close it.
#include "store/diary/DataFolder.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace quilmo {

// The user line: the name from the second line of the folder's user file
// followed by " さん", or "現在はみんなのもの" when there is no name.
QString User(const DataFolder &folder);

// The title colour for a value of the colour counter: red c, green 255 - c,
// blue c, where c = floor(sin(counter) * 128 + 128), the counter in radians.
QColor titleColour(int counter);

class fVersion : public QWidget {
    Q_OBJECT
public:
    explicit fVersion(const DataFolder &folder, QWidget *parent = nullptr);

    int counter() const { return m_counter; }
    // One step of the title colour, as the timer runs it every 100 ms.
    void colourStep();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *Label1;
    QLabel *Label5;
    QLabel *UserName1;
    QLabel *Label6;
    QLineEdit *Author;
    QLabel *Label2;
    QLineEdit *Mail;
    QLabel *Label3;
    QLineEdit *Url;
    QLabel *Label4;
    QPushButton *Command1;
    QTimer *Timer1;

    int m_counter = 0;
};

} // namespace quilmo
