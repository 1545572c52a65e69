// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real program run as a process for a test, as a shell runs it: its
// arguments as bytes, in a folder, its standard output a pipe or a
// descriptor given, its end told as waitpid tells it (an exit code, or the
// signal that ended it).
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

// The program at program with arguments (UTF-8 or not), in folder, without
// a display, so that a window could not start (it would abort); standard
// output a pipe, or a descriptor given; as the user nobody when asked, where
// the test runs as root (which reads every file).
class ProgramRun {
public:
    ProgramRun(const QByteArray &program, const QList<QByteArray> &arguments, const QString &folder = QString())
        : ProgramRun(program, arguments, QFile::encodeName(folder))
    {}
    // In a folder named by its bytes (not always UTF-8).
    ProgramRun(const QByteArray &program, const QList<QByteArray> &arguments, const QByteArray &folder)
        : m_arguments(QList<QByteArray>{program} + arguments), m_folder(folder)
    {
        for (char **entry = environ; *entry; ++entry) {
            const QByteArray variable(*entry);
            if (!variable.startsWith("DISPLAY=") && !variable.startsWith("WAYLAND_DISPLAY=")
                && !variable.startsWith("QT_QPA_PLATFORM="))
                m_environment << variable;
        }
    }
    ~ProgramRun()
    {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &m_status, 0);
        }
        for (const int fd : {m_out, m_err})
            if (fd >= 0)
                ::close(fd);
    }
    ProgramRun(const ProgramRun &) = delete;
    ProgramRun &operator=(const ProgramRun &) = delete;

    void setStandardOutput(int fd) { m_givenOut = fd; }
    // A variable of the program's environment ("NAME=value") in place of
    // the test's own: a display for a program that shows its window.
    void addEnvironment(const QByteArray &variable)
    {
        const QByteArray name = variable.left(variable.indexOf('=') + 1);
        m_environment.removeIf([&name](const QByteArray &had) { return had.startsWith(name); });
        m_environment << variable;
    }
    void runAsNobody() { m_nobody = true; }

    bool start()
    {
        std::vector<char *> argv;
        for (QByteArray &argument : m_arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<char *> envp;
        for (QByteArray &variable : m_environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        int out[2] = {-1, -1};
        int err[2] = {-1, -1};
        if ((m_givenOut < 0 && ::pipe2(out, O_CLOEXEC) != 0) || ::pipe2(err, O_CLOEXEC) != 0)
            return false;
        const int standardOut = m_givenOut >= 0 ? m_givenOut : out[1];
        const bool nobody = m_nobody && ::geteuid() == 0;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only calls that are safe after fork in a program with threads.
            const int none = ::open("/dev/null", O_RDONLY);
            sigset_t unblocked;
            sigemptyset(&unblocked);
            if ((!m_folder.isEmpty() && ::chdir(m_folder.constData()) != 0) || ::dup2(none, 0) < 0
                || ::dup2(standardOut, 1) < 0 || ::dup2(err[1], 2) < 0
                || (nobody && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                || ::sigprocmask(SIG_SETMASK, &unblocked, nullptr) != 0)
                ::_exit(126);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        if (out[1] >= 0)
            ::close(out[1]);
        ::close(err[1]);
        m_out = out[0];
        m_err = err[0];
        return m_pid > 0;
    }

    pid_t pid() const { return m_pid; }

    // Reads what the program writes until it ends; false when it has not
    // ended within the time (it is then killed).
    bool wait(int seconds = 60)
    {
        QElapsedTimer clock;
        clock.start();
        while (m_out >= 0 || m_err >= 0) {
            pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
            const qint64 left = seconds * 1000 - clock.elapsed();
            if (left <= 0 || ::poll(fds, 2, int(left)) < 0)
                break;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0)
                    continue;
                char buffer[65536];
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    (i == 0 ? out : err).append(buffer, n);
                } else if (n == 0 || errno != EINTR) {
                    ::close(fds[i].fd);
                    (i == 0 ? m_out : m_err) = -1;
                }
            }
        }
        if (m_out >= 0 || m_err >= 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &m_status, 0);
            m_ended = true;
            return false;
        }
        m_ended = ::waitpid(m_pid, &m_status, 0) == m_pid;
        return m_ended;
    }

    int exitCode() const { return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1; }
    int signal() const { return WIFSIGNALED(m_status) ? WTERMSIG(m_status) : 0; }
    QString errText() const { return QString::fromUtf8(err); }

    QByteArray out;
    QByteArray err;

private:
    QList<QByteArray> m_arguments;
    QByteArray m_folder;
    QList<QByteArray> m_environment;
    int m_givenOut = -1;
    bool m_nobody = false;
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_status = 0;
    int m_out = -1;
    int m_err = -1;
};

// Arguments as UTF-8, as a shell in a UTF-8 locale passes them.
inline QList<QByteArray> bytes(const QStringList &arguments)
{
    QList<QByteArray> list;
    for (const QString &argument : arguments)
        list << argument.toUtf8();
    return list;
}

} // namespace testsupport
