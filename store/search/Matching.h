// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Matching the words of a query in a day file's text: the words prepared
// once for every file, and a text matched a piece at a time, with the first
// line that holds a word kept as the hit. What searching files (Search.cpp)
// and matching the bytes of one file (matchFile) share; the folding itself
// (foldForSearch, findFirst) is declared in Search.h.
#include "store/search/Search.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <algorithm>

namespace quilmo {

// A query word as every file is compared with it: folded once for a loose
// search, with case ignored only where it has letters with case.
struct PreparedWord {
    QString text;
    Qt::CaseSensitivity plainCase = Qt::CaseSensitive; // for text NFKC leaves as it is
};

QList<PreparedWord> prepareWords(const QStringList &words, bool loose);

// Searches one file a piece of decoded text at a time. Which words occur is
// known from each piece with the end of the piece before it (a word never
// holds a line break, but may cross a piece boundary); the lines of a piece
// are looked at only while the first line holding a word is still sought.
class PieceSearch {
public:
    PieceSearch(const DayFile &file, const QStringList &words, const QList<PreparedWord> &prepared, bool loose);

    // The next piece of the file's text; last for the piece that ends it.
    void feed(const QString &text, bool last);

    bool allFound() const
    {
        return std::all_of(m_found.cbegin(), m_found.cend(), [](bool f) { return f; });
    }
    // Whether the rest of the file can change nothing: every word found, the
    // first hit and the title known.
    bool settled() const
    {
        return allFound() && m_hitFound && (m_hit.kind != SearchHit::Kind::Journal || m_lineIndex > 0);
    }
    SearchHit hit() const { return m_hit; }

private:
    // Marks the words not yet found that the text holds; true when there were.
    bool findWords(const QString &text);
    void walkLines(const QString &text, bool scan);
    // Looks for the first word in the part of a line, after what the pieces
    // before left of it.
    void look(QStringView part);
    // The first of the prepared words in a line that folds as it is (or in
    // any line, for an exact search): each word as findWords compares it.
    Found findPrepared(QStringView line) const;

    static constexpr qsizetype kShownTitle = 1000;
    const QStringList &m_words;
    const QList<PreparedWord> &m_prepared;
    bool m_loose;
    QList<bool> m_found;
    qsizetype m_overlap = 0;
    qsizetype m_carryChars = 0;
    QString m_tail; // the end of the text so far, for words across pieces
    QString m_carry; // the end of the unfinished line
    bool m_carryCut = false; // the unfinished line is longer than the carry
    bool m_afterCr = false;
    qint64 m_lineIndex = 0;
    bool m_hitFound = false;
    SearchHit m_hit;
};

} // namespace quilmo
