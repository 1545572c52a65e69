// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLineArguments.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace quilmo {
namespace {

// The options of Qt's own that a window start takes, with one or two leading
// dashes as Qt takes them: a desktop session restarts the program with
// -session ID; the others choose the display and the look. value: the next
// argument is the option's; equals: "-style=fusion" as well.
struct WindowOption {
    const char *name;
    bool value;
    // Read only when value is true as well: an equals sign after any other name is no match, so
    // -platform=xcb is not taken as a window option.
    bool equals;
};
// Names stand without dashes. Some begin with another entry's name (platform and platformtheme,
// style and stylesheet), which does no harm in any order, because windowOptionLength also checks
// the character after the name.
constexpr WindowOption kWindowOptions[] = {
    {"session", true, false},
    {"platform", true, false},
    {"platformtheme", true, false},
    {"plugin", true, false},
    {"platformpluginpath", true, false},
    {"display", true, false},
    {"geometry", true, false},
    {"qwindowgeometry", true, false},
    {"title", true, false},
    {"qwindowtitle", true, false},
    {"icon", true, false},
    {"qwindowicon", true, false},
    {"name", true, false},
    {"style", true, true},
    {"stylesheet", true, true},
    {"reverse", false, false},
};

// The command line's options: name, the value's name (none for a switch), what it does.
struct Option {
    // Without its dashes, and in ASCII, since it is shown through QLatin1String. It is also the
    // key in Arguments::values, so the names passed to has() must match it exactly.
    const char *name;
    // Null marks a switch, and parseArguments decides by it whether the next argument is consumed.
    // The text itself is only shown by helpText, which reads it as UTF-8.
    const char *value;
    const char16_t *help;
};
// The help lists the options in this order. A name that is also in kWindowOptions would never be
// found here, because parseArguments tries the window options first.
constexpr Option kOptions[] = {
    {"export", "形式", u"日記を書き出します。形式: pdf、markdown、text、csv、json"},
    {"output", "ファイル", u"書き出すファイル（--export と）。- は標準出力（PDF は端末でないときだけ）"},
    {"from", "年-月-日", u"書き出す（戻す）最初の日（省略すると最初の日記から）"},
    {"to", "年-月-日", u"書き出す（戻す）最後の日（省略すると最後の日記まで）"},
    {"journal", nullptr, u"日記を書き出します（--health もなければ両方）"},
    {"health", nullptr, u"健康状態を書き出します（--journal もなければ両方）"},
    {"backup", "フォルダー", u"フォルダーに確かめたバックアップ（zip）を作り、そのパスを表示します"},
    {"keep", "数", u"保存先に残すバックアップの数（既定 10。--backup と）"},
    {"encrypt", nullptr, u"バックアップをパスワードで暗号化します（AES-256。--backup と）"},
    {"restore", "アーカイブ", u"バックアップのアーカイブから日記を戻します（違うファイルは残して一覧にします）"},
    {"replace", nullptr, u"違うファイルをバックアップの版で置き換えます（--restore と）"},
    {"keep-both", nullptr, u"違うファイルは両方残します。バックアップの版は別の版として横に書きます（--restore と）"},
    {"password-stdin", nullptr,
     u"パスワードを標準入力から読みます（--encrypt か --restore と。省略するとキーリングから）"},
    {"import", "形式", u"ほかの日記から取り込みます。形式: json、jrnl、dayone、rednotebook、folder"},
    {"input", "パス", u"取り込むファイルかフォルダー（--import と）"},
    {"dry-run", nullptr, u"読んで報告するだけで、何も書きません（--import と）"},
    {"unmappable", "書き方",
     u"シフトJIS にない文字の書き方: geta は「〓」、code は [U+1F600]、name は文字の名前（既定 code。--import と）"},
    {"existing", "append|skip", u"日記のある日: append は後ろに足し、skip は飛ばします（既定 append。--import と）"},
    {"help", nullptr, u"この説明を表示します"},
    {"version", nullptr, u"版を表示します"},
};

// Compares the whole name, case included, so an abbreviation such as --exp finds nothing and the
// caller gets null.
const Option *findOption(const QByteArray &name)
{
    for (const Option &option : kOptions)
        if (name == option.name)
            return &option;
    return nullptr;
}

} // namespace

