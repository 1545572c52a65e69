// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/FDocument.h"

#include "windows/DocPrint.h"
#include "windows/DraftBar.h"
#include "windows/DraftKeeper.h"
#include "windows/Messages.h"
#include "platform/Twips.h"

#include "store/diary/DayTemplate.h"
#include "store/diary/Journal.h"
#include "store/diary/LineBreaks.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>

namespace quilmo {

fDocument::fDocument(const DataFolder &folder, const Day &day, const QString &title, QWidget *parent)
    : ChildWindow(twipsSize(kDesignTwips.width(), kDesignTwips.height()), Frame::Sizable, parent), m_folder(folder),
      m_day(day)
{
    setObjectName("fDocument");
    m_caption = dateKey(day.year, day.month, day.day) + u'-' + title;
    constexpr qsizetype kShownCaption = 200;
    setWindowTitle(literalTitle(m_caption.size() > kShownCaption ? m_caption.left(kShownCaption) + u'…' : m_caption));

    Document = new QPlainTextEdit(this);
    Document->setObjectName("Document");
    Document->setAccessibleName(QStringLiteral("日記の本文"));
    Document->setLineWrapMode(QPlainTextEdit::NoWrap);
    Document->setTabChangesFocus(true); // Tab moves on to the buttons; no tab characters in journals
    Document->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Document->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Document->setGeometry(twipsRect(0, 0, 6075, 4335));
    JournalEntry entry = loadJournal(m_folder, m_day);
    m_stored = std::move(entry.stored);
    const QString loaded = startingText(entry.text);
    Document->setPlainText(loaded);
    // Only the beginning of a file too large was read: it can be read and
    // copied, never saved over the whole file, nor printed as if it were the
    // entry. A link out of the folder, or a name another day owns, shows
    // nothing and is never saved either.
    const Result readOnly = readOnlyReason(m_folder, m_day, journalFileName(m_day), m_stored);
    const bool readOnlyShown = !readOnly.ok();
    if (readOnlyShown) {
        Document->setReadOnly(true);
        Document->setAccessibleDescription(
            readOnly.status == Result::Status::TooLarge
                ? QStringLiteral("ファイルが大きすぎるため、始めの部分だけを読み取り専用で表示しています。")
                : QStringLiteral("この日の日記としては開けないファイルです。"));
        tellNotOpened(QStringLiteral("日記"), readOnly);
    }

    const char16_t *captions[2] = {u"保存(&S)", u"印刷(&P)"};
    const int lefts[2] = {3780, 4920};
    for (int i = 0; i < 2; ++i) {
        bDMenu[i] = new QPushButton(QString::fromUtf16(captions[i]), this);
        bDMenu[i]->setObjectName(QStringLiteral("bDMenu(%1)").arg(i));
        bDMenu[i]->setGeometry(twipsRect(lefts[i], 4320, 1155, 375));
        bDMenu[i]->setAutoDefault(false);
        connect(bDMenu[i], &QPushButton::clicked, this, [this, i] { i == 0 ? save() : print(); });
    }
    setTabOrder(Document, bDMenu[0]);
    setTabOrder(bDMenu[0], bDMenu[1]);
    releaseButtonShortcuts();

    mDsave = new QAction(QStringLiteral("日記の保存(&S)"), this);
    mDsave->setObjectName("mDsave");
    // Ctrl+S saves as 保存 does, in this window only while it has the focus.
    mDsave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mDsave->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(mDsave);
    connect(mDsave, &QAction::triggered, this, &fDocument::save);
    mDPrint = new QAction(QStringLiteral("日記の印刷(&P)"), this);
    mDPrint->setObjectName("mDPrint");
    connect(mDPrint, &QAction::triggered, this, &fDocument::print);
    for (QPushButton *button : bDMenu)
        button->setEnabled(!readOnlyShown);
    mDsave->setEnabled(!readOnlyShown);
    mDPrint->setEnabled(!readOnlyShown);
    // A text that is only shown is never edited: it has no drafts.
    if (!readOnlyShown)
        startDrafts(loaded);

    setFocusProxy(Document);
}

QString fDocument::startingText(const QString &read) const
{
    // A day without a journal starts with the user's template, filled in for
    // the day. It is the text the window starts from, as a file's text would
    // be: no change until it is edited, so nothing asks to be saved and no
    // draft is kept of it. A day whose file cannot be its journal (another
    // day's name, a link out of the folder) gets none.
    if (m_stored.exists || !readOnlyReason(m_folder, m_day, journalFileName(m_day), m_stored).ok())
        return crLfToEditor(read);
    return fillDayTemplate(dayTemplate(), m_day);
}

void fDocument::startDrafts(const QString &loaded)
{
    m_drafts = new DraftKeeper(m_folder, DraftKind::Journal, m_day, captionTitle(), this);
    m_drafts->addPart(Document, loaded);
    m_draftBar = new DraftBar(m_drafts, this);
    m_draftBar->setObjectName("DraftBar");
    m_draftBar->setGeometry(0, Document->height(), qMax(0, bDMenu[0]->x()), bDMenu[0]->height());
    // After the window's own buttons in the focus order.
    setTabOrder(bDMenu[1], m_draftBar);
    connect(m_draftBar, &DraftBar::restored, this, &fDocument::focusText);
    releaseButtonShortcuts();
    m_drafts->start(m_stored.identity);
}

void fDocument::keepDraftNow()
{
    if (m_drafts)
        m_drafts->keepNow();
}

QString fDocument::captionKey() const { return splitCaption(m_caption).head; }

QString fDocument::captionTitle() const { return splitCaption(m_caption).tail; }

void fDocument::save()
{
    const QString title = captionTitle();
    const QString text = editorToCrLf(Document->toPlainText());
    // A draft put back rests on the file as its window had read it: another
    // version stands there now, which the save would replace.
    bool overwrite = false;
    if (m_drafts && !(m_drafts->textBase() == m_stored.identity)) {
        if (!askToOverwriteChanged(this, journalFileName(m_day)))
            return;
        overwrite = true;
    }
    Result result = DocSave(text, title, m_folder, m_day, &m_stored, overwrite);
    // Another window, program or computer changed the file since it was read:
    // it is replaced only when the user says so.
    if (result.status == Result::Status::ChangedOnDisk) {
        if (!askToOverwriteChanged(this, result.path))
            return;
        result = DocSave(text, title, m_folder, m_day, &m_stored, true);
    }
    if (!result.ok()) {
        SaveSubject subject;
        subject.what = QStringLiteral("日記");
        subject.where = [](int value) { return value == 0 ? QStringLiteral("タイトル") : QStringLiteral("本文の"); };
        subject.advice = [](int value) {
            if (value != 0)
                return QString();
            return QStringLiteral("タイトルはこのウィンドウでは変えられません。本文をコピーしておき、"
                                  "日付のウィンドウでタイトルを直してから、日記のウィンドウを開き直して"
                                  "本文を貼り付けてください。");
        };
        showSaveFailure(this, result, subject);
        return;
    }
    if (m_drafts)
        m_drafts->saved(m_stored.identity);
    emit saved();
}

void fDocument::focusText() { Document->setFocus(); }

void fDocument::print() { DocPrint(editorToCrLf(Document->toPlainText()), m_caption, this); }

void fDocument::resizeEvent(QResizeEvent *event)
{
    ChildWindow::resizeEvent(event);
    layoutControls();
}

void fDocument::layoutControls()
{
    // Each step reads the values the steps before it left; a step whose value
    // cannot be set (a negative size) is skipped and the rest still run.
    QRect document = Document->geometry();
    document.setWidth(width());
    const int height = this->height() - bDMenu[0]->height();
    if (height >= 0)
        document.setHeight(height);
    Document->setGeometry(document);
    for (QPushButton *button : bDMenu)
        button->move(button->x(), Document->height());
    bDMenu[0]->move(Document->width() - 2 * bDMenu[1]->width(), bDMenu[0]->y());
    bDMenu[1]->move(Document->width() - bDMenu[1]->width(), bDMenu[1]->y());
    // The drafts' button and word in the strip left of the buttons.
    if (m_draftBar)
        m_draftBar->setGeometry(0, Document->height(), qMax(0, bDMenu[0]->x()), bDMenu[0]->height());
}

} // namespace quilmo
