#include "store/libraries/LibraryOnUse.h"

#include <dlfcn.h>
#include <sqlite3.h>
#include <zip.h>

namespace quilmo {
namespace {

struct Library {
    void *handle = nullptr;
    QString problem;
};

Library load(const char *name)
{
    Library library;
    library.handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library.handle) {
        const char *why = dlerror();
        library.problem = why ? QString::fromLocal8Bit(why) : QString::fromLatin1(name);
    }
    return library;
}

// Each library is loaded once, by whichever thread calls it first.
const Library &zipLibrary()
{
    static const Library library = load(kZipLibrary);
    return library;
}

const Library &sqliteLibrary()
{
    static const Library library = load(kSqliteLibrary);
    return library;
}

template <typename Function>
Function functionOf(const Library &library, const char *name)
{
    return library.handle ? reinterpret_cast<Function>(dlsym(library.handle, name)) : nullptr;
}

// Sets what a failed call reports through an out-parameter, when given one.
template <typename T, typename Value>
void report(T *out, Value value)
{
    if (out)
        *out = value;
}

} // namespace

QString zipLibraryProblem() { return zipLibrary().problem; }

} // namespace quilmo

// One function of a library: its own, found once; fallback when the library
// or the function is missing.
#define QUILMO_ON_USE(library, fallback, result, name, parameters, arguments)                                          \
    extern "C" result name parameters                                                                                  \
    {                                                                                                                  \
        static const auto own = quilmo::functionOf<decltype(&::name)>(quilmo::library(), #name);                       \
        if (!own)                                                                                                      \
            return fallback;                                                                                           \
        return own arguments;                                                                                          \
    }

// SQLite: an index that cannot be opened is bypassed by the plain search.
QUILMO_ON_USE(sqliteLibrary, (quilmo::report(db, nullptr), SQLITE_CANTOPEN), int, sqlite3_open,
              (const char *name, sqlite3 **db), (name, db))
QUILMO_ON_USE(sqliteLibrary, (quilmo::report(db, nullptr), SQLITE_CANTOPEN), int, sqlite3_open_v2,
              (const char *name, sqlite3 **db, int flags, const char *vfs), (name, db, flags, vfs))
QUILMO_ON_USE(sqliteLibrary, SQLITE_OK, int, sqlite3_close, (sqlite3 * db), (db))
QUILMO_ON_USE(sqliteLibrary, SQLITE_MISUSE, int, sqlite3_busy_timeout, (sqlite3 * db, int ms), (db, ms))
QUILMO_ON_USE(sqliteLibrary, SQLITE_MISUSE, int, sqlite3_exec,
              (sqlite3 * db, const char *sql, int (*callback)(void *, int, char **, char **), void *state,
               char **error),
              (db, sql, callback, state, error))
QUILMO_ON_USE(sqliteLibrary, SQLITE_MISUSE, int, sqlite3_prepare_v2,
              (sqlite3 * db, const char *sql, int bytes, sqlite3_stmt **statement, const char **tail),
              (db, sql, bytes, statement, tail))
QUILMO_ON_USE(sqliteLibrary, SQLITE_MISUSE, int, sqlite3_step, (sqlite3_stmt * statement), (statement))
QUILMO_ON_USE(sqliteLibrary, SQLITE_OK, int, sqlite3_reset, (sqlite3_stmt * statement), (statement))
QUILMO_ON_USE(sqliteLibrary, SQLITE_OK, int, sqlite3_finalize, (sqlite3_stmt * statement), (statement))
QUILMO_ON_USE(sqliteLibrary, SQLITE_OK, int, sqlite3_clear_bindings, (sqlite3_stmt * statement), (statement))
QUILMO_ON_USE(sqliteLibrary, SQLITE_MISUSE, int, sqlite3_bind_text,
              (sqlite3_stmt * statement, int index, const char *text, int bytes, void (*destroy)(void *)),
              (statement, index, text, bytes, destroy))
QUILMO_ON_USE(sqliteLibrary, SQLITE_MISUSE, int, sqlite3_bind_blob,
              (sqlite3_stmt * statement, int index, const void *bytes, int count, void (*destroy)(void *)),
              (statement, index, bytes, count, destroy))
QUILMO_ON_USE(sqliteLibrary, SQLITE_MISUSE, int, sqlite3_bind_null, (sqlite3_stmt * statement, int index),
              (statement, index))
QUILMO_ON_USE(sqliteLibrary, SQLITE_MISUSE, int, sqlite3_bind_int64,
              (sqlite3_stmt * statement, int index, sqlite3_int64 value), (statement, index, value))
QUILMO_ON_USE(sqliteLibrary, SQLITE_MISUSE, int, sqlite3_bind_pointer,
              (sqlite3_stmt * statement, int index, void *pointer, const char *type, void (*destroy)(void *)),
              (statement, index, pointer, type, destroy))
QUILMO_ON_USE(sqliteLibrary, nullptr, const unsigned char *, sqlite3_column_text,
              (sqlite3_stmt * statement, int column), (statement, column))
QUILMO_ON_USE(sqliteLibrary, nullptr, const void *, sqlite3_column_blob, (sqlite3_stmt * statement, int column),
              (statement, column))
QUILMO_ON_USE(sqliteLibrary, SQLITE_NULL, int, sqlite3_column_type, (sqlite3_stmt * statement, int column),
              (statement, column))
QUILMO_ON_USE(sqliteLibrary, 0, int, sqlite3_column_bytes, (sqlite3_stmt * statement, int column), (statement, column))
QUILMO_ON_USE(sqliteLibrary, 0, sqlite3_int64, sqlite3_column_int64, (sqlite3_stmt * statement, int column),
              (statement, column))
QUILMO_ON_USE(sqliteLibrary, 0, sqlite3_int64, sqlite3_last_insert_rowid, (sqlite3 * db), (db))

// libzip: an archive that cannot be opened is a failed backup; the caller
// asks zipLibraryProblem() for why.
QUILMO_ON_USE(zipLibrary, (quilmo::report(error, ZIP_ER_INTERNAL), nullptr), zip_t *, zip_open,
              (const char *path, int flags, int *error), (path, flags, error))
QUILMO_ON_USE(zipLibrary, -1, int, zip_close, (zip_t * archive), (archive))
QUILMO_ON_USE(zipLibrary, void(), void, zip_discard, (zip_t * archive), (archive))
QUILMO_ON_USE(zipLibrary, nullptr, zip_error_t *, zip_get_error, (zip_t * archive), (archive))
QUILMO_ON_USE(zipLibrary, nullptr, const char *, zip_strerror, (zip_t * archive), (archive))
QUILMO_ON_USE(zipLibrary, nullptr, const char *, zip_file_strerror, (zip_file_t * file), (file))
QUILMO_ON_USE(zipLibrary, void(), void, zip_error_init_with_code, (zip_error_t * error, int code), (error, code))
QUILMO_ON_USE(zipLibrary, void(), void, zip_error_fini, (zip_error_t * error), (error))
QUILMO_ON_USE(zipLibrary, ZIP_ER_INTERNAL, int, zip_error_code_zip, (const zip_error_t *error), (error))
QUILMO_ON_USE(zipLibrary, 0, int, zip_error_code_system, (const zip_error_t *error), (error))
QUILMO_ON_USE(zipLibrary, ZIP_ET_NONE, int, zip_error_system_type, (const zip_error_t *error), (error))
QUILMO_ON_USE(zipLibrary, nullptr, const char *, zip_error_strerror, (zip_error_t * error), (error))
QUILMO_ON_USE(zipLibrary, nullptr, zip_source_t *, zip_source_file,
              (zip_t * archive, const char *path, zip_uint64_t start, zip_int64_t length),
              (archive, path, start, length))
QUILMO_ON_USE(zipLibrary, void(), void, zip_source_free, (zip_source_t * source), (source))
QUILMO_ON_USE(zipLibrary, -1, zip_int64_t, zip_file_add,
              (zip_t * archive, const char *name, zip_source_t *source, zip_flags_t flags),
              (archive, name, source, flags))
QUILMO_ON_USE(zipLibrary, -1, int, zip_register_progress_callback_with_state,
              (zip_t * archive, double precision, zip_progress_callback callback, void (*release)(void *), void *state),
              (archive, precision, callback, release, state))
QUILMO_ON_USE(zipLibrary, -1, int, zip_register_cancel_callback_with_state,
              (zip_t * archive, zip_cancel_callback callback, void (*release)(void *), void *state),
              (archive, callback, release, state))
QUILMO_ON_USE(zipLibrary, -1, zip_int64_t, zip_get_num_entries, (zip_t * archive, zip_flags_t flags), (archive, flags))
QUILMO_ON_USE(zipLibrary, nullptr, const char *, zip_get_name, (zip_t * archive, zip_uint64_t index, zip_flags_t flags),
              (archive, index, flags))
QUILMO_ON_USE(zipLibrary, nullptr, zip_file_t *, zip_fopen_index,
              (zip_t * archive, zip_uint64_t index, zip_flags_t flags), (archive, index, flags))
QUILMO_ON_USE(zipLibrary, -1, zip_int64_t, zip_fread, (zip_file_t * file, void *buffer, zip_uint64_t length),
              (file, buffer, length))
QUILMO_ON_USE(zipLibrary, -1, int, zip_fclose, (zip_file_t * file), (file))
QUILMO_ON_USE(zipLibrary, void(), void, zip_error_init, (zip_error_t * error), (error))
QUILMO_ON_USE(zipLibrary, void(), void, zip_error_set, (zip_error_t * error, int zipError, int systemError),
              (error, zipError, systemError))
QUILMO_ON_USE(zipLibrary, -1, zip_int64_t, zip_error_to_data,
              (const zip_error_t *error, void *data, zip_uint64_t length), (error, data, length))
QUILMO_ON_USE(zipLibrary, void(), void, zip_stat_init, (zip_stat_t * st), (st))
QUILMO_ON_USE(zipLibrary, nullptr, zip_source_t *, zip_source_function_create,
              (zip_source_callback callback, void *state, zip_error_t *error), (callback, state, error))
QUILMO_ON_USE(zipLibrary, nullptr, zip_source_t *, zip_source_function,
              (zip_t * archive, zip_source_callback callback, void *state), (archive, callback, state))
QUILMO_ON_USE(zipLibrary, nullptr, zip_t *, zip_open_from_source,
              (zip_source_t * source, int flags, zip_error_t *error), (source, flags, error))
QUILMO_ON_USE(zipLibrary, -1, int, zip_set_archive_comment, (zip_t * archive, const char *comment, zip_uint16_t length),
              (archive, comment, length))
QUILMO_ON_USE(zipLibrary, nullptr, const char *, zip_get_archive_comment,
              (zip_t * archive, int *length, zip_flags_t flags), (archive, length, flags))
QUILMO_ON_USE(zipLibrary, -1, int, zip_file_set_external_attributes,
              (zip_t * archive, zip_uint64_t index, zip_flags_t flags, zip_uint8_t system, zip_uint32_t attributes),
              (archive, index, flags, system, attributes))
