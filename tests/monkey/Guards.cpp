// SPDX-License-Identifier: GPL-3.0-or-later
// What stops a run and says why: the recent actions kept for a crash report,
// the handlers of fatal signals, the Qt messages that reveal a fault, and a
// watchdog thread whose queued pings the GUI thread must answer in time.
#include "Monkey.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <execinfo.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace monkey {

namespace {

constexpr int kKept = 40;
constexpr int kLine = 240;
char g_lines[kKept][kLine];
long g_numbers[kKept];
std::atomic<long> g_count{0};
std::atomic<std::uint64_t> g_seed{0};
std::atomic<long> g_action{0};

void say(int fd, const char *text) { (void)!write(fd, text, strlen(text)); }

void sayNumber(int fd, unsigned long long n)
{
    char digits[24];
    int i = 23;
    digits[i] = 0;
    do {
        digits[--i] = char('0' + n % 10);
        n /= 10;
    } while (n && i > 0);
    say(fd, digits + i);
}

pthread_t g_guiThread;

// The GUI thread's stack, written by the GUI thread itself when the watchdog
// finds it not answering.
void onStackWanted(int)
{
    void *frames[64];
    const int count = backtrace(frames, 64);
    say(2, "\nmonkey: the GUI thread is at:\n");
    backtrace_symbols_fd(frames, count, 2);
}

void onFatalSignal(int sig)
{
    say(2, "\nmonkey: fatal signal ");
    sayNumber(2, unsigned(sig));
    printRecentActions(2);
    signal(sig, SIG_DFL);
    raise(sig);
}

} // namespace

void setCurrent(std::uint64_t seed, long action)
{
    g_seed = seed;
    g_action = action;
}

void logAction(long number, const char *text)
{
    static const bool verbose = qEnvironmentVariableIsSet("QUILMO_MONKEY_VERBOSE");
    if (verbose)
        std::fprintf(stderr, "#%ld %s\n", number, text);
    const long slot = g_count.fetch_add(1) % kKept;
    g_numbers[slot] = number;
    strncpy(g_lines[slot], text, kLine - 1);
    g_lines[slot][kLine - 1] = 0;
}

// Async-signal-safe: only write(2) on fixed buffers.
void printRecentActions(int fd)
{
    say(fd, "\nmonkey: seed ");
    sayNumber(fd, g_seed.load());
    say(fd, ", action ");
    sayNumber(fd, (unsigned long long)g_action.load());
    say(fd, "; replay with --seed ");
    sayNumber(fd, g_seed.load());
    say(fd, " --actions ");
    sayNumber(fd, (unsigned long long)g_action.load() + 1);
    say(fd, "\nmonkey: the last actions:\n");
    const long count = g_count.load();
    for (long i = count > kKept ? count - kKept : 0; i < count; ++i) {
        say(fd, "  #");
        sayNumber(fd, (unsigned long long)g_numbers[i % kKept]);
        say(fd, " ");
        say(fd, g_lines[i % kKept]);
        say(fd, "\n");
    }
}

void fail(const QString &what)
{
    const QByteArray text = "\nmonkey: FAILED: " + what.toUtf8() + '\n';
    say(2, text.constData());
    printRecentActions(2);
    _exit(1);
}

void installCrashHandlers()
{
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
        signal(sig, onFatalSignal);
    signal(SIGPIPE, SIG_IGN);
    g_guiThread = pthread_self();
    signal(SIGUSR1, onStackWanted);
}

namespace {

std::mutex g_censusMutex;
std::map<std::pair<int, const char *>, long> g_census;

// The census's largest counts, for a stall's report.
void printCensus(int fd)
{
    std::vector<std::pair<long, std::pair<int, const char *>>> counts;
    {
        std::lock_guard lock(g_censusMutex);
        for (const auto &[key, count] : g_census)
            counts.push_back({count, key});
    }
    std::sort(counts.rbegin(), counts.rend());
    say(fd, "monkey: events posted during the action (count, event type, receiver):\n");
    for (size_t i = 0; i < counts.size() && i < 8; ++i) {
        say(fd, "  ");
        sayNumber(fd, (unsigned long long)counts[i].first);
        say(fd, " type ");
        sayNumber(fd, (unsigned long long)counts[i].second.first);
        say(fd, " to ");
        say(fd, counts[i].second.second);
        say(fd, "\n");
    }
}

} // namespace

void countPosted(int type, const char *receiverClass)
{
    std::lock_guard lock(g_censusMutex);
    ++g_census[{type, receiverClass}];
}

