// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The terms of the search index. A file's folded text (foldForSearch), to
// which a line break is added, holds a term for every pair of neighbouring
// characters in it (so every character begins a term): the first
// character's UTF-8 bytes and a bucket of the second, one of 64 printable
// ASCII bytes. A word of two characters or more may be in a file only if the
// term of each of its pairs is, and a word of one character only if a term
// begins with it. Buckets keep the number of distinct terms, which is what an
// FTS5 index grows and slows with, at most 64 for each character; the files
// a bucket lets in needlessly are dropped when the hits are confirmed
// against the files.
#include <QByteArray>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace quilmo {

// The distinct terms of a folded text and the line break added to it, one
// after another, each its first character's UTF-8 bytes and a bucket byte:
// what the index's tokenizer cuts apart again. Made where the file is read,
// so FTS5 is handed each term of a file once. A surrogate without its pair
// counts as U+FFFD, as in UTF-8 from Qt.
QByteArray indexTermsOf(const QString &folded);
// Adds to terms the FTS5 match terms a file must hold to hold the folded
// word (a phrase of one term each; a prefix for a word of one character).
void addQueryTerms(const QString &word, QStringList &terms);
// Makes the index's tokenizer, "quilmo_pairs", known to the connection.
bool registerIndexTokenizer(sqlite3 *db);

} // namespace quilmo
