// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/diary/LineBreaks.h"

namespace quilmo {

QString editorToCrLf(const QString &editorText)
{
    QString out;
    out.reserve(editorText.size() + editorText.size() / 32);
    QChar previous;
    for (QChar c : editorText) {
        if (c == u'\n' && previous != u'\r')
            out.append(u'\r');
        out.append(c);
        previous = c;
    }
    return out;
}

QString crLfToEditor(const QString &stored)
{
    // One pass: QString::replace moves the rest of the text at every match,
    // which is quadratic in a text of many lines.
    if (!stored.contains(u'\r'))
        return stored;
    QString out(stored.size(), Qt::Uninitialized);
    QChar *to = out.data();
    const QChar *from = stored.constData();
    const QChar *const end = from + stored.size();
    for (; from < end; ++from) {
        if (*from == u'\r' && from + 1 < end && from[1] == u'\n')
            continue; // the LF after it stays
        *to++ = *from;
    }
    out.truncate(to - out.constData());
    return out;
}

} // namespace quilmo
