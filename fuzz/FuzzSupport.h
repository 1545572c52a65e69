// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the fuzz targets: a scratch working directory in memory, and a
// check that aborts with a message, so that libFuzzer keeps the input.
#include "store/diary/DataFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Gives fuzz targets a scratch directory, small file helpers and a check that ends the process.
// enterScratchFolder has to run before the others, because relative file names and here() depend
// on the current directory. The check is wrapped in do and while (0) so that it stays one
// statement in an if with an else.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);                     \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

inline void enterScratchFolder()
{
    std::string dir = "/dev/shm/quilmo-fuzz-XXXXXX";
    if (access("/dev/shm", W_OK) != 0)
        dir = "/tmp/quilmo-fuzz-XXXXXX";
    // mkdtemp writes the generated name over the X characters, so chdir gets the real path.
    if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0)
        std::abort();
}

// The scratch folder as the diary's folder.
inline const quilmo::DataFolder &here()
{
    // The path is taken at the first call and kept; a later change of directory would not show
    // here.
    static const quilmo::DataFolder folder(QDir::currentPath());
    return folder;
}

inline QByteArray readFile(const char *name)
{
    QFile f(QString::fromLatin1(name));
    if (!f.open(QIODevice::ReadOnly))
        std::abort();
    return f.readAll();
}

inline void writeFile(const char *name, const uint8_t *data, size_t size)
{
    QFile f(QString::fromLatin1(name));
    // Truncating matters because targets reuse a name: a shorter input must not keep the tail of a
    // longer one.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    f.write(reinterpret_cast<const char *>(data), qint64(size));
}
