#pragma once
// The labelled boxes of a record window (health record, user profile): one
// label and one box per field at their designed places, the last box
// multi-line; each label is the buddy of its box, and the focus runs through
// the boxes in field order.
#include <QList>
#include <QRect>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace quilmo {

struct FieldPlace {
    const char16_t *label;
    QRect labelAt; // twips
    QRect boxAt;   // twips
};

struct RecordFields {
    QList<QLabel *> labels;
    QList<QLineEdit *> lines; // every field but the last
    QPlainTextEdit *notes = nullptr; // the last field
};

RecordFields buildRecordFields(QWidget *parent, const FieldPlace *places, int count);

} // namespace quilmo
