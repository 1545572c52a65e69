// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/RecordFields.h"

#include "platform/Twips.h"

#include "store/diary/LineBreaks.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <limits>

namespace quilmo {

// Builds the labels and boxes of a record window from a table of places, then moves texts into and
// out of them as one list in field order. The first count - 1 fields become one-line boxes and the
// last a multi-line one, so show and values both take the entry after the lines as the notes.
// build has to come first, since the others use the notes box it makes.
RecordFields RecordFields::build(QWidget *parent, const FieldPlace *places, int count, const QString &button,
                                 const QRect &buttonAt)
{
    RecordFields fields;
    QWidget *previous = nullptr;
    for (int i = 0; i < count; ++i) {
        const FieldPlace &place = places[i];
        auto *label = new QLabel(QString::fromUtf16(place.label), parent);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        label->move(twipsPoint(place.labelAt.x(), place.labelAt.y()));
        label->adjustSize();
        QWidget *box;
        // With a count of 4, fields 0 to 2 become lines and field 3 the notes. The count must be
        // at least 1, or the focus calls below have no box.
        if (i < count - 1) {
            auto *line = new QLineEdit(parent);
            line->setMaxLength(std::numeric_limits<int>::max()); // no silent cut at 32767
            fields.lines << line;
            box = line;
        } else {
            fields.notes = new QPlainTextEdit(parent);
            fields.notes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            // Tab moves on to the button instead of being typed into the text.
            fields.notes->setTabChangesFocus(true);
            box = fields.notes;
        }
        box->setObjectName(QStringLiteral("Data(%1)").arg(i));
        box->setGeometry(twipsRect(place.boxAt.x(), place.boxAt.y(), place.boxAt.width(), place.boxAt.height()));
        label->setBuddy(box);
        fields.labels << label;
        if (previous)
            QWidget::setTabOrder(previous, box);
        previous = box;
    }
    fields.button = new QPushButton(button, parent);
    fields.button->setObjectName("Command1");
    fields.button->setGeometry(twipsRect(buttonAt.x(), buttonAt.y(), buttonAt.width(), buttonAt.height()));
    fields.button->setAutoDefault(false);
    QWidget::setTabOrder(previous, fields.button);
    // With a single field there are no lines, so the notes take the focus.
    parent->setFocusProxy(fields.lines.isEmpty() ? static_cast<QWidget *>(fields.notes) : fields.lines.first());
    return fields;
}

void RecordFields::show(const QStringList &values) const
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // value() gives an empty string past the end, so a short list empties the remaining boxes.
        lines[i]->setText(values.value(i));
        // setText leaves the caret at the end; this brings the start of a long text into sight.
        lines[i]->setCursorPosition(0);
    }
    notes->setPlainText(crLfToEditor(values.value(lines.size())));
}

void RecordFields::setReadOnly(bool readOnly) const
{
    for (QLineEdit *line : lines)
        line->setReadOnly(readOnly);
    notes->setReadOnly(readOnly);
}

QStringList RecordFields::values() const
{
    QStringList texts;
    for (const QLineEdit *line : lines)
        texts << line->text();
    texts << editorToCrLf(notes->toPlainText());
    return texts;
}

} // namespace quilmo