// For "-style fusion" the result is 2, for "-style=fusion" or "-reverse" it is 1. The value is not
// looked at: in "-title --export" the second argument counts as the title.
int windowOptionLength(int argc, char **argv, int i)
{
    const char *arg = argv[i];
    // A lone dash or an empty argument is no option. This test also makes sure that arg[1] is a
    // real character before the dashes are skipped.
    if (arg[0] != '-' || arg[1] == '\0')
        return 0;
    const char *name = arg + (arg[1] == '-' ? 2 : 1);
    for (const WindowOption &option : kWindowOptions) {
        const size_t length = std::strlen(option.name);
        if (std::strncmp(name, option.name, length) != 0)
            continue;
        // The name ended exactly here. An option that needs a value but stands last gives 0, so
        // parseArguments then lists it as unknown.
        if (name[length] == '\0')
            return !option.value ? 1 : (i + 1 < argc ? 2 : 0);
        // Reaching neither return means that only the beginning matched: "-platformtheme" passes
        // the platform entry this way and is found at its own.
        if (name[length] == '=' && option.equals)
            return 1;
    }
    return 0;
}

// Sorts the arguments into values or one of the fault lists and goes on after a fault, so that a
// single run can report them together. Whether the options fit each other is left to
// argumentFaults.
Arguments parseArguments(int argc, char **argv)
{
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        // For messages only. The stored values keep the bytes of argv, as decoding a path that is
        // not valid in the expected encoding could change it.
        const QString shown = QFile::decodeName(arg);
        if (const int length = windowOptionLength(argc, argv, i)) {
            arguments.window << shown;
            // The loop's own ++i covers the option, so this adds only its value: 1 for "-style
            // fusion", 0 for "-reverse". The value is not listed among the window options.
            i += length - 1;
            continue;
        }
        QByteArray name;
        if (arg == "-h" || arg == "-v")
            name = arg == "-h" ? "help" : "version";
        else if (arg.startsWith("--") && arg.size() > 2)
            name = arg.mid(2);
        else if (arg.startsWith('-') && arg.size() > 1)
            name = arg.mid(1); // one dash: only -h and -v are ours
        // Still empty for an argument without a leading dash, for a lone "-" and for an empty
        // argument. "--" does not end here: its name becomes "-", which is unknown.
        if (name.isEmpty()) {
            arguments.stray << shown;
            continue;
        }
        // --name=value as well as --name value.
        const bool longForm = arg.startsWith("--");
        std::optional<QByteArray> value;
        // Splits at the first equals sign, so "--output=a=b" gives the value "a=b", and
        // "--output=" gives an empty value that still counts as given. With "--=x" nothing stands
        // before the sign, so the name stays whole and is unknown.
        if (const qsizetype equals = name.indexOf('='); longForm && equals > 0) {
            value = name.mid(equals + 1);
            name.truncate(equals);
        }
        // A long name after one dash, as in "-export", is not looked up and ends as unknown.
        const Option *option = longForm || arg == "-h" || arg == "-v" ? findOption(name) : nullptr;
        if (!option) {
            arguments.unknown << shown;
            continue;
        }
        const QString optionName = QStringLiteral("--") + QLatin1String(option->name);
        if (!option->value && value) {
            arguments.unwantedValue << optionName;
            continue;
        }
        if (option->value && !value) {
            if (i + 1 >= argc) {
                arguments.noValue << optionName;
                continue;
            }
            // Takes the next argument whatever it looks like. That lets "--output -" name standard
            // output, but "--output --journal" also makes "--journal" the file name.
            value = QByteArray(argv[++i]);
        }
        // The first value is kept. The check comes after the value was consumed; otherwise the
        // value of a repeated option would be reported as stray too.
        if (arguments.values.contains(option->name)) {
            arguments.repeated << optionName;
            continue;
        }
        arguments.values.insert(option->name, value.value_or(QByteArray()));
    }
    return arguments;
}

