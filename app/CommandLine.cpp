// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include "app/CommandLineArguments.h"

#include "platform/Fonts.h"
#include "platform/Keyring.h"
#include "store/exchange/ExportPdf.h"
#include "windows/Messages.h"

#include "store/diary/UserSettings.h"
#include "store/exchange/Backup.h"
#include "store/exchange/ExportFile.h"
#include "store/exchange/RestoreText.h"
#include "store/import/Import.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMap>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <termios.h>
#include <unistd.h>

namespace quilmo {
namespace {

void put(FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void print(FILE *stream, const QString &text) { put(stream, text.toUtf8() + '\n'); }

// Returns the exit code for bad arguments, so a caller can report and leave in one statement.
int usageError(const QString &text)
{
    print(stderr, text + QStringLiteral("\n使い方は quilmo --help で表示します。"));
    return 2;
}

// Ctrl+C, SIGTERM and a closed terminal ask the work to stop at its next step,
// which removes what it had half written; the program then ends as the signal
// would have ended it. The handler is reset on the first: a second signal
// ends the program at once.
std::atomic<bool> stopRequested{false};
volatile std::sig_atomic_t stopSignal = 0;
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void onStopSignal(int signal)
{
    stopSignal = signal;
    stopRequested.store(true, std::memory_order_relaxed);
}

void catchStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal ignored by whoever started the program (nohup, a
        // background job) stays ignored.
        struct sigaction before = {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(signal, &action, nullptr);
    }
    // A reader that went away is a failed write (EPIPE), told and exit 1.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

// After a signal: says whether the work stopped for it, and ends as the
// signal ends a program (also when it came too late to stop anything).
void endIfSignalled(bool stopped)
{
    const int signal = stopSignal;
    if (signal == 0)
        return;
    if (stopped)
        print(stderr, QStringLiteral("中止しました。途中まで書いたファイルは残していません。"));
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    std::raise(signal);
    _exit(128 + signal);
}

// A path given on the command line, as bytes, made absolute against the
// working directory.
QByteArray absolutePath(const QByteArray &path)
{
    if (path.startsWith('/'))
        return path;
    char here[4096];
    if (!::getcwd(here, sizeof here))
        return path;
    const QByteArray folder(here);
    return folder.endsWith('/') ? folder + path : folder + '/' + path;
}

// The PDF needs fonts, hence a GUI application, but never a window or a
// display: a scheduled job has none. Qt is given no argument of ours.
std::unique_ptr<QCoreApplication> makeApplication(char *program, bool gui)
{
    static int argc = 1;
    static char *argv[] = {program, nullptr};
    if (!gui)
        return std::make_unique<QCoreApplication>(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

// The password on standard input: its first line, without its line end. On
// a terminal it is asked for, and not shown as it is typed.
std::optional<QByteArray> passwordFromStdin()
{
    const bool terminal = ::isatty(STDIN_FILENO);
    struct termios before = {};
    if (terminal && ::tcgetattr(STDIN_FILENO, &before) == 0) {
        print(stderr, QStringLiteral("パスワード: "));
        struct termios hidden = before;
        hidden.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    }
    QByteArray line;
    char c = 0;
    constexpr qsizetype kLongest = 4096;
    while (line.size() <= kLongest) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || c == '\n')
            break;
        line += c;
    }
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
        print(stderr, QString());
    }
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty() || line.size() > kLongest)
        return std::nullopt;
    return line;
}

// The password of this diary's locked backups: from standard input when
// asked, else from the desktop's keyring. Nothing and a message when there
// is none; exit is the code to end with.
std::optional<QByteArray> diaryPassword(const DataFolder &folder, const Arguments &arguments, int &exit)
{
    if (arguments.has("password-stdin")) {
        std::optional<QByteArray> given = passwordFromStdin();
        if (!given) {
            exit = usageError(QStringLiteral("標準入力にパスワードがありません（空か、4096 バイトより長い）。"));
            return std::nullopt;
        }
        return given;
    }
    const KeyringAnswer answer = readKeyringSecretNow(folderKey(folder));
    if (answer.status == KeyringAnswer::Status::Done && !answer.secret.isEmpty())
        return answer.secret;
    exit = 1;
    if (answer.status == KeyringAnswer::Status::NotFound)
        print(stderr,
              QStringLiteral("この日記のパスワードがキーリングにありません。バックアップのウィンドウで"
                             "パスワードを設定するか、--password-stdin で渡してください。"));
    else
        print(stderr,
              QStringLiteral("キーリングを使えません（%1）。--password-stdin でパスワードを渡してください。")
                  .arg(answer.why));
    return std::nullopt;
}

int runExport(const DataFolder &folder, const Arguments &arguments, char *program)
{
    const auto format = exportFormatFromName(arguments.text("export"));
    if (!format)
        return usageError(
            QStringLiteral("形式「%1」はありません。pdf、markdown、text、csv、json のどれかを指定してください。")
                .arg(arguments.text("export")));
    const QByteArray output = arguments.value("output");
    if (output.isEmpty())
        return usageError(QStringLiteral("書き出すファイルを --output ファイル で指定してください。"));
    ExportOptions options;
    options.format = *format;
    options.fontFamilies = japaneseGothicFamilies();
    for (const char *name : {"from", "to"}) {
        if (!arguments.has(name))
            continue;
        const QDate date = exportDateFromText(arguments.text(name));
        if (!date.isValid())
            return usageError(QStringLiteral("--%1 の日付「%2」は使えません。日付は 2024-06-05 の形で、"
                                             "年は 1 から 32767 まで、4 桁以上で指定してください（0099-12-31）。")
                                  .arg(QLatin1String(name), arguments.text(name)));
        (std::strcmp(name, "from") == 0 ? options.from : options.to) = date;
    }
    if (options.from.isValid() && options.to.isValid() && options.from > options.to)
        return usageError(QStringLiteral("--from の日付が --to の日付より後です。"));
    const bool journal = arguments.has("journal");
    const bool health = arguments.has("health");
    options.journal = journal || !health;
    options.health = health || !journal || *format == ExportFormat::Csv;

    // "-": standard output, as it goes; a PDF is never sent to a terminal.
    const bool toStream = output == "-";
    if (toStream && *format == ExportFormat::Pdf && ::isatty(STDOUT_FILENO))
        return usageError(QStringLiteral("PDF は端末には書き出せません。--output - はファイルかほかのプログラムへ"
                                         "つないでください（quilmo --export pdf --output - > 日記.pdf）。"));
    const QByteArray path = toStream ? QByteArray() : absolutePath(output);
    const ExportTarget target =
        toStream ? ExportTarget::stream(STDOUT_FILENO, QStringLiteral("標準出力")) : ExportTarget::file(path);
    const Result allowed =
        toStream ? exportStreamAllowed(folder, STDOUT_FILENO, target.shown()) : exportOutputAllowed(folder, path);
    if (!allowed.ok()) {
        print(stderr, writeOutFailureText(allowed, QStringLiteral("書き出し")));
        return 2;
    }

    const auto application = makeApplication(program, *format == ExportFormat::Pdf);
    catchStopSignals();
    const ExportSummary summary = exportDiary(folder, options, target, stopRequested);
    endIfSignalled(summary.stopped);
    if (!summary.result.ok()) {
        print(stderr, writeOutFailureText(summary.result, QStringLiteral("書き出し")));
        return summary.result.status == Result::Status::DiaryFile ? 2 : 1;
    }
    // The summary and the file's path as its bytes; with the export on
    // standard output, the summary goes to standard error.
    const QByteArray told = exportSummaryText(summary).toUtf8() + '\n' + (toStream ? QByteArray("-") : path) + '\n';
    if (!summary.complete()) {
        if (!toStream)
            put(stdout, told);
        print(stderr, exportIncompleteText(summary));
        return 1;
    }
    put(toStream ? stderr : stdout, told);
    return 0;
}

int runBackup(const DataFolder &folder, const Arguments &arguments, char *program)
{
    const QByteArray given = arguments.value("backup");
    if (given.isEmpty())
        return usageError(
            QStringLiteral("バックアップの保存先のフォルダーを --backup フォルダー で指定してください。"));
    int keep = 10;
    if (arguments.has("keep")) {
        bool ok = false;
        keep = arguments.text("keep").toInt(&ok);
        if (!ok || keep < 1 || keep > kMaxKeptBackups)
            return usageError(
                QStringLiteral("--keep には 1 から %1 までの数を指定してください。").arg(kMaxKeptBackups));
    }
    QByteArray destination = absolutePath(given);
    while (destination.size() > 1 && destination.endsWith('/'))
        destination.chop(1);
    const QString shown = QFile::decodeName(destination);
    const auto application = makeApplication(program, false);
    QByteArray password;
    if (arguments.has("encrypt")) {
        int exit = 0;
        const std::optional<QByteArray> found = diaryPassword(folder, arguments, exit);
        if (!found)
            return exit;
        password = *found;
    }
    catchStopSignals();
    // The destination by its bytes, which need not be UTF-8.
    const BackupSummary summary =
        makeBackup(folder, destination, keep, stopRequested, {}, QDateTime::currentDateTime(), password);
    endIfSignalled(summary.stopped);
    if (!summary.result.ok()) {
        print(stderr, writeOutFailureText(summary.result, QStringLiteral("バックアップ")));
        return 1;
    }
    recordBackup(folder, summary);
    // The archive's path first, alone on its line, for scripts, with the
    // bytes the destination was given in; then what the rotation removed.
    // What was not as asked goes to standard error.
    const QString name = summary.archive.mid(summary.archive.lastIndexOf(u'/') + 1);
    put(stdout, destination + '/' + QFile::encodeName(name) + '\n');
    for (const QString &removed : summary.removed)
        print(stdout, QStringLiteral("古いバックアップを削除しました: %1").arg(shown + u'/' + removed));
    for (const QString &line : backupProblemLines(summary))
        print(stderr, line);
    // 1 when something was left out or could not be done; the archive made
    // is kept, since it verified.
    return summary.complete() ? 0 : 1;
}

// The dates of --from and --to; false (and a message) for one that is no date.
bool periodOf(const Arguments &arguments, QDate &from, QDate &to, int &exit)
{
    for (const char *name : {"from", "to"}) {
        if (!arguments.has(name))
            continue;
        const QDate date = exportDateFromText(arguments.text(name));
        if (!date.isValid()) {
            exit = usageError(QStringLiteral("--%1 の日付「%2」は使えません。日付は 2024-06-05 の形で、"
                                             "年は 1 から 32767 まで、4 桁以上で指定してください（0099-12-31）。")
                                  .arg(QLatin1String(name), arguments.text(name)));
            return false;
        }
        (std::strcmp(name, "from") == 0 ? from : to) = date;
    }
    if (from.isValid() && to.isValid() && from > to) {
        exit = usageError(QStringLiteral("--from の日付が --to の日付より後です。"));
        return false;
    }
    return true;
}

int runRestore(const DataFolder &folder, const Arguments &arguments, char *program)
{
    const QByteArray given = arguments.value("restore");
    if (given.isEmpty())
        return usageError(QStringLiteral("戻すバックアップのアーカイブを --restore アーカイブ で指定してください。"));
    RestoreChoice choice;
    int exit = 0;
    if (!periodOf(arguments, choice.from, choice.to, exit))
        return exit;
    if (choice.from.isValid() || choice.to.isValid())
        choice.scope = RestoreChoice::Scope::Period;
    const QByteArray archive = absolutePath(given);
    const auto application = makeApplication(program, false);
    const ArchiveInfo info = readArchiveInfo(archive, folderKey(folder));
    if (!info.result.ok()) {
        print(stderr, writeOutFailureText(info.result, QStringLiteral("復元")));
        return 1;
    }
    QByteArray password;
    if (info.locked || arguments.has("password-stdin")) {
        const std::optional<QByteArray> found = diaryPassword(folder, arguments, exit);
        if (!found)
            return exit;
        password = *found;
    }
    catchStopSignals();
    RestorePlan plan = planRestore(folder, archive, choice, password, stopRequested);
    endIfSignalled(plan.stopped);
    if (plan.password == PasswordFit::Wrong || plan.password == PasswordFit::Needed) {
        print(stderr,
              QStringLiteral("%1: パスワードが違います。正しいパスワードを --password-stdin で渡してください。")
                  .arg(info.shown));
        return 1;
    }
    if (!plan.result.ok()) {
        print(stderr, writeOutFailureText(plan.result, QStringLiteral("復元")));
        return 1;
    }
    if (arguments.has("replace"))
        plan.answerAll(RestoreAnswer::Replace);
    else if (arguments.has("keep-both"))
        plan.answerAll(RestoreAnswer::KeepBoth);
    const RestoreSummary summary = applyRestore(folder, plan, password, stopRequested);
    endIfSignalled(summary.stopped);
    if (!summary.result.ok()) {
        print(stderr, writeOutFailureText(summary.result, QStringLiteral("復元")));
        return 1;
    }
    // The counts and the copies on standard output; what was not restored,
    // with why, on standard error.
    print(stdout, (QStringList{restoreCountsText(summary)} + restoreCopyLines(summary)).join(u'\n'));
    for (const QString &line : restoreProblemLines(summary))
        print(stderr, line);
    return summary.complete() ? 0 : 1;
}

// Imports another diary (or the program's own JSON export) into the folder;
// the report on standard output. 1 when anything was left out.
int runImportLine(const DataFolder &folder, const Arguments &arguments, char *program)
{
    const auto format = importFormatFromName(arguments.text("import"));
    if (!format)
        return usageError(QStringLiteral("形式「%1」はありません。json、jrnl、dayone、rednotebook、folder の"
                                         "どれかを指定してください。")
                              .arg(arguments.text("import")));
    const QByteArray input = arguments.value("input");
    if (input.isEmpty())
        return usageError(QStringLiteral("取り込むファイルかフォルダーを --input PATH で指定してください。"));
    ImportOptions options;
    if (arguments.has("unmappable")) {
        const auto choice = unmappableChoiceFromName(arguments.text("unmappable"));
        if (!choice)
            return usageError(QStringLiteral("--unmappable には geta、code、name のどれかを指定してください。"));
        options.unmappable = *choice;
    }
    if (arguments.has("existing")) {
        const auto choice = existingChoiceFromName(arguments.text("existing"));
        if (!choice)
            return usageError(QStringLiteral("--existing には append か skip を指定してください。"));
        options.existing = *choice;
    }
    const auto application = makeApplication(program, false);
    catchStopSignals();
    const QString path = QDir::cleanPath(QFile::decodeName(absolutePath(input)));
    const ImportPlan plan = planImport(folder, readImportSource(*format, path), path, options, &stopRequested);
    endIfSignalled(plan.stopped);
    if (!plan.readable || arguments.has("dry-run")) {
        print(stdout, importReportText(plan, options, nullptr));
        return importComplete(plan, nullptr) ? 0 : 1;
    }
    const ImportSummary summary = runImport(folder, plan, options, stopRequested);
    print(stdout, importReportText(plan, options, &summary));
    endIfSignalled(summary.stopped);
    return importComplete(plan, &summary) ? 0 : 1;
}

} // namespace

bool isCommandLineRun(int argc, char **argv)
{
    for (int i = 1; i < argc;) {
        const int length = windowOptionLength(argc, argv, i);
        if (length == 0)
            return true;
        i += length;
    }
    return false;
}

int runCommandLine(const DataFolder &folder, int argc, char **argv)
{
    // Standard error says what failed, not Qt's notes on its environment.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            print(stderr, message);
    });
    const Arguments arguments = parseArguments(argc, argv);
    if (const QString faults = argumentFaults(arguments); !faults.isEmpty())
        return usageError(faults);
    if (arguments.has("help")) {
        print(stdout, helpText());
        return 0;
    }
    if (arguments.has("version")) {
        print(stdout, QStringLiteral("Quilmo Ver8 %1").arg(QStringLiteral(QUILMO_VERSION)));
        return 0;
    }
    if (arguments.has("export"))
        return runExport(folder, arguments, argv[0]);
    if (arguments.has("backup"))
        return runBackup(folder, arguments, argv[0]);
    if (arguments.has("restore"))
        return runRestore(folder, arguments, argv[0]);
    if (arguments.has("import"))
        return runImportLine(folder, arguments, argv[0]);
    return usageError(QStringLiteral("--export、--backup、--restore、--import のどれかを指定してください。"));
}

} // namespace quilmo