void checkPostedCensus()
{
    // No action of a user's posts this many events to one kind of receiver;
    // a loop of the program's that never settles does, each round posting
    // the next, and it holds the GUI thread busy though it may answer.
    constexpr long kFlood = 20000;
    long largest = 0;
    {
        std::lock_guard lock(g_censusMutex);
        for (const auto &entry : g_census)
            largest = std::max(largest, entry.second);
    }
    if (largest > kFlood) {
        printCensus(2);
        fail(QStringLiteral("the program posted %1 events of one kind to one kind of receiver in one action: a "
                            "loop that never settles")
                 .arg(largest));
    }
}

void clearPostedCensus()
{
    std::lock_guard lock(g_censusMutex);
    g_census.clear();
}

namespace {

QtMessageHandler g_previous = nullptr;

bool revealsFault(const QString &message)
{
    static const char *const kFaults[] = {
        "QObject::connect",
        "Painter not active",
        "QPainter::begin",
        "paintEngine: Should no longer be called",
        "different thread",
        "another thread",
        "Cannot create children for a parent",
        "Recursive repaint",
        "QObject::killTimer",
        "QObject::startTimer",
        "QBasicTimer",
        "ASSERT",
    };
    for (const char *fault : kFaults)
        if (message.contains(QLatin1String(fault)))
            return true;
    return false;
}

void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && revealsFault(message))
        fail(QStringLiteral("a Qt warning that reveals a fault: ") + message);
    // What the offscreen platform cannot do (raise, grab the keyboard) is
    // no fault of the program's.
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (g_previous)
        g_previous(type, context, message);
}

// The watchdog: a thread that posts a ping to the GUI thread and fails the
// run when the GUI thread has not answered it within the bound.
struct Watchdog {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::atomic<bool> armed{false};
    std::atomic<long> sent{0};
    std::atomic<long> answered{0};
    int boundMs = 1000;
    std::chrono::steady_clock::time_point armedAt;
};
Watchdog *g_watchdog = nullptr;

void watch(Watchdog *w)
{
    using namespace std::chrono;
    std::unique_lock lock(w->mutex);
    while (!w->stopping) {
        if (!w->armed) {
            w->wake.wait_for(lock, milliseconds(50));
            continue;
        }
        // An action that never ends (a loop of dialogs, work waited for
        // forever) hangs the run as surely as a frozen thread does.
        if (steady_clock::now() - w->armedAt > seconds(120)) {
            say(2, "\nmonkey: FAILED: an action did not end within 120 s\n");
            printRecentActions(2);
            _exit(1);
        }
        const long ping = ++w->sent;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [w, ping] { w->answered = ping; }, Qt::QueuedConnection);
        const auto deadline = steady_clock::now() + milliseconds(w->boundMs);
        while (!w->stopping && w->answered < ping && steady_clock::now() < deadline)
            w->wake.wait_for(lock, milliseconds(10));
        if (!w->stopping && w->armed && w->answered < ping) {
            say(2, "\nmonkey: FAILED: the GUI thread did not answer a ping within ");
            sayNumber(2, unsigned(w->boundMs));
            say(2, " ms\n");
            printCensus(2);
            pthread_kill(g_guiThread, SIGUSR1);
            w->wake.wait_for(lock, milliseconds(500));
            printRecentActions(2);
            _exit(1);
        }
        w->wake.wait_for(lock, milliseconds(100));
    }
}

} // namespace

void installMessageHandler() { g_previous = qInstallMessageHandler(onMessage); }

void startWatchdog(int boundMs)
{
    g_watchdog = new Watchdog;
    g_watchdog->boundMs = boundMs;
    g_watchdog->thread = std::thread(watch, g_watchdog);
}

// Armed while the program runs an action; the monkey's own checks (which
// hash files on the GUI thread) are not the program's to answer for.
void armWatchdog(bool armed)
{
    if (!g_watchdog)
        return;
    if (armed) {
        std::lock_guard lock(g_watchdog->mutex);
        g_watchdog->answered = g_watchdog->sent.load();
        g_watchdog->armedAt = std::chrono::steady_clock::now();
    }
    g_watchdog->armed = armed;
}

void stopWatchdog()
{
    if (!g_watchdog)
        return;
    {
        std::lock_guard lock(g_watchdog->mutex);
        g_watchdog->stopping = true;
    }
    g_watchdog->wake.notify_all();
    g_watchdog->thread.join();
    delete g_watchdog;
    g_watchdog = nullptr;
}

} // namespace monkey
