#include "app/CommandLine.h"

#include "windows/Exporter.h"
#include "windows/Messages.h"

#include "store/Backup.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <memory>

namespace quilmo {
namespace {

void print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

int usageError(const QString &text)
{
    print(stderr, text + QStringLiteral("\n使い方は quilmo --help で表示します。"));
    return 2;
}

// The date of the option, none when it is not given; bad is set for a date
// not written as 2024-06-05.
QDate dateOption(const QCommandLineParser &parser, const QString &name, bool *bad)
{
    if (!parser.isSet(name))
        return {};
    const QDate date = QDate::fromString(parser.value(name), Qt::ISODate);
    if (!date.isValid() || parser.value(name).size() != 10)
        *bad = true;
    return date;
}

int runExport(const DataFolder &folder, const QCommandLineParser &parser)
{
    const auto format = exportFormatFromName(parser.value(QStringLiteral("export")));
    if (!format)
        return usageError(
            QStringLiteral("形式「%1」はありません。pdf、markdown、text、csv、json のどれかを指定してください。")
                .arg(parser.value(QStringLiteral("export"))));
    if (!parser.isSet(QStringLiteral("output")) || parser.value(QStringLiteral("output")).isEmpty())
        return usageError(QStringLiteral("書き出すファイルを --output FILE で指定してください。"));
    ExportOptions options;
    options.format = *format;
    bool bad = false;
    options.from = dateOption(parser, QStringLiteral("from"), &bad);
    options.to = dateOption(parser, QStringLiteral("to"), &bad);
    if (bad)
        return usageError(QStringLiteral("日付は 2024-06-05 の形で指定してください。"));
    if (options.from.isValid() && options.to.isValid() && options.from > options.to)
        return usageError(QStringLiteral("--from の日付が --to の日付より後です。"));
    const bool journal = parser.isSet(QStringLiteral("journal"));
    const bool health = parser.isSet(QStringLiteral("health"));
    options.journal = journal || !health;
    options.health = health || !journal || *format == ExportFormat::Csv;
    const std::atomic<bool> stop{false};
    const ExportSummary summary =
        exportDiary(folder, options, QDir::current().absoluteFilePath(parser.value(QStringLiteral("output"))), stop);
    if (!summary.result.ok()) {
        print(stderr, writeOutFailureText(summary.result, QStringLiteral("書き出し")));
        return 1;
    }
    print(stdout, exportSummaryText(summary) + u'\n' + summary.output);
    return 0;
}

int runBackup(const DataFolder &folder, const QCommandLineParser &parser)
{
    const QString destination = parser.value(QStringLiteral("backup"));
    if (destination.isEmpty())
        return usageError(QStringLiteral("バックアップの保存先のフォルダーを --backup FOLDER で指定してください。"));
    int keep = 10;
    if (parser.isSet(QStringLiteral("keep"))) {
        bool ok = false;
        keep = parser.value(QStringLiteral("keep")).toInt(&ok);
        if (!ok || keep < 1 || keep > kMaxKeptBackups)
            return usageError(
                QStringLiteral("--keep には 1 から %1 までの数を指定してください。").arg(kMaxKeptBackups));
    }
    const std::atomic<bool> stop{false};
    const BackupSummary summary = makeBackup(folder, QDir::current().absoluteFilePath(destination), keep, stop);
    if (!summary.result.ok()) {
        print(stderr, writeOutFailureText(summary.result, QStringLiteral("バックアップ")));
        return 1;
    }
    recordBackup(folder, summary);
    // The archive's path first, alone on its line, for scripts; then what
    // the rotation removed. What was not as asked goes to standard error.
    print(stdout, summary.archive);
    const QString destinationShown = summary.archive.left(summary.archive.lastIndexOf(u'/') + 1);
    for (const QString &name : summary.removed)
        print(stdout, QStringLiteral("古いバックアップを削除しました: %1").arg(destinationShown + name));
    for (const QString &line : backupProblemLines(summary))
        print(stderr, line);
    // 1 when something was left out or could not be done; the archive made
    // is kept, since it verified.
    return summary.complete() ? 0 : 1;
}

} // namespace

bool isCommandLineRun(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        for (const char *option : {"--export", "--backup", "--help", "-h", "--version", "-v"})
            if (std::strcmp(argv[i], option) == 0
                || (std::strncmp(argv[i], option, std::strlen(option)) == 0 && argv[i][std::strlen(option)] == '='))
                return true;
    }
    return false;
}

int runCommandLine(const DataFolder &folder, int argc, char **argv)
{
    // The PDF needs fonts, hence a GUI application, but never a window or a
    // display: a scheduled job has none.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Standard error says what failed, not Qt's notes on its environment.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            print(stderr, message);
    });
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quilmo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILMO_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Quilmo Ver8 日記\n"
                       "オプションなしで起動すると、今のフォルダーの日記をウィンドウで開きます。\n"
                       "次のオプションは、ウィンドウを開かずに今のフォルダーの日記を書き出すかバックアップします。"));
    parser.addOptions({
        {QStringLiteral("export"), QStringLiteral("日記を書き出します。形式: pdf、markdown、text、csv、json"),
         QStringLiteral("形式")},
        {QStringLiteral("output"), QStringLiteral("書き出すファイル（--export と）"), QStringLiteral("FILE")},
        {QStringLiteral("from"), QStringLiteral("書き出す最初の日（省略すると最初の日記から）"),
         QStringLiteral("YYYY-MM-DD")},
        {QStringLiteral("to"), QStringLiteral("書き出す最後の日（省略すると最後の日記まで）"),
         QStringLiteral("YYYY-MM-DD")},
        {QStringLiteral("journal"), QStringLiteral("日記を書き出します（--health もなければ両方）")},
        {QStringLiteral("health"), QStringLiteral("健康状態を書き出します（--journal もなければ両方）")},
        {QStringLiteral("backup"),
         QStringLiteral("フォルダーに確かめたバックアップ（zip）を作り、そのパスを表示します"),
         QStringLiteral("FOLDER")},
        {QStringLiteral("keep"), QStringLiteral("保存先に残すバックアップの数（既定 10）"), QStringLiteral("N")},
    });
    parser.addHelpOption();
    parser.addVersionOption();
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        print(stdout, parser.helpText());
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        print(stdout, QStringLiteral("Quilmo Ver8 %1").arg(QStringLiteral(QUILMO_VERSION)));
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("余分な引数があります: %1").arg(parser.positionalArguments().join(u' ')));
    if (parser.isSet(QStringLiteral("export")) && parser.isSet(QStringLiteral("backup")))
        return usageError(QStringLiteral("--export と --backup は別々に実行してください。"));
    if (parser.isSet(QStringLiteral("export")))
        return runExport(folder, parser);
    return runBackup(folder, parser);
}

} // namespace quilmo
