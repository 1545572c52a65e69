// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The record windows (health record, user profile): one label and one box per
// field at their designed places, the last box multi-line; each label is the
// buddy of its box, and the focus runs through the boxes in field order, then
// to the window's button Command1. RecordWindow holds what both windows share,
// sized by their field count.
#include "windows/ChildWindow.h"

#include "store/diary/StoredFile.h"

#include <QList>
#include <QRect>
#include <QStringList>

#include <algorithm>
#include <array>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quilmo {

struct FieldPlace {
    const char16_t *label;
    QRect labelAt; // twips
    QRect boxAt; // twips
};

template <int Fields>
class RecordWindow;

// The labelled boxes of a record window and its button, as built: only the
// window that built them reaches them.
class RecordFields {
    template <int Fields>
    friend class RecordWindow;

    // Builds the labelled boxes and, after them in the focus order, the
    // button; the first box takes the window's focus.
    static RecordFields build(QWidget *parent, const FieldPlace *places, int count, const QString &button,
                              const QRect &buttonAt);
    // Shows the values in the boxes; the last value has CR LF between its lines.
    void show(const QStringList &values) const;
    void setReadOnly(bool readOnly) const;
    // The texts of the boxes, the last with CR LF between its lines.
    QStringList values() const;

    QList<QLabel *> labels;
    QList<QLineEdit *> lines; // every field but the last
    QPlainTextEdit *notes = nullptr; // the last field
    QPushButton *button = nullptr;
};

template <int Fields>
class RecordWindow : public ChildWindow {
public:
    // Puts the caret into the first box.
    void focusFirstField() { Data[0]->setFocus(); }

protected:
    std::array<QLabel *, Fields> Labels{};
    std::array<QLineEdit *, Fields - 1> Data{};
    QPushButton *Command1 = nullptr;

    RecordWindow(QSize designSize, Frame frame, QWidget *parent) : ChildWindow(designSize, frame, parent) {}

    // Builds the fields and Command1; returns the multi-line box.
    QPlainTextEdit *buildFields(const std::array<FieldPlace, Fields> &places, const QString &button,
                                const QRect &buttonAt)
    {
        m_fields = RecordFields::build(this, places.data(), Fields, button, buttonAt);
        std::copy_n(m_fields.labels.cbegin(), Fields, Labels.begin());
        std::copy_n(m_fields.lines.cbegin(), Fields - 1, Data.begin());
        Command1 = m_fields.button;
        return m_fields.notes;
    }
    void showValues(const QStringList &values) { m_fields.show(values); }
    // Lets the boxes be read and copied, not edited.
    void setValuesReadOnly(bool readOnly) { m_fields.setReadOnly(readOnly); }
    QStringList values() const { return m_fields.values(); }

    StoredFile m_stored; // the file as read, for saving unchanged lines as they were

private:
    RecordFields m_fields;
};

} // namespace quilmo
