/*
 * Converts line breaks between the CR LF of stored text and the bare LF of the editor.
 */
#include "store/LineBreaks.h"

namespace quilmo {

QString editorToCrLf(const QString &editorText)
{
    QString out;
    out.reserve(editorText.size() + editorText.size() / 32);
    QChar previous;
    for (QChar c : editorText) {
        // An existing CR LF stays as it is: "a\nb\r\n" becomes "a\r\nb\r\n".
        if (c == u'\n' && previous != u'\r')
            out.append(u'\r');
        out.append(c);
        previous = c;
    }
    return out;
}

QString crLfToEditor(const QString &stored)
{
    QString out = stored;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}

} // namespace quilmo
