#include "windows/OtherVersionWindow.h"

#include "platform/Twips.h"

#include "store/Health.h"
#include "store/LineBreaks.h"
#include "store/StoredFile.h"

#include <QPlainTextEdit>

namespace quilmo {

OtherVersionWindow::OtherVersionWindow(const QString &folder, const QString &name, QWidget *parent)
    : ChildWindow(twipsSize(kDesignTwips.width(), kDesignTwips.height()), Frame::Sizable, parent)
{
    setObjectName("OtherVersionWindow");
    setWindowTitle(literalTitle(QStringLiteral("別の版: ") + name));
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName("Document");
    m_text->setAccessibleName(QStringLiteral("別の版の内容"));
    m_text->setAccessibleDescription(QStringLiteral("読み取り専用。必要な部分をコピーして、この日の日記に貼り付けられます。"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setTabChangesFocus(true);

    const bool journal = name.endsWith(QLatin1String(".dia"));
    const StoredFile stored =
        readStoredFile(folder.endsWith(u'/') ? folder + name : folder + u'/' + name, journal ? kJournalBound : kRecordBound);
    QString text = shownText(name, stored.bytes);
    if (stored.tooLarge)
        text = QStringLiteral("（ファイルが大きすぎるため、始めの部分だけを表示しています）\n") + text;
    else if (!stored.complete())
        text = QStringLiteral("（ファイルを最後まで読めませんでした）\n") + text;
    m_text->setPlainText(text);
    setFocusProxy(m_text);
}

QString OtherVersionWindow::shownText(const QString &name, const QByteArray &bytes)
{
    if (name.endsWith(QLatin1String(".hlt"))) {
        const QStringList values = recordValues(bytes, kHealthFields);
        QStringList lines;
        for (int i = 0; i < kHealthFields; ++i)
            lines << QString::fromUtf16(kHealthCaptions[i]) + QStringLiteral(": ") + crLfToEditor(values.at(i));
        return lines.join(u'\n');
    }
    // A journal: the title line, then the text, as the journal windows show them.
    const QStringList values = recordValues(bytes, 2);
    return crLfToEditor(values.at(0) + QStringLiteral("\r\n") + values.at(1));
}

void OtherVersionWindow::resizeEvent(QResizeEvent *event)
{
    ChildWindow::resizeEvent(event);
    m_text->setGeometry(rect());
}

} // namespace quilmo
