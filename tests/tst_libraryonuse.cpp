// SPDX-License-Identifier: GPL-3.0-or-later
// libzip and SQLite loaded on first use: neither is in the process before a
// function of it is called, every function of the list is found in the
// library the program is built for (a missing one would quietly fail as the
// library's fallback), and a call reaches the library's own function.
#include "store/libraries/LibraryOnUse.h"

#include <QTest>

#include <dlfcn.h>
#include <sqlite3.h>
#include <zip.h>

using namespace quilmo;

namespace {

struct ListedFunction {
    const char *library;
    const char *name;
};

// The list itself, as library and name.
constexpr ListedFunction kListed[] = {
#define QUILMO_ON_USE(library, result, name, parameters, fallback) {#library, #name},
#include "store/libraries/LibraryFunctions.h"
#undef QUILMO_ON_USE
};

const char *fileOf(const QByteArray &library) { return library == "zip" ? kZipLibrary : kSqliteLibrary; }

// Whether the library is in the process, without loading it.
bool isLoaded(const char *file)
{
    void *handle = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace

class TestLibraryOnUse : public QObject {
    Q_OBJECT
private slots:
    // First: the process has called nothing of either library yet.
    void nothingLoadedBeforeTheFirstCall();
    void callsReachTheLibraries();
    void everyListedFunctionIsInItsLibrary_data();
    void everyListedFunctionIsInItsLibrary();
};

void TestLibraryOnUse::nothingLoadedBeforeTheFirstCall()
{
    QVERIFY(!isLoaded(kZipLibrary));
    QVERIFY(!isLoaded(kSqliteLibrary));
}

void TestLibraryOnUse::callsReachTheLibraries()
{
    QCOMPARE(zipLibraryProblem(), QString());
    QVERIFY(isLoaded(kZipLibrary));
    zip_error_t error;
    zip_error_init_with_code(&error, ZIP_ER_NOENT);
    QCOMPARE(zip_error_code_zip(&error), ZIP_ER_NOENT);
    QVERIFY(zip_error_strerror(&error) != nullptr);
    zip_error_fini(&error);

    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
    QVERIFY(db);
    QVERIFY(isLoaded(kSqliteLibrary));
    sqlite3_stmt *statement = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db, "SELECT 40 + 2", -1, &statement, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_step(statement), SQLITE_ROW);
    QCOMPARE(sqlite3_column_int64(statement, 0), sqlite3_int64(42));
    QCOMPARE(sqlite3_finalize(statement), SQLITE_OK);
    QCOMPARE(sqlite3_close(db), SQLITE_OK);
}

void TestLibraryOnUse::everyListedFunctionIsInItsLibrary_data()
{
    QTest::addColumn<QByteArray>("library");
    QTest::addColumn<QByteArray>("name");
    QVERIFY(std::size(kListed) > 50);
    for (const ListedFunction &function : kListed)
        QTest::newRow(function.name) << QByteArray(function.library) << QByteArray(function.name);
}

void TestLibraryOnUse::everyListedFunctionIsInItsLibrary()
{
    QFETCH(QByteArray, library);
    QFETCH(QByteArray, name);
    QVERIFY(library == "zip" || library == "sqlite");
    void *handle = dlopen(fileOf(library), RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(handle, dlerror());
    QVERIFY2(dlsym(handle, name.constData()), name.constData());
    dlclose(handle);
}

QTEST_GUILESS_MAIN(TestLibraryOnUse)
#include "tst_libraryonuse.moc"
