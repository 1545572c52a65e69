// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text line files: CP932 text with CR LF line ends, read line by line or field
// by field and written value by value. Every format of the program rests on
// these few operations.
#include "store/diary/Result.h"
#include "store/diary/StoredFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace quilmo {

// A file opened for reading. It is closed when the reader goes out of scope, so
// every path through a caller closes it. A file that cannot be opened, or a
// read past its end, simply fails; a read that the system refuses part-way
// ends the reading as well, and error() then tells it from the end of the file.
class TextReader {
public:
    explicit TextReader(const QString &path);
    // A file of the data folder by its name; a link out of the folder does
    // not open.
    TextReader(const DataFolder &folder, const QString &name);
    // Reads bytes already in memory as if they were a file.
    struct FromMemory {};
    TextReader(const QByteArray &bytes, FromMemory);
    ~TextReader();
    TextReader(const TextReader &) = delete;
    TextReader &operator=(const TextReader &) = delete;

    bool isOpen() const { return m_open; }

    // The characters up to the next CR; an LF right after that CR is skipped.
    // A CR alone ends a line too; an LF after no CR is an ordinary character.
    // The last line may end at the end of the file. Fails when nothing is left.
    bool ReadLine(QString &line);
    bool readLineBytes(QByteArray &line);
    // The same, reading at most maxBytes of the line: a longer line is cut
    // there and truncated is set; the reader then stands inside that line.
    bool readLineBytes(QByteArray &line, qsizetype maxBytes, bool *truncated);

    // One comma-delimited field. A field that begins with a double quote runs to
    // the next double quote and may hold commas, CR and LF; the quotes are not
    // part of it, and a doubled quote is no escape. After the closing quote the
    // rest up to the next comma or line end is passed over. A missing closing
    // quote makes the field run to the end of the file. Any other field ends at
    // the next comma or line end. Fails when nothing is left.
    bool ReadField(QString &field);
    bool readFieldBytes(QByteArray &field);

    // True when nothing is left to read; at once for an empty file.
    bool AtEnd();

    void close();

    // errno of a read that failed before the end of the file; 0 otherwise.
    int error() const { return m_error; }

private:
    explicit TextReader(int fd); // takes the open file (or a failed open, -1)
    bool fill(); // reads more bytes; false at the end or on an error
    int peek(); // the next byte, or -1 at the end
    void skipLineEnd(); // consumes a CR and the LF right after it
    // Appends the bytes up to the next comma or line end, which is consumed.
    void readToDelimiter(QByteArray &into);

    int m_fd = -1;
    bool m_open = false;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qsizetype m_chunk = 0;
    bool m_eof = false;
    int m_error = 0;
};

// The names of the plain files in a folder that match a pattern, given as the
// folder followed by the pattern ("dir/*.dia"; a name alone means the working
// directory). '*' is any run of characters and '?' one character; letter case
// is ignored; a name without wildcards matches only itself. Folders and hidden
// files (names beginning with a dot) are not listed. The order is the file
// system's.
QStringList ListDir(const QString &folderAndPattern);

// Case-insensitive wildcard match of one name, as ListDir uses it.
bool matchesPattern(const QString &name, const QString &pattern);

} // namespace quilmo
