// SPDX-License-Identifier: GPL-3.0-or-later
// tst_monkey: a random user at every window of the program, from fixed seeds.
//   tst_monkey                         the table of seeds the test command runs
//   tst_monkey --seed S [--seed T...]  those seeds, --actions N actions each
//   --ping-ms M                        the bound of the watchdog's ping (1000; 4000 under
//                                      AddressSanitizer)
// A failure prints the seed, the action and the actions that led to it;
// --seed S --actions N replays the run up to that action.
#include "Run.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The seeds the test command runs, 2000 actions in all. A seed that found a
// fault stays here, sharing the budget: 502 (the same-day window walked every
// year from 1 to 9999 at each move of the calendar).
struct Seeded {
    std::uint64_t seed;
    long actions;
};
constexpr Seeded kTable[] = {{20270104, 400}, {7, 400}, {1998605, 400}, {424242, 400}, {502, 400}};

struct Options {
    std::vector<Seeded> runs;
    long actions = 0;
    // The GUI thread answers within 1 s. Under AddressSanitizer Qt's own
    // shaping of a 100,000-character line in a one-line box takes over a
    // second at each key (about 0.3 s without it), so the bound there is 4 s.
    int pingMs = monkey::underAddressSanitizer() ? 4000 : 1000;
};

Options parse(int argc, char **argv)
{
    Options o;
    std::vector<std::uint64_t> seeds;
    if (const char *ping = std::getenv("QUILMO_MONKEY_PING_MS"))
        o.pingMs = std::atoi(ping);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--seed" && hasValue)
            seeds.push_back(std::strtoull(argv[++i], nullptr, 10));
        else if (arg == "--actions" && hasValue)
            o.actions = std::atol(argv[++i]);
        else if (arg == "--ping-ms" && hasValue)
            o.pingMs = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s [--seed S]... [--actions N] [--ping-ms M]\n", argv[0]);
            std::exit(2);
        }
    }
    if (seeds.empty())
        for (const Seeded &s : kTable)
            o.runs.push_back({s.seed, o.actions > 0 ? o.actions : s.actions});
    for (std::uint64_t seed : seeds)
        o.runs.push_back({seed, o.actions > 0 ? o.actions : 500});
    return o;
}

// What the program hands to the desktop's programs (the guide to a browser,
// a folder to the file manager) is taken here instead: the run starts no
// program of the desktop's, and notes the address.
class DesktopSink : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl &url)
    {
        std::printf("monkey: the desktop was asked to open %s\n", qPrintable(url.toString()));
    }
};

// The application, counting each event as it is posted (compressEvent is
// where every posted event passes) for the census of a stalled action.
class MonkeyApplication : public QApplication {
public:
    using QApplication::QApplication;

protected:
    bool compressEvent(QEvent *event, QObject *receiver, QPostEventList *posted) override
    {
        const bool compressed = QApplication::compressEvent(event, receiver, posted);
        if (!compressed)
            monkey::countPosted(int(event->type()), receiver->metaObject()->className());
        return compressed;
    }
};

} // namespace

int main(int argc, char **argv)
{
    const Options options = parse(argc, argv);
    // Everything the run touches lies in one private folder: home, settings,
    // caches, drafts, the diary and what is written out of it.
    QByteArray base = qgetenv("TMPDIR").isEmpty() ? QByteArray("/tmp") : qgetenv("TMPDIR");
    base += "/quilmo-monkey-XXXXXX";
    if (!mkdtemp(base.data()))
        return 2;
    monkey::privateEnvironment(QFile::decodeName(base));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    MonkeyApplication app(argc, argv);
    monkey::installCrashHandlers();
    monkey::installMessageHandler();
    DesktopSink desktop;
    for (const char *scheme : {"file", "http", "https", "mailto"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &desktop, "open");
    std::printf("monkey: private folder %s, watchdog bound %d ms%s\n", base.constData(), options.pingMs,
                monkey::underAddressSanitizer() ? ", under AddressSanitizer" : "");
    std::fflush(stdout);
    monkey::startWatchdog(options.pingMs);
    long total = 0;
    double seconds = 0;
    for (const Seeded &run : options.runs) {
        monkey::Run monkeyRun(run.seed, QFile::decodeName(base));
        monkeyRun.actions(run.actions);
        monkeyRun.finish();
        total += run.actions;
        seconds += monkeyRun.seconds();
    }
    monkey::stopWatchdog();
    for (const char *scheme : {"file", "http", "https", "mailto"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    QDir(QFile::decodeName(base)).removeRecursively();
    std::printf("monkey: passed, %ld actions in %.1f s (%.1f actions/s)\n", total, seconds,
                seconds > 0 ? total / seconds : 0.0);
    return 0;
}

#include "main.moc"
