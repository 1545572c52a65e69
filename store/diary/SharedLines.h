// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A text as its lines, held in pieces that are never changed once made and
// are shared between copies: a copy (for a writer on another thread) costs a
// pointer per piece, never the text, and an edit makes a new piece only
// where it falls (or changes the piece in place while no copy shares it).
// The lines are joined by LF, as the text editors hold them.
// Lines taken from one whole text refer to that text, which their piece
// keeps alive, so holding a loaded text as lines costs no second copy of it.
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <vector>

namespace quilmo {

class SharedLines {
public:
    // The empty text: one empty line.
    SharedLines();
    // The text split at each LF.
    explicit SharedLines(const QString &text);

    qsizetype lineCount() const { return m_lineCount; }
    // Characters in all, the LFs between the lines counted.
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // A copy of one line.
    QString line(qsizetype index) const;
    // The whole text, LFs between the lines.
    QString text() const;
    // The first characters (at most count), LFs included.
    QString beginning(qsizetype count) const;
    // Calls each with every line in order (the text is the lines joined by LF).
    void forEachLine(const std::function<void(QStringView)> &each) const;

    // Replaces count lines from first on with lines; the line count stays at
    // least one.
    void replace(qsizetype first, qsizetype count, const QList<QString> &lines);

    // The same text.
    bool operator==(const SharedLines &other) const;

private:
    struct Piece {
        std::shared_ptr<const QString> source; // the text the lines refer to, or none
        std::vector<QString> lines;
    };
    static std::shared_ptr<Piece> makePiece(std::shared_ptr<const QString> source, std::vector<QString> lines);
    // The piece holding a line, and where the line stands in it.
    std::pair<size_t, qsizetype> find(qsizetype line) const;

    // A piece no copy shares is changed in place; a shared one is never
    // changed (copies are made on the thread that edits, so a piece only
    // this text holds cannot come to be shared while it is changed).
    std::vector<std::shared_ptr<Piece>> m_pieces;
    qsizetype m_lineCount = 1;
    qsizetype m_size = 0;
};

} // namespace quilmo
