// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/EndSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quilmo {
namespace {

// The handler only writes a byte; the event loop reads it.
int wakeFds[2] = {-1, -1};
// Zero means no signal has come; the type is one a signal handler may write.
volatile std::sig_atomic_t endSignal = 0;

extern "C" void onEndSignal(int signal)
{
    // Stored before the byte is written, so the number is there once the event loop wakes.
    endSignal = signal;
    const char byte = 1;
    (void)!::write(wakeFds[0], &byte, 1);
}

} // namespace

EndSignals::EndSignals(QObject *parent) : QObject(parent)
{
    // Without the sockets no handler is installed, and the signals keep the action they had.
    // Non-blocking, so that neither the handler's write nor the emptying read can hang.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wakeFds) != 0)
        return;
    m_notifier = new QSocketNotifier(wakeFds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [] {
        char byte;
        // Empties the socket, or the notifier would fire again for bytes left over.
        while (::read(wakeFds[1], &byte, 1) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND; // a second signal ends the program at once
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        // A signal ignored by whoever started the program stays ignored.
        struct sigaction before = {};
        // The first call passes no new action and so only reads the present one.
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(signal, &action, nullptr);
    }
}

EndSignals::~EndSignals()
{
    // The notifier goes before the descriptor it watches is closed.
    delete m_notifier;
    for (int &fd : wakeFds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void EndSignals::endAsSignalled() const
{
    const int signal = endSignal;
    if (signal == 0)
        return;
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    std::raise(signal);
    // Reached only if the raised signal did not end the program; the status follows the shell's
    // convention, 143 for SIGTERM (15).
    _exit(128 + signal);
}

} // namespace quilmo
