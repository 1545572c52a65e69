// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/OtherVersionWindow.h"

#include "platform/Twips.h"

#include "store/diary/OtherVersions.h"

#include <QPlainTextEdit>

namespace quilmo {

// Fills a read-only, unwrapped text view with the text that otherVersionText gives for the named
// copy, once, while the window is built. The view takes the window's focus and covers the whole
// client area at each resize.
OtherVersionWindow::OtherVersionWindow(const DataFolder &folder, const QString &name, QWidget *parent)
    : ChildWindow(twipsSize(kDesignTwips.width(), kDesignTwips.height()), Frame::Sizable, parent)
{
    setObjectName("OtherVersionWindow");
    setWindowTitle(literalTitle(QStringLiteral("別の版: ") + name));
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName("Document");
    m_text->setAccessibleName(QStringLiteral("別の版の内容"));
    m_text->setAccessibleDescription(
        QStringLiteral("読み取り専用。必要な部分をコピーして、この日の日記に貼り付けられます。"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    // A text view keeps Tab for itself by default; here it moves the focus on.
    m_text->setTabChangesFocus(true);

    m_text->setPlainText(otherVersionText(folder, name));
    setFocusProxy(m_text);
}

void OtherVersionWindow::resizeEvent(QResizeEvent *event)
{
    ChildWindow::resizeEvent(event);
    m_text->setGeometry(rect());
}

} // namespace quilmo
