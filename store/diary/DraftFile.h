// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One draft file: the unsaved text of a journal or health window, kept
// beside the program in the drafts folder of its data folder (Drafts.h),
// never in the diary folder. A draft is UTF-8 text, so that it can be read
// with any editor should the program ever fail to read it:
//
//     quilmo-draft 1
//     folder <the data folder's key>
//     kind journal                        (or health)
//     day 1998/6/5                        (the window's date key)
//     owner <the window's 13 base-36 digits>
//     written 2024-06-05T10:15:00.123+09:00
//     base <device> <inode> <size> <modified ns> <changed ns>    (or: base none)
//     title <bytes, 20 digits>
//     <the window's title>
//     part <bytes, 20 digits>             (once for a journal, eight times for a health record)
//     <the text, LF between its lines>
//     end
//
// Every line ends with LF; a title and a part are their byte count of UTF-8
// and an LF, so that no text can be mistaken for a line of the frame. The
// base is the day's file as the window had read it, which tells whether the
// file changed since. Any other content is a damaged draft: it is named and
// left as it is, never read in part nor removed.
#include "store/calendar/DateKey.h"
#include "store/diary/SharedLines.h"
#include "store/diary/StoredFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace quilmo {

enum class DraftKind { Journal, Health };

// Which draft of which window: the draft's file name in its folder.
struct DraftName {
    DraftKind kind = DraftKind::Journal;
    Day day;
    QString owner; // 13 lower-case base-36 digits, new for every window
    // "1998-06-05.journal.<owner>.draft": the year in at least four digits,
    // so that no two days share a name.
    QString fileName() const;
    bool operator==(const DraftName &other) const;
};
// The draft a file name names, or nothing for any other name.
std::optional<DraftName> draftNamed(const QString &fileName);
// A new owner: 13 random base-36 digits.
QString newDraftOwner();

struct Draft {
    DraftName name;
    QString folderKey; // the data folder's key (folderKey in UserSettings.h)
    QDateTime written;
    FileIdentity base; // the day's file as the window had read it; size -1 when there was none
    QString title; // the journal window's title; empty for a health record
    // A journal: the text. A health record: the eight fields, the last one
    // with LF between its lines.
    std::vector<SharedLines> parts;
};

// The number of parts a draft of the kind has.
int draftParts(DraftKind kind);

// Why a draft file cannot be read. It is left as it is.
enum class DraftDamage {
    None,
    Unreadable, // could not be opened or read (errorNumber)
    NotADraft, // does not begin as a draft does
    NewerVersion, // a draft of a later version of the program
    BadFrame, // a line of the frame is not what it must be
    Cut, // ends before its frame does, or goes on after it
    NotUtf8, // a text that is not UTF-8
    OtherName, // its content names another day, kind or window than its file name
    TooLarge, // larger than any draft the program reads back whole
};

// The largest draft read back whole: well above any text a window holds.
inline constexpr qint64 kMaxDraftBytes = qint64(1) << 30;

// What a draft file holds, as far as it can be told without its whole text:
// all but the text, whose beginning is read. A damaged file says why.
struct DraftSummary {
    QString fileName;
    QString path; // the file's full path, for naming it
    DraftName name;
    QString folderKey;
    QDateTime written;
    FileIdentity base;
    QString title;
    // The beginning of each part (up to kPreviewChars characters).
    QStringList beginnings;
    qint64 size = 0; // the file's size in bytes
    DraftDamage damage = DraftDamage::None;
    int errorNumber = 0; // for Unreadable
    bool damaged() const { return damage != DraftDamage::None; }
};
inline constexpr qsizetype kPreviewChars = 200;

// Writes the draft to fd from where it stands, as the format above; 0 or the
// errno of the write that failed. The text is written as it is encoded, and
// the system is asked to start putting it on disk while the rest is encoded,
// so that the fsync that follows has little left to do.
int writeDraftTo(int fd, const Draft &draft);

// Reads the frame of the draft file open at fd (named fileName) and the
// beginning of each part, checking that the frame is whole, without reading
// the texts.
DraftSummary summarizeDraft(int fd, const QString &fileName);
// Reads the whole draft from the file open at fd; nothing, with the damage
// in damage, when it is damaged.
std::optional<Draft> readDraft(int fd, const QString &fileName, DraftDamage *damage, int *errorNumber = nullptr);

} // namespace quilmo
