// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The conversion of a version 6 folder, without any window: the journal files
// are reduced to their first field and the user file to the header and the
// name. The bytes are moved as they are, never decoded, so bytes that are not
// valid CP932 pass through unchanged.
//
// Nothing is lost that can be kept: before a file is rewritten, its bytes are
// copied into a backup folder inside the converted folder, and a file whose
// copy cannot be made, whose content cannot be read, or which is read-only, is
// not rewritten. Every rewrite replaces the file atomically. Only regular
// files of the folder itself are read and rewritten: a symbolic link is left as
// it is. Files are streamed, so memory stays bounded whatever their size.
#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace quilmo {

// Finds the first field of a file, as ReadField reads it, in pieces fed one
// after another: each call says which part of the piece belongs to the field.
// With stopAtCr the field also ends at its first CR (the user's name).
class FirstFieldScanner {
public:
    explicit FirstFieldScanner(bool stopAtCr = false) : m_stopAtCr(stopAtCr) {}
    // The part of the piece that belongs to the field, as offset and length.
    std::pair<qsizetype, qsizetype> feed(const char *data, qsizetype size);
    bool done() const { return m_state == State::Done; }

private:
    enum class State { Start, Quoted, Plain, Done };
    State m_state = State::Start;
    bool m_stopAtCr;
};

// Whether the open journal file has the form version 6 wrote: a double quote,
// text without a double quote (line breaks allowed), the closing double
// quote, then either nothing more or the rest of that line as version 6 wrote
// the day's other fields (a comma, then numbers, #…# dates, #TRUE#/#FALSE#
// and double-quoted ASCII, separated by commas; at most 4096 bytes), and
// after it nothing but CR and LF. Read a buffer at a time from the start;
// Unreadable leaves errno set.
enum class JournalForm { Older, Other, Unreadable };
JournalForm olderJournalForm(int fd);

// The folder path with "/" at its end.
QString folderWithSlash(const QString &folder);
// The name of the folder's user file, found without regard to letter case
// ("User.usr" itself when it exists), or empty text.
QString findUserFile(const QString &folder);
// Whether the folder holds a user file of the older format.
bool needsConversion(const QString &folder);

// A file that a run left as it was, and why.
struct Unconverted {
    enum class Why {
        Link, // a symbolic link: what it points to is not ours to rewrite
        NotRegular, // a folder, a FIFO or a device named like a data file
        Unreadable, // it could not be opened or read; systemText says why
        ReadOnly, // the user may not write it
        NoBackup, // its copy could not be made in the backup folder
        WriteFailed, // replacing it failed; systemText says why
        ConvertedBefore, // an earlier run's backup folder keeps its original
        NotOlderFormat, // a journal not of the older form: maybe of this version, whose body a conversion would cut
        ConflictCopy, // another version a sync tool left beside a day's file: never rewritten nor renamed
    };
    QString name;
    Why why = Why::Unreadable;
    QString systemText;
};

class ConversionRun {
public:
    // Lists the journal files and the user file of the folder, and what the
    // backup folders of earlier runs keep, once, before anything is rewritten.
    explicit ConversionRun(const QString &folder);

    const QString &folder() const { return m_folder; }
    const QStringList &journalFiles() const { return m_journals; }
    const QString &userFile() const { return m_userFile; }
    // The backup folder, once one was made.
    const QString &backupFolder() const { return m_backup; }

    // Converts one journal file or the user file. False when the file was left
    // as it was; unconverted() then says why.
    bool convertJournal(const QString &name);
    bool convertUserFile();

    const QList<Unconverted> &unconverted() const { return m_unconverted; }

private:
    bool rewrite(const QString &name, const QString &canonicalName, bool journal);
    bool backUp(const QString &name, int fd, qint64 size);
    bool leave(const QString &name, Unconverted::Why why, int errorNumber = 0);

    QString m_folder;
    QStringList m_journals;
    QString m_userFile;
    QSet<QString> m_keptBefore; // case-folded names in earlier backup folders
    QString m_backup;
    QList<Unconverted> m_unconverted;
};

} // namespace quilmo
