#include "windows/RecordFields.h"

#include "platform/Twips.h"

#include "store/LineBreaks.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <limits>

namespace quilmo {

RecordFields buildRecordFields(QWidget *parent, const FieldPlace *places, int count, const QString &button,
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
        if (i < count - 1) {
            auto *line = new QLineEdit(parent);
            line->setMaxLength(std::numeric_limits<int>::max()); // no silent cut at 32767
            fields.lines << line;
            box = line;
        } else {
            fields.notes = new QPlainTextEdit(parent);
            fields.notes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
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
    parent->setFocusProxy(fields.lines.isEmpty() ? static_cast<QWidget *>(fields.notes) : fields.lines.first());
    return fields;
}

void showRecordValues(const RecordFields &fields, const QStringList &values)
{
    for (qsizetype i = 0; i < fields.lines.size(); ++i) {
        fields.lines[i]->setText(values.value(i));
        fields.lines[i]->setCursorPosition(0);
    }
    fields.notes->setPlainText(crLfToEditor(values.value(fields.lines.size())));
}

void setRecordReadOnly(const RecordFields &fields, bool readOnly)
{
    for (QLineEdit *line : fields.lines)
        line->setReadOnly(readOnly);
    fields.notes->setReadOnly(readOnly);
}

QStringList recordValuesOf(const RecordFields &fields)
{
    QStringList values;
    for (const QLineEdit *line : fields.lines)
        values << line->text();
    values << editorToCrLf(fields.notes->toPlainText());
    return values;
}

} // namespace quilmo
