// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// libzip and SQLite are loaded when they are first called, not when the
// program starts: the search index is opened a moment after the main window
// shows and archives are written later still, and loading both (with the
// compression and crypto libraries libzip brings) at start cost several
// milliseconds before the first window. LibraryOnUse.cpp defines the
// functions of both that the program calls, as LibraryFunctions.h lists them
// (a line each); each resolves its library's own function on first use. A
// library that cannot be loaded makes its calls fail as the library reports
// a failure (an index that cannot be opened, an archive that cannot be
// opened), so the program runs on without it.
#include <QString>

namespace quilmo {

// The file names of the two libraries, by the version of their interface the
// program is built for.
inline constexpr char kZipLibrary[] = "libzip.so.4";
inline constexpr char kSqliteLibrary[] = "libsqlite3.so.0";

// Nothing when libzip is loaded (loading it if needed), otherwise why not.
QString zipLibraryProblem();

} // namespace quilmo
