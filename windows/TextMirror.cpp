// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/TextMirror.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

namespace quilmo {

TextMirror::TextMirror(QPlainTextEdit *box, const QString &loaded, QObject *parent)
    : QObject(parent), m_document(box->document())
{
    // The text set into the box is the box's paragraphs split at LF, unless
    // it held what a text box also breaks at (a lone CR, U+2029).
    m_lines = SharedLines(loaded);
    if (m_lines.lineCount() != m_document->blockCount() || m_lines.size() != m_document->characterCount() - 1)
        reread();
    connect(m_document, &QTextDocument::contentsChange, this, &TextMirror::follow);
}

void TextMirror::reread()
{
    if (!m_document)
        return;
    QList<QString> lines;
    lines.reserve(m_document->blockCount());
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next())
        lines << block.text();
    m_lines = SharedLines();
    m_lines.replace(0, 1, lines);
}

void TextMirror::follow(int position, int removed, int added)
{
    Q_UNUSED(removed);
    if (!m_document)
        return;
    // The paragraphs from the one the change begins in to the one it ends
    // in take the place of as many paragraphs as were there before: those
    // after the change are the same, in the same number.
    const int blocks = m_document->blockCount();
    QTextBlock first = m_document->findBlock(position);
    if (!first.isValid())
        first = m_document->lastBlock();
    QTextBlock last = m_document->findBlock(position + added);
    if (!last.isValid())
        last = m_document->lastBlock();
    const qsizetype firstLine = first.blockNumber();
    const qsizetype oldLast = last.blockNumber() - (blocks - m_lines.lineCount());
    if (oldLast < firstLine || oldLast >= m_lines.lineCount()) {
        reread(); // not as a change is told: read the whole text again
        emit changed();
        return;
    }
    QList<QString> lines;
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        lines << block.text();
        if (block == last)
            break;
    }
    m_lines.replace(firstLine, oldLast - firstLine + 1, lines);
    if (m_lines.lineCount() != blocks)
        reread();
    emit changed();
}

} // namespace quilmo