// Works in two stages: faults found while parsing, then options that do not go together. It looks
// only at which options are present, so a value such as "--keep abc" passes here.
QString argumentFaults(const Arguments &arguments)
{
    const auto list = [](const QStringList &names) { return names.join(QStringLiteral("、")); };
    QStringList faults;
    if (!arguments.unknown.isEmpty())
        faults << QStringLiteral("知らないオプションです: %1").arg(list(arguments.unknown));
    if (!arguments.stray.isEmpty())
        faults << QStringLiteral("余分な引数があります: %1").arg(list(arguments.stray));
    if (!arguments.window.isEmpty())
        faults << QStringLiteral("ウィンドウを開くときのオプションは、ほかのオプションと一緒には使えません: %1")
                      .arg(list(arguments.window));
    if (!arguments.noValue.isEmpty())
        faults << QStringLiteral("値が指定されていません: %1").arg(list(arguments.noValue));
    if (!arguments.unwantedValue.isEmpty())
        faults << QStringLiteral("値を取らないオプションに値があります: %1").arg(list(arguments.unwantedValue));
    if (!arguments.repeated.isEmpty())
        faults << QStringLiteral("二度指定されています: %1").arg(list(arguments.repeated));
    // With a misread line the checks below could mislead: a mistyped "--exprot" would also have
    // --output reported as lacking --export.
    if (!faults.isEmpty())
        return faults.join(u'\n');
    // Options that belong to another.
    const bool exporting = arguments.has("export");
    const bool backingUp = arguments.has("backup");
    const bool restoring = arguments.has("restore");
    const bool importing = arguments.has("import");
    // Returned alone, since which of the other options belong depends on the one task chosen. None
    // of the four is no fault here, as with --help.
    if (int(exporting) + int(backingUp) + int(restoring) + int(importing) > 1)
        return QStringLiteral("--export、--backup、--restore、--import は別々に実行してください。");
    QStringList forImport;
    for (const char *name : {"input", "dry-run", "unmappable", "existing"})
        if (!importing && arguments.has(name))
            forImport << QStringLiteral("--") + QLatin1String(name);
    if (!forImport.isEmpty())
        faults << QStringLiteral("%1 は --import と一緒に指定してください。").arg(list(forImport));
    QStringList forExport;
    for (const char *name : {"output", "journal", "health"})
        if (!exporting && arguments.has(name))
            forExport << QStringLiteral("--") + QLatin1String(name);
    if (!forExport.isEmpty())
        faults << QStringLiteral("%1 は --export と一緒に指定してください。").arg(list(forExport));
    QStringList forPeriod;
    for (const char *name : {"from", "to"})
        if (!exporting && !restoring && arguments.has(name))
            forPeriod << QStringLiteral("--") + QLatin1String(name);
    if (!forPeriod.isEmpty())
        faults << QStringLiteral("%1 は --export か --restore と一緒に指定してください。").arg(list(forPeriod));
    // Unlike the groups above, these give a line for each option: --keep and --encrypt without
    // --backup make two.
    for (const char *name : {"keep", "encrypt"})
        if (!backingUp && arguments.has(name))
            faults << QStringLiteral("--%1 は --backup と一緒に指定してください。").arg(QLatin1String(name));
    for (const char *name : {"replace", "keep-both"})
        if (!restoring && arguments.has(name))
            faults << QStringLiteral("--%1 は --restore と一緒に指定してください。").arg(QLatin1String(name));
    if (arguments.has("replace") && arguments.has("keep-both"))
        faults << QStringLiteral("--replace と --keep-both はどちらか一つにしてください。");
    // Asks for --encrypt rather than --backup, because a plain backup needs no password. If
    // --encrypt is there without --backup, the loop above has already said so.
    if (arguments.has("password-stdin") && !restoring && !arguments.has("encrypt"))
        faults << QStringLiteral("--password-stdin は --backup --encrypt か --restore と一緒に指定してください。");
    return faults.join(u'\n');
}

