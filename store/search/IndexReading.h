// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Day files read for the search index: each file's identity and the terms of
// its folded text, one file at a time or many read ahead on other threads.
#include "store/diary/DayFiles.h"
#include "store/diary/StoredFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace quilmo {

// A file as the index takes it: its identity, looked up on the open file
// before its bytes are read (so a change made while it is read shows as
// another identity next time), and its text. A file too large, unreadable
// now or read short is not indexed: a search reads it (and tells it
// unreadable) until it changes.
struct IndexedText {
    FileIdentity identity;
    bool read = false; // not too large to read
    bool indexed = false; // read whole
    bool linked = false; // the file has more than one name
    QByteArray terms; // of the folded text (indexTermsOf)
};

// The file of the folder open at dir as the index takes it; none when there
// is no regular file of that name, or it is a link out of the folder. bytes
// and text are room kept from file to file.
std::optional<IndexedText> readForIndex(int dir, const QByteArray &encodedName, QByteArray &bytes, QString &text);

// Reads the files at toTake in files, in that order, a few batches ahead on
// other threads, and hands each that is still there to take(at, text) on this
// thread, at its index in files; false when take did, or when stop became
// true.
bool readAheadForIndex(int dir, const QList<DayFile> &files, const std::vector<qsizetype> &toTake,
                       const std::atomic<bool> &stop,
                       const std::function<bool(qsizetype at, const IndexedText &text)> &take);

} // namespace quilmo
