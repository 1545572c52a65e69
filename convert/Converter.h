#pragma once
// The conversion of a version 6 folder, without any window: the journal files
// are reduced to their first field and the user file to the header and the
// name. The bytes are moved as they are, never decoded, so bytes that are not
// valid CP932 pass through unchanged.
//
// Nothing is lost that can be kept: before a file is rewritten, its bytes are
// copied into a backup folder inside the converted folder, and a file whose
// copy cannot be made, whose content cannot be read, or which is read-only, is
// not rewritten. Every rewrite replaces the file atomically.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quilmo {

// The first field of a file's bytes, as ReadField reads it; empty when the
// bytes hold no field.
QByteArray firstField(const QByteArray &bytes);
// The bytes a journal file is rewritten with: its first field and CR LF.
QByteArray convertedJournal(const QByteArray &bytes);
// The bytes a user file is rewritten with: the header, CR LF, the first
// field up to its first CR, CR LF.
QByteArray convertedUserFile(const QByteArray &bytes);

// The folder path with "/" at its end.
QString folderWithSlash(const QString &folder);
// The name of the folder's user file, found without regard to letter case
// ("User.usr" itself when it exists), or empty text.
QString findUserFile(const QString &folder);
// Whether the folder holds a user file of the older format.
bool needsConversion(const QString &folder);

class ConversionRun {
public:
    // Lists the journal files and the user file of the folder, once, before
    // anything is rewritten.
    explicit ConversionRun(const QString &folder);

    const QString &folder() const { return m_folder; }
    const QStringList &journalFiles() const { return m_journals; }
    const QString &userFile() const { return m_userFile; }
    // The backup folder, once one was made.
    const QString &backupFolder() const { return m_backup; }

    // Converts one journal file or the user file. False when the file was left
    // as it was; failures() then says why.
    bool convertJournal(const QString &name);
    bool convertUserFile();

    const QStringList &failures() const { return m_failures; }

private:
    bool rewrite(const QString &name, const QString &canonicalName, QByteArray (*convert)(const QByteArray &));
    bool backUp(const QString &name, const QByteArray &bytes);

    QString m_folder;
    QStringList m_journals;
    QString m_userFile;
    QString m_backup;
    QStringList m_failures;
};

} // namespace quilmo
