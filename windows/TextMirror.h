// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text of a plain text box as shared lines (store/diary/SharedLines.h),
// kept in step with every change its document reports: the lines a change
// touched are read again from the document, and nothing else. A copy of the
// text for the drafts' writer then costs a pointer per few hundred lines,
// whatever the text's size, so typing never waits for a draft.
//
// The lines are the document's paragraphs as they stand (a text box keeps a
// character U+2028 or U+00A0 in its paragraph); putting them back into a box
// gives the same document.
#include "store/diary/SharedLines.h"

#include <QObject>
#include <QPointer>

class QPlainTextEdit;
class QTextDocument;

namespace quilmo {

class TextMirror : public QObject {
    Q_OBJECT
public:
    // Follows the box, whose text is loaded, the text just set into it (taken
    // as the lines when it gives the same paragraphs, read from the box
    // otherwise).
    TextMirror(QPlainTextEdit *box, const QString &loaded, QObject *parent = nullptr);

    const SharedLines &lines() const { return m_lines; }
    // Reads every paragraph of the box again.
    void reread();

signals:
    // The lines followed a change of the box's text.
    void changed();

private:
    void follow(int position, int removed, int added);

    QPointer<QTextDocument> m_document;
    SharedLines m_lines;
};

} // namespace quilmo
