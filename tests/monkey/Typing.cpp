// SPDX-License-Identifier: GPL-3.0-or-later
// Text as a user enters it: typed ASCII, kana and kanji committed by an input
// method, half-width kana, characters CP932 cannot hold, a long paste and an
// emptied box.
#include "Run.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextEdit>

using namespace testsupport;

namespace monkey {

namespace {

// Null, hidden and disabled widgets are turned away first, so the casts below see a widget that
// can take input. QPlainTextEdit does not derive from QTextEdit, so each needs a cast of its own.
bool editable(const QWidget *w)
{
    if (!w || !w->isVisible() || !w->isEnabled())
        return false;
    if (const auto *line = qobject_cast<const QLineEdit *>(w))
        return !line->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return !plain->isReadOnly();
    if (const auto *rich = qobject_cast<const QTextEdit *>(w))
        return !rich->isReadOnly();
    return qobject_cast<const QAbstractSpinBox *>(w) != nullptr;
}

// The box text goes to: the focused one, or another box of the windows.
QWidget *textTarget(Run &run)
{
    QWidget *focus = QApplication::focusWidget();
    // The chance is drawn only when the focused widget is editable, so the number of draws, and
    // with it the rest of a replay, depends on where the focus is.
    if (editable(focus) && run.chance(0.7))
        return focus;
    QList<QWidget *> boxes;
    for (QWidget *w : run.main().window.findChildren<QWidget *>())
        if (editable(w))
            boxes << w;
    // among() needs a list that is not empty. The fallback may be null or a widget that takes no
    // text; typeText() turns away only the null.
    if (boxes.isEmpty())
        return focus;
    QWidget *box = run.among(boxes);
    box->setFocus();
    return box;
}

const QStringList &japanese()
{
    static const QStringList words = {
        QStringLiteral("今日は晴れ"), QStringLiteral("日記"),       QStringLiteral("雨のち曇り"),
        QStringLiteral("表示ソフト"), QStringLiteral("①ⅰ㈱"),       QStringLiteral("〜－∥￢"),
        QStringLiteral("ｱｲｳｴｵﾊﾟﾝ"),   QStringLiteral("かな　全角"), QStringLiteral("髙﨑"),
    };
    return words;
}

const QStringList &foreign()
{
    // QStringLiteral takes its length from the literal, so the text with U+0000 in its middle
    // keeps all three characters.
    static const QStringList texts = {
        QStringLiteral("\U0001F600"),   QStringLiteral("\u2026"),     QStringLiteral("\u00E9t\u00E9"),
        QStringLiteral("\u2600"),       QStringLiteral("\U00020BB7"), QStringLiteral("a\u0000b"),
        QStringLiteral("\u200B\u202E"), QStringLiteral("\u301C"),
    };
    return texts;
}

QString asciiText(Run &run)
{
    static const char kChars[] = "abcXYZ019 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
    QString text;
    // The length, 1 to 20, is drawn once, before the first character. The -1 below keeps the
    // array's closing zero out of the draw.
    for (int i = 1 + run.pick(20); i > 0; --i)
        text += QLatin1Char(kChars[run.pick(int(sizeof(kChars)) - 1)]);
    return text;
}

QString longPaste(Run &run)
{
    QString text;
    // The last round starts at 99999 characters at most and adds a word of up to 8 and up to 20 of
    // ASCII: 100027, so the buffer need not grow.
    text.reserve(100100);
    while (text.size() < 100000) {
        text += run.among(japanese());
        text += run.chance(0.1) ? QStringLiteral("\n") : asciiText(run);
    }
    text.truncate(100000);
    return text;
}

// sendEvent() delivers before it returns, so events on the stack are enough. The second event
// carries no preedit, which ends the composition; with an empty text too, the composition is
// dropped and nothing is inserted.
void commit(QWidget *target, const QString &preedit, const QString &text)
{
    if (!preedit.isEmpty()) {
        QInputMethodEvent composing(preedit, {});
        QCoreApplication::sendEvent(target, &composing);
    }
    QInputMethodEvent done;
    done.setCommitString(text);
    QCoreApplication::sendEvent(target, &done);
}

} // namespace

QString someText(Run &run)
{
    switch (run.pick(4)) {
    case 0:
        return asciiText(run);
    case 1:
        return run.among(japanese());
    case 2:
        return run.among(foreign());
    default:
        return run.among(japanese()) + asciiText(run) + QStringLiteral("\n") + run.among(japanese());
    }
}

void Run::typeText()
{
    // Events handled while typing can close the window that holds the box; the QPointer then turns
    // null instead of dangling.
    QPointer<QWidget> target = textTarget(*this);
    if (!target) {
        note(QStringLiteral("no box to type into"));
        return;
    }
    const QString where = target->objectName();
    // Two of the seven draws type keys; every other way of entering text has one.
    switch (pick(7)) {
    case 0:
    case 1: {
        const QString text = asciiText(*this);
        note(QStringLiteral("type \"%1\" into %2").arg(text, where));
        // One key at a time with the events between, as keys come from a
        // user: the watchdog's ping is answered between two keys.
        for (const QChar c : text) {
            if (!target)
                break;
            QTest::keyClicks(target, QString(c));
            QCoreApplication::processEvents();
        }
        break;
    }
    case 2: {
        const QString text = among(japanese());
        note(QStringLiteral("input method commits \"%1\" into %2").arg(text, where));
        commit(target, chance(0.5) ? QStringLiteral("きょうは") : QString(), text);
        break;
    }
    case 3: {
        const QString text = among(foreign());
        // Logged as hex because logAction() copies only up to a zero byte: "a", U+0000, "b"
        // appears whole as 610062.
        note(QStringLiteral("characters CP932 lacks (%1) into %2").arg(text.toUtf8().toHex(), where));
        commit(target, QString(), text);
        break;
    }
    case 4:
        note(QStringLiteral("paste of 100000 characters into %1").arg(where));
        // The text goes through the clipboard and Ctrl+V, so the box's own paste code runs, with
        // all the characters arriving in one event.
        QApplication::clipboard()->setText(longPaste(*this));
        QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
        break;
    case 5:
        note(QStringLiteral("emptied %1").arg(where));
        QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(target, Qt::Key_Delete);
        break;
    default:
        note(QStringLiteral("input method commits nothing into %1").arg(where));
        commit(target, QStringLiteral("にほん"), QString());
        break;
    }
}

} // namespace monkey
