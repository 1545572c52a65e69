// SPDX-License-Identifier: GPL-3.0-or-later
// The functions of SQLite and libzip that the program calls, each named once,
// a line each:
//
//   QUILMO_ON_USE(library, result type, name, (parameter types), fallback)
//
// library is sqlite or zip. LibraryOnUse.cpp makes of each line the program's
// own function of that name, which loads its library on the first call of
// any of its functions, finds the library's own function once and calls it.
// A function the program newly calls from either library needs its line
// here, or the program does not link ("undefined reference to ..."). The
// types are those of the library's header: the compiler refuses a line that
// differs from it. fallback is what a call returns when its library cannot be
// loaded or lacks the function, as the library reports a failure; it may name
// the parameters p1, p2, ... in their order, and report(p, value) sets an
// out-parameter when the caller gave one.
//
// No include guard: each file that includes this defines QUILMO_ON_USE first.
#ifndef QUILMO_ON_USE
#error "Define QUILMO_ON_USE(library, result, name, parameters, fallback) before including this list."
#endif

// SQLite: an index that cannot be opened is bypassed by the plain search.
QUILMO_ON_USE(sqlite, int, sqlite3_open, (const char *, sqlite3 **), (report(p2, nullptr), SQLITE_CANTOPEN))
QUILMO_ON_USE(sqlite, int, sqlite3_open_v2, (const char *, sqlite3 **, int, const char *),
              (report(p2, nullptr), SQLITE_CANTOPEN))
QUILMO_ON_USE(sqlite, int, sqlite3_close, (sqlite3 *), SQLITE_OK)
QUILMO_ON_USE(sqlite, int, sqlite3_busy_timeout, (sqlite3 *, int), SQLITE_MISUSE)
QUILMO_ON_USE(sqlite, int, sqlite3_exec,
              (sqlite3 *, const char *, int (*)(void *, int, char **, char **), void *, char **), SQLITE_MISUSE)
QUILMO_ON_USE(sqlite, int, sqlite3_prepare_v2, (sqlite3 *, const char *, int, sqlite3_stmt **, const char **),
              SQLITE_MISUSE)
QUILMO_ON_USE(sqlite, int, sqlite3_step, (sqlite3_stmt *), SQLITE_MISUSE)
QUILMO_ON_USE(sqlite, int, sqlite3_reset, (sqlite3_stmt *), SQLITE_OK)
QUILMO_ON_USE(sqlite, int, sqlite3_finalize, (sqlite3_stmt *), SQLITE_OK)
QUILMO_ON_USE(sqlite, int, sqlite3_clear_bindings, (sqlite3_stmt *), SQLITE_OK)
QUILMO_ON_USE(sqlite, int, sqlite3_bind_text, (sqlite3_stmt *, int, const char *, int, void (*)(void *)), SQLITE_MISUSE)
QUILMO_ON_USE(sqlite, int, sqlite3_bind_blob, (sqlite3_stmt *, int, const void *, int, void (*)(void *)), SQLITE_MISUSE)
QUILMO_ON_USE(sqlite, int, sqlite3_bind_null, (sqlite3_stmt *, int), SQLITE_MISUSE)
QUILMO_ON_USE(sqlite, int, sqlite3_bind_int64, (sqlite3_stmt *, int, sqlite3_int64), SQLITE_MISUSE)
QUILMO_ON_USE(sqlite, int, sqlite3_bind_pointer, (sqlite3_stmt *, int, void *, const char *, void (*)(void *)),
              SQLITE_MISUSE)
QUILMO_ON_USE(sqlite, const unsigned char *, sqlite3_column_text, (sqlite3_stmt *, int), nullptr)
QUILMO_ON_USE(sqlite, const void *, sqlite3_column_blob, (sqlite3_stmt *, int), nullptr)
QUILMO_ON_USE(sqlite, int, sqlite3_column_type, (sqlite3_stmt *, int), SQLITE_NULL)
QUILMO_ON_USE(sqlite, int, sqlite3_column_bytes, (sqlite3_stmt *, int), 0)
QUILMO_ON_USE(sqlite, sqlite3_int64, sqlite3_column_int64, (sqlite3_stmt *, int), 0)
QUILMO_ON_USE(sqlite, sqlite3_int64, sqlite3_last_insert_rowid, (sqlite3 *), 0)

