// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The folder a diary lives in, as one value: the folder is opened once, and
// every file of the diary is reached from that open folder by its name, so
// the bytes of the folder's own name (a copy from Windows named in CP932,
// say) never matter. The program makes it once at start from its working
// directory and hands it to everything that reads or writes the diary;
// nothing else looks at the working directory. Copies share the open folder.
#include "store/calendar/DateKey.h"
#include "store/diary/Result.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace quilmo {

class DataFolder {
public:
    // The folder at path, made absolute (not resolved: a folder reached
    // through a link is named as the user named it), and opened.
    explicit DataFolder(const QString &path);
    // The same from the path's own bytes, which need not be UTF-8.
    explicit DataFolder(const QByteArray &nativePath);

    // The open folder; -1 when it could not be opened (then nothing is read
    // from it and nothing written).
    int fd() const;
    // The path as the system has it, and as the user reads it (a byte that
    // is not UTF-8 shows as U+FFFD).
    const QByteArray &nativePath() const { return m_native; }
    const QString &path() const { return m_path; }
    // A file of the folder by its name, for showing.
    QString file(const QString &name) const;
    // "<folder>/19986d5.dia" and "<folder>/19986d5.hlt" for 5 June 1998.
    QString journalFile(const Day &day) const;
    QString healthFile(const Day &day) const;
    // "<folder>/User.usr".
    QString userFile() const;
    // A path that reaches the open folder itself, for watching it (the
    // folder's own name may not be one Qt can spell).
    QString watchPath() const;

    // Opens a file of the folder by its name (openInFolder: a link out of
    // the folder is refused with kLinkOutOfFolder); -1 with errno.
    int open(const QByteArray &name, int flags, int mode = 0) const;
    // Whether the folder's path still names the folder that was opened, as
    // every write asks first: a folder moved, or removed and another put in
    // its place, is not written into (FolderMoved).
    Result checkStillThere() const;

    // The result of an operation on a file of the folder, naming the file by
    // its name in the folder, as messages about the diary's own files do.
    Result named(Result result) const;

private:
    struct Opened;
    QByteArray m_native;
    QString m_path;
    std::shared_ptr<const Opened> m_open;
};

// The names of a day's files in the folder: "19986d5.dia", "19986d5.hlt".
QString journalFileName(const Day &day);
QString healthFileName(const Day &day);

} // namespace quilmo
