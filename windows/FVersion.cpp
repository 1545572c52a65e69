// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/FVersion.h"

#include "windows/ValueLabel.h"

#include "platform/Fonts.h"
#include "platform/AppIcon.h"
#include "platform/Twips.h"

#include "store/diary/UserFile.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cmath>

namespace quilmo {

// Builds the fixed-size About window and keeps its title changing colour. The constructor lays out
// labels and boxes in twips, puts the result of User() into the user line and starts the timer
// last. Every tick runs colourStep(), which advances m_counter and recolours Label1 with what
// titleColour() returns. Both the mouse and the Enter key end in a click of Command1, which closes
// the window and so deletes it.
QString User(const DataFolder &folder)
{
    const QString name = readUserName(folder);
    if (name.isEmpty())
        return QStringLiteral("現在はみんなのもの");
    return name + QStringLiteral(" さん");
}

QColor titleColour(int counter)
{
    // The counter is taken as radians: 0 gives c = 128 and the colour (128, 127, 128), while 5
    // gives sin = -0.959, c = 5 and (5, 250, 5). The sine stays below 1 for the small whole
    // counters used here, so c stays within 0 to 255.
    const int c = int(std::floor(std::sin(double(counter)) * 128.0 + 128.0));
    return QColor(c, 255 - c, c);
}

namespace {

QLabel *addLabel(QWidget *parent, const char *name, const QString &text, int left, int top, bool transparent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText); // the user's name is shown as it is
    label->move(twipsPoint(left, top));
    if (!transparent)
        label->setAutoFillBackground(true);
    // The size is fitted to the text and font of this moment, so a caller that changes either one
    // afterwards has to call adjustSize() again.
    label->adjustSize();
    return label;
}

QLineEdit *addBox(QWidget *parent, const char *name, const QString &text, int top, bool readOnly)
{
    auto *box = new QLineEdit(text, parent);
    box->setObjectName(name);
    box->setGeometry(twipsRect(1200, top, 4095, 270));
    box->setReadOnly(readOnly);
    QPalette palette = box->palette();
    // The field background takes the button brush, so the box blends with the window instead of
    // looking like an entry field.
    palette.setBrush(QPalette::Base, palette.brush(QPalette::Button));
    box->setPalette(palette);
    // A line edit starts with its cursor behind the text; moving it to 0 keeps the beginning of a
    // long text in view.
    box->setCursorPosition(0);
    return box;
}

} // namespace

fVersion::fVersion(const DataFolder &folder, QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName("fVersion");
    // Closing destroys the window, so a pointer kept by the opener is not valid after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("このソフトについて"));
    setWindowIcon(appIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(twipsSize(5295, 2610));

    Label1 = addLabel(this, "Label1", QStringLiteral("Quilmo Ver8"), 180, 0, true);
    Label1->setFont(japaneseGothicFont(18));
    // addLabel() measured the text in the default font, and the larger font needs a new fit.
    Label1->adjustSize();
    Label5 = addLabel(this, "Label5", QStringLiteral("このソフトウェアは次の方に使用されています。"), 120, 420, true);
    UserName1 = addLabel(this, "UserName1", QStringLiteral("現在はみんなのもの"), 300, 720, true);
    setValueLabel(UserName1, QStringLiteral("使用者"));
    Label6 = addLabel(this, "Label6", QStringLiteral("作者"), 720, 1200, true);
    Author = addBox(this, "Author", QStringLiteral("Quilmo Ver8 の開発者一同"), 1140, true);
    Label2 = addLabel(this, "Label2", QStringLiteral("連絡先"), 540, 1500, false);
    Mail = addBox(this, "Mail", QStringLiteral("メールアドレスはありません"), 1440, false);
    Label3 = addLabel(this, "Label3", QStringLiteral("ホームページ"), 60, 1800, false);
    Url = addBox(this, "Url", QStringLiteral("ホームページはありません"), 1740, false);
    Label4 = addLabel(this, "Label4", QStringLiteral("(C) 2026 Quilmo Ver8 開発者一同"), 240, 2400, true);
    // The license does not fit the designed line; it is told on demand.
    const QString license = QStringLiteral(
        "このソフトウェアは GNU 一般公衆利用許諾書 第3版以降 (GPL-3.0-or-later) の下で配布されています。");
    Label4->setToolTip(license);
    Label4->setAccessibleDescription(license);
    // The captions have no "&" shortcut; the buddy link tells assistive technology which box a
    // caption belongs to.
    Label6->setBuddy(Author);
    Label2->setBuddy(Mail);
    Label3->setBuddy(Url);

    Command1 = new QPushButton(QStringLiteral("OK"), this);
    Command1->setObjectName("Command1");
    Command1->setGeometry(twipsRect(3720, 2220, 1575, 375));
    Command1->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, &QWidget::close);

    setTabOrder(Command1, Mail);
    setTabOrder(Mail, Url);
    setTabOrder(Url, Author);

    // The user line was created with the text for no name, so it is fitted again once the real
    // text is in.
    UserName1->setText(User(folder));
    UserName1->adjustSize();

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &fVersion::colourStep);
    Timer1->start();
    Command1->setFocus();
}

void fVersion::colourStep()
{
    // The colours run through 5, 10, ... 365 and then start again at 5: 360 is not above the
    // limit, so 365 is still shown before the reset. That makes 73 steps, about 7.3 seconds a
    // round.
    m_counter += 5;
    QPalette palette = Label1->palette();
    palette.setColor(QPalette::WindowText, titleColour(m_counter));
    Label1->setPalette(palette);
    if (m_counter > 360)
        m_counter = 0;
}

// A default button answers Enter by itself in a QDialog, but this is a plain QWidget, so the key
// is handled here. A line edit passes Enter on to its parent, which is how the key arrives from
// the boxes.
void fVersion::keyPressEvent(QKeyEvent *event)
{
    // Enter presses OK from anywhere in the window, the boxes included.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Command1->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace quilmo