// libzip: an archive that cannot be opened is a failed backup; the caller
// asks zipLibraryProblem() for why.
QUILMO_ON_USE(zip, zip_t *, zip_open, (const char *, int, int *), (report(p3, ZIP_ER_INTERNAL), nullptr))
QUILMO_ON_USE(zip, zip_t *, zip_open_from_source, (zip_source_t *, int, zip_error_t *), nullptr)
QUILMO_ON_USE(zip, int, zip_close, (zip_t *), -1)
QUILMO_ON_USE(zip, void, zip_discard, (zip_t *), void())
QUILMO_ON_USE(zip, zip_error_t *, zip_get_error, (zip_t *), nullptr)
QUILMO_ON_USE(zip, const char *, zip_strerror, (zip_t *), nullptr)
QUILMO_ON_USE(zip, const char *, zip_file_strerror, (zip_file_t *), nullptr)
QUILMO_ON_USE(zip, void, zip_error_init, (zip_error_t *), void())
QUILMO_ON_USE(zip, void, zip_error_init_with_code, (zip_error_t *, int), void())
QUILMO_ON_USE(zip, void, zip_error_fini, (zip_error_t *), void())
QUILMO_ON_USE(zip, void, zip_error_set, (zip_error_t *, int, int), void())
QUILMO_ON_USE(zip, int, zip_error_code_zip, (const zip_error_t *), ZIP_ER_INTERNAL)
QUILMO_ON_USE(zip, int, zip_error_code_system, (const zip_error_t *), 0)
QUILMO_ON_USE(zip, int, zip_error_system_type, (const zip_error_t *), ZIP_ET_NONE)
QUILMO_ON_USE(zip, const char *, zip_error_strerror, (zip_error_t *), nullptr)
QUILMO_ON_USE(zip, zip_int64_t, zip_error_to_data, (const zip_error_t *, void *, zip_uint64_t), -1)
QUILMO_ON_USE(zip, zip_source_t *, zip_source_file, (zip_t *, const char *, zip_uint64_t, zip_int64_t), nullptr)
QUILMO_ON_USE(zip, zip_source_t *, zip_source_function, (zip_t *, zip_source_callback, void *), nullptr)
QUILMO_ON_USE(zip, zip_source_t *, zip_source_function_create, (zip_source_callback, void *, zip_error_t *), nullptr)
QUILMO_ON_USE(zip, void, zip_source_free, (zip_source_t *), void())
QUILMO_ON_USE(zip, void, zip_stat_init, (zip_stat_t *), void())
QUILMO_ON_USE(zip, zip_int64_t, zip_file_add, (zip_t *, const char *, zip_source_t *, zip_flags_t), -1)
QUILMO_ON_USE(zip, int, zip_file_set_external_attributes,
              (zip_t *, zip_uint64_t, zip_flags_t, zip_uint8_t, zip_uint32_t), -1)
QUILMO_ON_USE(zip, int, zip_set_archive_comment, (zip_t *, const char *, zip_uint16_t), -1)
QUILMO_ON_USE(zip, const char *, zip_get_archive_comment, (zip_t *, int *, zip_flags_t), nullptr)
QUILMO_ON_USE(zip, int, zip_register_progress_callback_with_state,
              (zip_t *, double, zip_progress_callback, void (*)(void *), void *), -1)
QUILMO_ON_USE(zip, int, zip_register_cancel_callback_with_state,
              (zip_t *, zip_cancel_callback, void (*)(void *), void *), -1)
QUILMO_ON_USE(zip, zip_int64_t, zip_get_num_entries, (zip_t *, zip_flags_t), -1)
QUILMO_ON_USE(zip, const char *, zip_get_name, (zip_t *, zip_uint64_t, zip_flags_t), nullptr)
QUILMO_ON_USE(zip, zip_int64_t, zip_name_locate, (zip_t *, const char *, zip_flags_t), -1)
QUILMO_ON_USE(zip, zip_file_t *, zip_fopen_index, (zip_t *, zip_uint64_t, zip_flags_t), nullptr)
QUILMO_ON_USE(zip, zip_int64_t, zip_fread, (zip_file_t *, void *, zip_uint64_t), -1)
QUILMO_ON_USE(zip, int, zip_fclose, (zip_file_t *), -1)
// Locked archives: every member AES-256 (WinZip's form), read back with the
// password.
QUILMO_ON_USE(zip, int, zip_encryption_method_supported, (zip_uint16_t, int), 0)
QUILMO_ON_USE(zip, int, zip_file_set_encryption, (zip_t *, zip_uint64_t, zip_uint16_t, const char *), -1)
QUILMO_ON_USE(zip, int, zip_set_default_password, (zip_t *, const char *), -1)
QUILMO_ON_USE(zip, zip_file_t *, zip_fopen_index_encrypted, (zip_t *, zip_uint64_t, zip_flags_t, const char *), nullptr)
QUILMO_ON_USE(zip, int, zip_stat_index, (zip_t *, zip_uint64_t, zip_flags_t, zip_stat_t *), -1)
QUILMO_ON_USE(zip, zip_error_t *, zip_file_get_error, (zip_file_t *), nullptr)
