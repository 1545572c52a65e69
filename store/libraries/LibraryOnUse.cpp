// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/libraries/LibraryOnUse.h"

#include <dlfcn.h>
#include <sqlite3.h>
#include <zip.h>

#include <type_traits>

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

// The parameters of a function of the list, p1, p2, ... by their types, and
// the same as arguments. A type is written as it is (a function pointer too)
// through type_identity_t.
#define QUILMO_COUNT(...) QUILMO_COUNT_(__VA_ARGS__ __VA_OPT__(, ) 6, 5, 4, 3, 2, 1, 0)
#define QUILMO_COUNT_(a, b, c, d, e, f, count, ...) count
#define QUILMO_GLUE(a, b) QUILMO_GLUE_(a, b)
#define QUILMO_GLUE_(a, b) a##b
#define QUILMO_PARAMETERS(...) QUILMO_GLUE(QUILMO_PARAMETERS_, QUILMO_COUNT(__VA_ARGS__))(__VA_ARGS__)
#define QUILMO_ARGUMENTS(...) QUILMO_GLUE(QUILMO_ARGUMENTS_, QUILMO_COUNT(__VA_ARGS__))
#define QUILMO_P(n, type) std::type_identity_t<type> p##n
#define QUILMO_PARAMETERS_0()
#define QUILMO_PARAMETERS_1(t1) QUILMO_P(1, t1)
#define QUILMO_PARAMETERS_2(t1, t2) QUILMO_P(1, t1), QUILMO_P(2, t2)
#define QUILMO_PARAMETERS_3(t1, t2, t3) QUILMO_PARAMETERS_2(t1, t2), QUILMO_P(3, t3)
#define QUILMO_PARAMETERS_4(t1, t2, t3, t4) QUILMO_PARAMETERS_3(t1, t2, t3), QUILMO_P(4, t4)
#define QUILMO_PARAMETERS_5(t1, t2, t3, t4, t5) QUILMO_PARAMETERS_4(t1, t2, t3, t4), QUILMO_P(5, t5)
#define QUILMO_PARAMETERS_6(t1, t2, t3, t4, t5, t6) QUILMO_PARAMETERS_5(t1, t2, t3, t4, t5), QUILMO_P(6, t6)
#define QUILMO_ARGUMENTS_0
#define QUILMO_ARGUMENTS_1 p1
#define QUILMO_ARGUMENTS_2 p1, p2
#define QUILMO_ARGUMENTS_3 p1, p2, p3
#define QUILMO_ARGUMENTS_4 p1, p2, p3, p4
#define QUILMO_ARGUMENTS_5 p1, p2, p3, p4, p5
#define QUILMO_ARGUMENTS_6 p1, p2, p3, p4, p5, p6

// One function of the list: the library's own, found on the first call;
// fallback when the library or the function is missing.
#define QUILMO_ON_USE(library, result, name, parameters, fallback)                                                     \
    extern "C" result name(QUILMO_PARAMETERS parameters)                                                               \
    {                                                                                                                  \
        using quilmo::report;                                                                                          \
        static const auto own = quilmo::functionOf<decltype(&::name)>(quilmo::library##Library(), #name);              \
        if (!own)                                                                                                      \
            return fallback;                                                                                           \
        return own(QUILMO_ARGUMENTS parameters);                                                                       \
    }
#include "store/libraries/LibraryFunctions.h"