QString helpText()
{
    QString text = QStringLiteral(
        "使い方: quilmo [--export 形式 --output ファイル [--from 年-月-日] [--to 年-月-日] [--journal] [--health]]\n"
        "       quilmo [--backup フォルダー [--keep 数] [--encrypt [--password-stdin]]]\n"
        "       quilmo [--restore アーカイブ [--from 年-月-日] [--to 年-月-日] [--replace | --keep-both] "
        "[--password-stdin]]\n"
        "       quilmo [--import 形式 --input パス [--dry-run] [--unmappable geta|code|name] "
        "[--existing append|skip]]\n\n"
        "Quilmo Ver8 日記\n"
        "オプションなしで起動すると、今のフォルダーの日記をウィンドウで開きます。\n"
        "次のオプションは、ウィンドウを開かずに今のフォルダーの日記を書き出すか、バックアップするか、戻すか、ほかの日記"
        "から取り込みます。\n\n");
    for (const Option &option : kOptions) {
        QString usage = QStringLiteral("--") + QLatin1String(option.name);
        // The short form is the first letter of the name, which works because parseArguments
        // accepts just -h and -v.
        if (std::strcmp(option.name, "help") == 0 || std::strcmp(option.name, "version") == 0)
            usage = QStringLiteral("-%1, ").arg(QLatin1Char(option.name[0])) + usage;
        if (option.value)
            usage += u' ' + QString::fromUtf8(option.value);
        // Aligned as a terminal shows it: a kanji takes two columns.
        int columns = 0;
        // "--export 形式" counts 9 columns for the ASCII part and 4 for the kanji, 13 in all, so 11
        // spaces follow.
        for (const QChar c : usage)
            columns += c.unicode() < 0x80 ? 1 : 2;
        // Descriptions start 24 columns after the indent. The minimum of two spaces keeps a longer
        // usage apart from its description, at the cost of the alignment.
        text += QStringLiteral("  ") + usage + QString(std::max(2, 24 - columns), u' ')
            + QString::fromUtf16(option.help) + u'\n';
    }
    text += QStringLiteral(
        "\n日付は 年-月-日 の形で書きます。年は 1 から 32767 まで、4 "
        "桁以上です（2024-06-05、0099-12-31、12345-01-01）。\n"
        "日記のフォルダーや、日記・健康状態・ユーザー情報・競合コピー・バックアップのファイルには書き出しません"
        "（どのフォルダーでも、大文字小文字やリンクを問わず）。\n"
        "書き出すファイルは持ち主だけが読み書きできる形（0600）で作り、書き終えてから名前を付けます。"
        "中止・失敗・Ctrl+C では何も残しません。\n\n"
        "暗号化したバックアップのパスワードは、デスクトップのキーリングにあるものを使います。"
        "--password-stdin のときは標準入力の最初の行です。コマンドラインの引数では渡せません。\n"
        "戻すときは、同じファイルは書かず、ないファイルは書き、違うファイルは --replace か --keep-both がなければ"
        "残して一覧にします。アーカイブにないファイルを消すことはありません。\n\n"
        "取り込むときは、日記のある日を上書きしません。後ろに「――― 取り込み（形式 日付）―――」の行に続けて足すか、"
        "飛ばします。同じものをもう一度取り込んでも何も足しません。健康状態のある日はその日のものを残します。\n\n"
        "終了コード: 0 頼まれたものをすべて書いた／1 失敗した、読めないか大きすぎて一部だけのファイルがある、"
        "戻さずに残したか壊れていたファイルがある、または取り込まずに残したものがある／2 引数の誤り\n"
        "ウィンドウで開くときに受け付けるのは Qt のオプション（-session、-platform、-style、-reverse、-display など）"
        "だけです。");
    return text;
}

} // namespace quilmo
