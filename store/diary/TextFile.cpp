// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/diary/TextFile.h"

#include "store/diary/Cp932.h"
#include "store/diary/FolderFile.h"

#include <QFile>

#include <cerrno>
#include <limits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quilmo {
namespace {
constexpr qsizetype kChunk = qsizetype(64) * 1024;
} // namespace

TextReader::TextReader(const QString &path)
    : TextReader(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))
{}

TextReader::TextReader(const DataFolder &folder, const QString &name)
    : TextReader(folder.open(QFile::encodeName(name), O_RDONLY | O_NONBLOCK))
{}

TextReader::TextReader(int fd) : m_fd(fd)
{
    // O_NONBLOCK keeps a FIFO named like a data file from hanging the program;
    // anything but a regular file counts as a file that cannot be opened.
    if (m_fd < 0)
        return;
    struct stat st;
    if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close();
        return;
    }
    // O_NONBLOCK has no effect on a regular file's reads; it can stay.
    m_open = true;
    // A small file is read in one call into a buffer of its own size.
    m_chunk = st.st_size < kChunk ? qsizetype(st.st_size) + 1 : kChunk;
}

TextReader::TextReader(const QByteArray &bytes, FromMemory) : m_open(true), m_buffer(bytes), m_eof(true) {}

TextReader::~TextReader() { close(); }

void TextReader::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_eof = true;
    m_open = false;
    m_buffer.clear();
    m_pos = 0;
}

bool TextReader::fill()
{
    if (m_fd < 0 || m_eof)
        return false;
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    const qsizetype had = m_buffer.size();
    m_buffer.resize(had + m_chunk);
    long n;
    do {
        n = readSome(m_fd, m_buffer.data() + had, size_t(m_chunk));
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        if (n < 0)
            m_error = errno;
        m_buffer.truncate(had);
        m_eof = true;
        return false;
    }
    m_buffer.truncate(had + n);
    m_chunk = kChunk; // a file that grew is read on in full chunks
    return true;
}

int TextReader::peek()
{
    if (m_pos >= m_buffer.size() && !fill())
        return -1;
    return static_cast<unsigned char>(m_buffer.at(m_pos));
}

void TextReader::skipLineEnd()
{
    ++m_pos; // the CR
    if (peek() == '\n')
        ++m_pos;
}

bool TextReader::AtEnd() { return peek() < 0; }

bool TextReader::readLineBytes(QByteArray &line)
{
    return readLineBytes(line, std::numeric_limits<qsizetype>::max(), nullptr);
}

bool TextReader::readLineBytes(QByteArray &line, qsizetype maxBytes, bool *truncated)
{
    if (truncated)
        *truncated = false;
    if (peek() < 0)
        return false;
    line.clear();
    // Takes count bytes of the buffer into the line; false when the line is
    // full, the reader then standing after the bytes taken.
    auto take = [&](qsizetype count) {
        const qsizetype room = maxBytes - line.size();
        line.append(m_buffer.constData() + m_pos, qMin(count, room));
        if (count <= room)
            return true;
        m_pos += room;
        if (truncated)
            *truncated = true;
        return false;
    };
    for (;;) {
        const qsizetype cr = m_buffer.indexOf('\r', m_pos);
        if (cr >= 0) {
            if (!take(cr - m_pos))
                return true;
            m_pos = cr;
            skipLineEnd();
            return true;
        }
        if (!take(m_buffer.size() - m_pos))
            return true;
        m_pos = m_buffer.size();
        if (!fill())
            return true; // the last line ends at the end of the file
    }
}

bool TextReader::ReadLine(QString &line)
{
    QByteArray bytes;
    if (!readLineBytes(bytes))
        return false;
    line = decodeCp932(bytes);
    return true;
}

bool TextReader::readFieldBytes(QByteArray &field)
{
    int c = peek();
    if (c < 0)
        return false;
    field.clear();
    if (c == '"') {
        ++m_pos;
        for (;;) {
            const qsizetype quote = m_buffer.indexOf('"', m_pos);
            if (quote >= 0) {
                field.append(m_buffer.constData() + m_pos, quote - m_pos);
                m_pos = quote + 1;
                break;
            }
            field.append(m_buffer.constData() + m_pos, m_buffer.size() - m_pos);
            m_pos = m_buffer.size();
            if (!fill())
                return true; // no closing quote: the field is the rest of the file
        }
        // Pass over whatever stands between the closing quote and the delimiter.
        QByteArray ignored;
        readToDelimiter(ignored);
        return true;
    }
    readToDelimiter(field);
    return true;
}

void TextReader::readToDelimiter(QByteArray &into)
{
    int c;
    while ((c = peek()) >= 0) {
        if (c == ',') {
            ++m_pos;
            return;
        }
        if (c == '\r') {
            skipLineEnd();
            return;
        }
        into.append(char(c));
        ++m_pos;
    }
}

bool TextReader::ReadField(QString &field)
{
    QByteArray bytes;
    if (!readFieldBytes(bytes))
        return false;
    field = decodeCp932(bytes);
    return true;
}

bool matchesPattern(const QString &name, const QString &pattern)
{
    const QString n = name.toCaseFolded();
    const QString p = pattern.toCaseFolded();
    // Iterative wildcard match with backtracking to the last '*'.
    qsizetype ni = 0, pi = 0, star = -1, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p.at(pi) == u'?' || (p.at(pi) != u'*' && p.at(pi) == n.at(ni)))) {
            ++ni;
            ++pi;
        } else if (pi < p.size() && p.at(pi) == u'*') {
            star = pi++;
            mark = ni;
        } else if (star >= 0) {
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p.at(pi) == u'*')
        ++pi;
    return pi == p.size();
}

QStringList ListDir(const QString &folderAndPattern)
{
    const qsizetype slash = folderAndPattern.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QStringLiteral(".") : folderAndPattern.left(slash + 1);
    const QString pattern = folderAndPattern.mid(slash + 1);
    QStringList names;
    forEachEntry(QFile::encodeName(folder), [&](const FolderEntry &entry) {
        if (entry.name[0] == '.')
            return;
        const QString name = QFile::decodeName(entry.name);
        if (!matchesPattern(name, pattern))
            return;
        struct stat st;
        if (fstatat(entry.folderFd, entry.name, &st, 0) != 0 || !S_ISREG(st.st_mode))
            return;
        names.append(name);
    });
    return names;
}

} // namespace quilmo
