// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/TemplateWindow.h"

#include "windows/ValueLabel.h"
#include "platform/Twips.h"

#include "store/diary/DayTemplate.h"

#include <QDate>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace quilmo {

namespace {

// The fields as the window lists them: each with what it becomes today.
QString fieldList()
{
    const QDate today = QDate::currentDate();
    const Day day{today.year(), today.month(), today.day()};
    // Matched to kTemplateFields by index, and the loop runs to the size of that array: a field
    // added there needs its description here, at the same position, or the loop reads past the
    // end.
    const QString described[] = {QStringLiteral("日付"), QStringLiteral("曜日"), QStringLiteral("和暦の年"),
                                 QStringLiteral("祝日の名前（祝日でなければ空）")};
    QStringList lines{QStringLiteral("使える欄（今日なら）:")};
    for (size_t i = 0; i < std::size(kTemplateFields); ++i) {
        const QString field = QString::fromUtf16(kTemplateFields[i]);
        // The field alone is filled as if it were a whole template, so the example comes from the
        // same code that fills a real day.
        const QString value = fillDayTemplate(field, day);
        // An empty value, as on a day that is no holiday, leaves out the brackets too. The three
        // texts go in with one arg call, so a percent sign inside one is not taken as a place for
        // the next.
        lines << QStringLiteral("%1　%2%3")
                     .arg(field, described[i], value.isEmpty() ? QString() : QStringLiteral("「%1」").arg(value));
    }
    lines << QString() << QStringLiteral("日記のまだない日を開いたときだけ、この文で始まります。");
    return lines.join(u'\n');
}

} // namespace

TemplateWindow::TemplateWindow(QWidget *parent)
    : ChildWindow(twipsSize(kDesignTwips.width(), kDesignTwips.height()), Frame::FixedMinimizable, parent)
{
    setObjectName("TemplateWindow");
    setWindowTitle(QStringLiteral("定型文"));

    Label1 = new QLabel(QStringLiteral("新しい日の定型文(&T)"), this);
    Label1->setObjectName("Label1");
    Label1->move(twipsPoint(60, 60));
    Label1->adjustSize();
    Template = new QPlainTextEdit(this);
    Template->setObjectName("Template");
    // Tab moves on to the save button instead of putting a tab character into the template.
    Template->setTabChangesFocus(true);
    Template->setGeometry(twipsRect(60, 360, 4200, 3300));
    Template->setPlainText(dayTemplate());
    Label1->setBuddy(Template);

    // Built once, so the examples stay those of the day the window was made.
    Fields = new QLabel(fieldList(), this);
    Fields->setObjectName("Fields");
    setValueLabel(Fields, QStringLiteral("使える欄"));
    Fields->setWordWrap(true);
    Fields->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Fields->setGeometry(twipsRect(4380, 360, 2760, 3300));

    State = new QLabel(this);
    State->setObjectName("State");
    setValueLabel(State, QStringLiteral("保存したかどうか"));
    State->setGeometry(twipsRect(60, 3780, 3600, 285));
    bSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    bSave->setObjectName("bSave");
    bSave->setAutoDefault(false);
    bSave->setGeometry(twipsRect(3780, 3750, 1620, 375));
    bClose = new QPushButton(QStringLiteral("閉じる"), this);
    bClose->setObjectName("bClose");
    bClose->setAutoDefault(false);
    bClose->setGeometry(twipsRect(5520, 3750, 1620, 375));
    setEscapeButton(bClose);

    setTabOrder(Template, bSave);
    setTabOrder(bSave, bClose);
    setFocusProxy(Template);
    releaseButtonShortcuts();
    connect(bSave, &QPushButton::clicked, this, &TemplateWindow::save);
    connect(bClose, &QPushButton::clicked, this, [this] { closeFrame(); });
    // Connected after the stored template was set above, so only later changes clear the message;
    // a report of a save thus never stands beside text edited since.
    connect(Template, &QPlainTextEdit::textChanged, this, [this] { State->clear(); });
}

void TemplateWindow::save()
{
    const QString text = Template->toPlainText();
    // The size counts UTF-16 units: a line break is one, most emoji are two or more. A text of
    // exactly the limit is still saved.
    if (text.size() > kTemplateMaxChars) {
        // The text stays in the box, to be shortened.
        State->setText(QStringLiteral("定型文は%L1字までです（いまは%L2字）。短くしてから保存してください。")
                           .arg(kTemplateMaxChars)
                           .arg(text.size()));
        return;
    }
    // The window stays open either way, so after a failed write the text is still there to save
    // again.
    State->setText(setDayTemplate(text) ? QStringLiteral("保存しました")
                                        : QStringLiteral("設定に書き込めませんでした"));
}

} // namespace quilmo
