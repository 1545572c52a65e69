// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up to a visible main window: the journal (in an empty data folder and
// in one of ten years) beside a bare Qt MDI program showing a window of the
// same size, started in turn under the same X server. The time runs from the
// start of the process to the X server mapping its main window (the window
// whose _NET_WM_PID is the process); each program is ended by its process id
// right after. Without DISPLAY an Xvfb of its own is started and ended.
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "BenchSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// An Xvfb of the benchmark's own, when there is no display.
struct OwnDisplay {
    pid_t pid = -1;
    std::string name;
    OwnDisplay()
    {
        if (const char *display = getenv("DISPLAY"); display && *display) {
            name = display;
            return;
        }
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 3);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x900x24", "-nolisten", "tcp", "-noreset",
                   static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char number[16] = {};
        const ssize_t got = read(fds[0], number, sizeof number - 1);
        close(fds[0]);
        if (got > 0)
            name = ":" + std::to_string(atoi(number));
        setenv("DISPLAY", name.c_str(), 1);
    }
    ~OwnDisplay()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

class Starter {
public:
    Starter()
    {
        m_connection = xcb_connect(m_display.name.c_str(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_WM_PID";
        xcb_intern_atom_reply_t *atom =
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr);
        if (atom)
            m_pidAtom = atom->atom;
        free(atom);
        xcb_flush(m_connection);
        m_ok = m_pidAtom != XCB_NONE;
    }
    ~Starter() { xcb_disconnect(m_connection); }
    bool ok() const { return m_ok; }

    // Milliseconds from the start of the program to its main window mapped;
    // nothing when it did not show one within 20 seconds. size, when given,
    // receives the window's size.
    std::optional<double> timeToWindow(const std::vector<std::string> &argv, const QString &folder, const QString &home,
                                       std::string *size = nullptr)
    {
        const Clock::time_point start = Clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(QFile::encodeName(folder).constData()) != 0)
                _exit(127);
            // Settings, cache and runtime files of the run's own.
            for (const char *variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
                setenv(variable, QFile::encodeName(home).constData(), 1);
            setenv("XDG_RUNTIME_DIR", QFile::encodeName(home).constData(), 1);
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            std::vector<char *> args;
            for (const std::string &arg : argv)
                args.push_back(const_cast<char *>(arg.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        std::optional<double> shown;
        while (!shown && Clock::now() - start < std::chrono::seconds(20)) {
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            xcb_generic_event_t *event = xcb_poll_for_event(m_connection);
            if (!event) {
                poll(&fd, 1, 100);
                continue;
            }
            if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
                const auto *mapped = reinterpret_cast<xcb_map_notify_event_t *>(event);
                if (!mapped->override_redirect && pidOf(mapped->window) == pid) {
                    shown = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                    if (size) {
                        xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(
                            m_connection, xcb_get_geometry(m_connection, mapped->window), nullptr);
                        if (geometry)
                            *size = std::to_string(geometry->width) + "x" + std::to_string(geometry->height);
                        free(geometry);
                    }
                }
            }
            free(event);
        }
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return shown;
    }

private:
    pid_t pidOf(xcb_window_t window)
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        pid_t pid = -1;
        if (reply && xcb_get_property_value_length(reply) == 4)
            pid = pid_t(*static_cast<const uint32_t *>(xcb_get_property_value(reply)));
        free(reply);
        return pid;
    }

    OwnDisplay m_display;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    xcb_atom_t m_pidAtom = XCB_NONE;
    bool m_ok = false;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Each round starts the bare window and the journal one after the other;
// the medians and their ratio are the counters.
void startup(benchmark::State &state, const QString &folder)
{
    static Starter starter; // one X server for the whole run
    QTemporaryDir home;
    if (!starter.ok() || !home.isValid()) {
        state.SkipWithError("no X server");
        return;
    }
    const std::vector<std::string> journal = {QUILMO_BINARY};
    std::string size;
    // Once to learn the window's size (and to have the libraries in memory).
    if (!starter.timeToWindow(journal, folder, home.path(), &size)) {
        state.SkipWithError("the journal showed no window");
        return;
    }
    const std::vector<std::string> bare = {BARE_MDI_BINARY, size};
    starter.timeToWindow(bare, folder, home.path());
    std::vector<double> bareTimes;
    std::vector<double> journalTimes;
    for (auto _ : state) {
        const std::optional<double> b = starter.timeToWindow(bare, folder, home.path());
        const std::optional<double> j = starter.timeToWindow(journal, folder, home.path());
        if (!b || !j) {
            state.SkipWithError("a window did not show");
            return;
        }
        bareTimes.push_back(*b);
        journalTimes.push_back(*j);
        state.SetIterationTime(*j / 1000);
    }
    state.counters["bare_ms"] = median(bareTimes);
    state.counters["journal_ms"] = median(journalTimes);
    state.counters["ratio"] = median(journalTimes) / median(bareTimes);
}

void BM_Startup_EmptyFolder(benchmark::State &state)
{
    QTemporaryDir folder;
    startup(state, folder.path());
}

void BM_Startup_TenYears(benchmark::State &state)
{
    static benchsupport::TenYears years;
    startup(state, years.dir.path());
}

} // namespace

BENCHMARK(BM_Startup_EmptyFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);
BENCHMARK(BM_Startup_TenYears)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);

BENCHMARK_MAIN();
