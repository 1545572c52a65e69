// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Ways to make a write fail for real, also as root (which ignores permission
// bits): an immutable file, a tiny file system, an unprivileged child process.
#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QTest>

#include "store/diary/TextFile.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

inline bool setImmutable(const QString &path, bool on)
{
    return QProcess::execute("chattr", {on ? "+i" : "-i", path}) == 0;
}

// A tmpfs of the given size mounted on a new folder below parent; unmounted on
// destruction. isMounted() is false where mounting is not allowed.
class TinyFileSystem {
public:
    TinyFileSystem(const QString &parent, const QString &size) : m_path(parent + "/tiny")
    {
        QDir().mkpath(m_path);
        const QByteArray options = "size=" + size.toLatin1();
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~TinyFileSystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    bool isMounted() const { return m_mounted; }
    QString path() const { return m_path; }

private:
    QString m_path;
    bool m_mounted = false;
};

// Makes every read of a data file fail with EIO once the first four bytes of
// the file are read, as a disk error part-way through a file would; the
// system's read comes back when the object goes.
class FailingReads {
public:
    FailingReads() { quilmo::setReadFunctionForTesting(&failAfterFourBytes); }
    ~FailingReads() { quilmo::setReadFunctionForTesting(nullptr); }

private:
    static long failAfterFourBytes(int fd, void *buffer, unsigned long size)
    {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        if (at >= 4) {
            errno = EIO;
            return -1;
        }
        return long(::read(fd, buffer, std::min<unsigned long>(size, 4 - at)));
    }
};

// Why a check that needs to make a file immutable cannot run here.
inline const char *immutableSkipReason()
{
    return ::geteuid() == 0 ? "chattr +i is not supported on this file system"
                            : "making a file immutable (chattr +i) needs root";
}

// Runs work in a child process as an unprivileged user and returns its exit
// code (or -1 when the child did not exit normally): as root, the child
// becomes the user nobody; anyone else is unprivileged already. The work must
// not touch Qt objects that need the parent's event loop.
inline int runAsNobody(const std::function<int()> &work)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(100);
        _exit(work());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace testsupport
