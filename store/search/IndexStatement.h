// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The SQLite statements of the search index: one prepared statement, its
// values bound and its columns read in the program's types, finalized with
// it; and a statement run once.
#include <QByteArray>
#include <QString>

#include <sqlite3.h>

namespace quilmo {

// Owns one compiled SQLite statement from construction to destruction. Values are bound at
// positions counted from 1, step() moves to a row, and that row's columns are read from 0. After
// reset() the same statement can be bound and stepped again; run() does the step and the reset
// together for statements whose rows aren't needed. Check ok() before use.
class IndexStatement {
public:
    IndexStatement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            m_statement = nullptr;
    }
    // Finalizing null does nothing, so a failed prepare needs no special case. It must run before
    // the connection closes, hence ~IndexTables drops m_prepared first.
    ~IndexStatement() { sqlite3_finalize(m_statement); }
    IndexStatement(const IndexStatement &) = delete;
    IndexStatement &operator=(const IndexStatement &) = delete;

    bool ok() const { return m_statement != nullptr; }
    void bind(int at, qint64 value) { sqlite3_bind_int64(m_statement, at, value); }
    void bind(int at, const QByteArray &utf8)
    {
        // SQLITE_STATIC makes no copy: the caller's bytes must stay alive and unchanged until
        // reset() or destruction.
        sqlite3_bind_text(m_statement, at, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
    }
    void bindBytes(int at, const QByteArray &bytes)
    {
        sqlite3_bind_blob(m_statement, at, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
    }
    void bindNull(int at) { sqlite3_bind_null(m_statement, at); }
    void bind(int at, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        // utf8 dies on return, so SQLite must take its own copy.
        sqlite3_bind_text(m_statement, at, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    int step() { return sqlite3_step(m_statement); }
    void reset()
    {
        sqlite3_reset(m_statement);
        // sqlite3_reset keeps the bindings; clearing them lets go of pointers to callers' bytes.
        sqlite3_clear_bindings(m_statement);
    }
    bool run()
    {
        // Kept before reset(), which also clears the bindings: bind every value again for the next
        // run.
        const int result = sqlite3_step(m_statement);
        reset();
        return result == SQLITE_DONE || result == SQLITE_ROW;
    }
    // NULL reads as 0; where that matters, ask isNull() first, as readState does.
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    bool isNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    QByteArray bytes(int column) const
    {
        // Copied, since SQLite's pointer lasts only until the next step or reset.
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_statement, column)),
                          sqlite3_column_bytes(m_statement, column));
    }
    QString text(int column) const
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column)),
                                 sqlite3_column_bytes(m_statement, column));
    }

private:
    sqlite3_stmt *m_statement = nullptr;
};

// Runs sql once, keeping no statement; false when it failed.
inline bool execute(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace quilmo
