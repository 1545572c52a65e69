// Export of the diary in every format over one folder that holds the hard
// cases: CP932 characters with two codes, a lone LF, a byte that is not
// CP932, lines Markdown would take for markup, commas and quotes in health
// fields, an empty title, 29 February, and periods with no file. Markdown is
// rendered with cmark, the PDF read with pdffonts and pdftotext, CSV and JSON
// parsed.
#include "FaultSupport.h"
#include "TestSupport.h"

#include "store/Export.h"
#include "windows/Exporter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <unistd.h>

using namespace quilmo;
using namespace testsupport;

namespace {

// 日記 / # 見出し / - list / (empty) / 1. num / lone LF / bad byte / markup /
// ≒ twice (0x81E0 and its NEC copy 0x8790) and ⅰ twice (0xEEEF, 0xFA40).
const QByteArray kJournal = "\x93\xfa\x8b\x4c\r\n"
                            "# \x8c\xa9\x8f\x6f\x82\xb5\r\n"
                            "- list\r\n"
                            "\r\n"
                            "1. num\r\n"
                            "lone\nLF\r\n"
                            "bad\xa0x\r\n"
                            "> quote *em* _u_ [l](u) `c` <b>x</b> & \\ | ~~s~~\r\n"
                            "```\r\n"
                            "    indented  \r\n"
                            "---\r\n"
                            "\x81\xe0\x87\x90\xee\xef\xfa\x40\r\n";
const QStringList kJournalLines = {
    u"# 見出し"_qs,
    "- list",
    "",
    "1. num",
    "lone",
    "LF",
    u"bad\uFFFDx"_qs,
    "> quote *em* _u_ [l](u) `c` <b>x</b> & \\ | ~~s~~",
    "```",
    "    indented  ",
    "---",
    u"\u2252\u2252\u2170\u2170"_qs,
};
// 170 / 62.5 / 7 / 36.5 / 118 / 76 / 60 / a,"b" and a second line.
const QByteArray kHealth = "170\r\n62.5\r\n7\r\n36.5\r\n118\r\n76\r\n60\r\na,\"b\"\r\nline2\r\n";

class Fixture {
public:
    Fixture()
    {
        writeBytes(file("20246d5.dia"), kJournal);
        writeBytes(file("20246d5.hlt"), kHealth);
        writeBytes(file("20242d29.dia"), "\r\nleap\r\n"); // an empty title
        // A weight with a comma as a thousands separator: 1234, out of range.
        writeBytes(file("20242d29.hlt"), "\r\n1,234\r\n\"7\"\r\n\r\n\r\n\r\n\r\n");
        writeBytes(file("20231d1.dia"), "old\r\n");
        writeBytes(file("20246d5 (conflicted copy 2024-06-05 101500).dia"), "other\r\n");
        writeBytes(file("notes.txt"), "not a day");
    }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

ExportSummary run(const Fixture &fixture, ExportFormat format, const QString &output, QDate from = {}, QDate to = {},
                  bool journal = true, bool health = true)
{
    ExportOptions options;
    options.format = format;
    options.from = from;
    options.to = to;
    options.journal = journal;
    options.health = health;
    const std::atomic<bool> stop{false};
    return exportDiary(quilmo::DataFolder(fixture.path()), options, output, stop);
}

QString utf8File(const QString &path) { return QString::fromUtf8(readBytes(path)); }

// RFC 4180: fields separated by commas, quoted fields with doubled quotes and
// line breaks, records ended by CR LF.
QList<QStringList> parseCsv(const QString &text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return rows;
}

// The text a browser shows for cmark's HTML: a line per <br />, an empty line
// between paragraphs, entities decoded, tags removed.
QString htmlText(QString html)
{
    html.replace("<br />\n", "\n");
    html.replace(QRegularExpression("</(p|h2)>\n"), "\n\n");
    html.remove(QRegularExpression("<[^>]+>"));
    html.replace("&quot;", "\"").replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&");
    return html;
}

} // namespace

class TestExport : public QObject {
    Q_OBJECT
private slots:
    void markdownShowsTheTextAsWritten();
    void markdownLineEscapes_data();
    void markdownLineEscapes();
    void textFormat();
    void csvParsesToEveryValue();
    void jsonParsesToEveryValue();
    void periodsAndKinds_data();
    void periodsAndKinds();
    void pdfEmbedsFontsAndGivesBackEveryLine();
    void failuresLeaveNoFile();
    void diskFull();
};

void TestExport::markdownShowsTheTextAsWritten()
{
    const QString cmark = QStandardPaths::findExecutable("cmark");
    if (cmark.isEmpty())
        QSKIP("cmark is not installed (the test command installs it)");
    Fixture fixture;
    QTemporaryDir out;
    const ExportSummary summary = run(fixture, ExportFormat::Markdown, out.filePath("d.md"));
    QVERIFY(summary.result.ok());
    QCOMPARE(summary.days, 3);
    QCOMPARE(summary.replacedBytes, 1);
    QProcess render;
    render.start(cmark, {out.filePath("d.md")});
    QVERIFY(render.waitForFinished(30000));
    const QString shown = htmlText(QString::fromUtf8(render.readAllStandardOutput()));
    // Headings in date order, the body line for line right after its heading.
    const qsizetype old = shown.indexOf(u"2023年1月1日(日)\u3000old\n\n"_qs);
    const qsizetype leap = shown.indexOf(u"2024年2月29日(木)\n\nleap\n\n"_qs);
    const qsizetype june = shown.indexOf(u"2024年6月5日(水)\u3000日記\n\n"_qs + kJournalLines.join('\n') + "\n\n");
    QVERIFY2(old >= 0 && leap > old && june > leap, qPrintable(shown));
    QVERIFY2(shown.contains(u"今日の体調、その他：\na,\"b\"\nline2"_qs), qPrintable(shown));
    QVERIFY(!shown.contains("other"));
}

void TestExport::markdownLineEscapes_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("markdown");
    QTest::newRow("plain") << u"今日は晴れ。"_qs << u"今日は晴れ。"_qs;
    QTest::newRow("heading") << "# a"
                             << "\\# a";
    QTest::newRow("list") << "- a"
                          << "\\- a";
    QTest::newRow("plus") << "+ a"
                          << "\\+ a";
    QTest::newRow("ordered") << "12. a"
                             << "12\\. a";
    QTest::newRow("ordered paren") << "3) a"
                                   << "3\\) a";
    QTest::newRow("number only") << "3.5kg"
                                 << "3\\.5kg";
    QTest::newRow("setext") << "==="
                            << "\\===";
    QTest::newRow("leading spaces") << "  a"
                                    << "&#32;&#32;a";
    QTest::newRow("trailing spaces") << "a  "
                                     << "a&#32;&#32;";
    QTest::newRow("tab") << "\ta"
                         << "&#9;a";
    QTest::newRow("html") << "<b>"
                          << "\\<b\\>";
    QTest::newRow("entity") << "&amp;"
                            << "\\&amp;";
    QTest::newRow("backslash") << "a\\"
                               << "a\\\\";
    QTest::newRow("ideographic space kept") << u"\u3000字下げ"_qs << u"\u3000字下げ"_qs;
}

void TestExport::markdownLineEscapes()
{
    QFETCH(QString, line);
    QFETCH(QString, markdown);
    QCOMPARE(markdownLine(line), markdown);
}

void TestExport::textFormat()
{
    Fixture fixture;
    QTemporaryDir out;
    QVERIFY(run(fixture, ExportFormat::Text, out.filePath("d.txt"), QDate(2024, 1, 1)).result.ok());
    const QString expected =
        u"2024年2月29日(木)\n\nleap\n"
        "身長(cm)：\n体重(kg)：1,234\n睡眠時間(h)：\"7\"\n体温(゜C)：\n血圧(上)：\n血圧(下)：\n心拍数：\n"
        "今日の体調、その他：\n"
        "\n"
        "2024年6月5日(水)\n日記\n"_qs
        + kJournalLines.join('\n')
        + u"\n身長(cm)：170\n体重(kg)：62.5\n睡眠時間(h)：7\n体温(゜C)：36.5\n血圧(上)：118\n血圧(下)：76\n心拍数：60\n"
          "今日の体調、その他：\na,\"b\"\nline2\n"_qs;
    QCOMPARE(utf8File(out.filePath("d.txt")), expected);
}

void TestExport::csvParsesToEveryValue()
{
    Fixture fixture;
    QTemporaryDir out;
    const ExportSummary summary = run(fixture, ExportFormat::Csv, out.filePath("h.csv"));
    QVERIFY(summary.result.ok());
    QCOMPARE(summary.days, 2); // the days with a health record
    const QByteArray bytes = readBytes(out.filePath("h.csv"));
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.endsWith("\r\n"));
    const QList<QStringList> rows = parseCsv(QString::fromUtf8(bytes.mid(3)));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).first(), u"日付"_qs);
    QCOMPARE(rows.at(0).at(8), u"今日の体調、その他"_qs);
    for (const QStringList &row : rows)
        QCOMPARE(row.size(), 16);
    QCOMPARE(rows.at(1),
             (QStringList{"2024-02-29", "", "1,234", "\"7\"", "", "", "", "", "", "", "", "", "", "", "7", ""}));
    QCOMPARE(rows.at(2),
             (QStringList{"2024-06-05", "170", "62.5", "7", "36.5", "118", "76", "60", "a,\"b\"\r\nline2", "62.5",
                          "118", "76", "60", "36.5", "7", "170"}));
}

void TestExport::jsonParsesToEveryValue()
{
    Fixture fixture;
    QTemporaryDir out;
    QVERIFY(run(fixture, ExportFormat::Json, out.filePath("d.json")).result.ok());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(readBytes(out.filePath("d.json")), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject root = document.object();
    QCOMPARE(root.value("format").toString(), "quilmo-export");
    QCOMPARE(root.value("version").toInt(), 1);
    const QJsonArray days = root.value("days").toArray();
    QCOMPARE(days.size(), 3);
    QCOMPARE(days.at(0).toObject().value("date").toString(), "2023-01-01");
    QCOMPARE(days.at(0).toObject().value("journal").toObject().value("title").toString(), "old");
    QVERIFY(!days.at(0).toObject().contains("health"));
    const QJsonObject leap = days.at(1).toObject();
    QCOMPARE(leap.value("date").toString(), "2024-02-29");
    QCOMPARE(leap.value("journal").toObject().value("title").toString(), "");
    QCOMPARE(leap.value("health").toObject().value("weight").toString(), "1,234");
    const QJsonObject june = days.at(2).toObject();
    QCOMPARE(june.value("journal").toObject().value("title").toString(), u"日記"_qs);
    QCOMPARE(june.value("journal").toObject().value("body").toString(), kJournalLines.join('\n'));
    const QJsonObject health = june.value("health").toObject();
    const QStringList values = {"170", "62.5", "7", "36.5", "118", "76", "60", "a,\"b\"\nline2"};
    QCOMPARE(health.size(), kHealthFields);
    for (int f = 0; f < kHealthFields; ++f)
        QCOMPARE(health.value(kHealthJsonNames[f]).toString(), values.at(f));
}

void TestExport::periodsAndKinds_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<bool>("journal");
    QTest::addColumn<bool>("health");
    QTest::addColumn<QStringList>("dates");
    QTest::addColumn<int>("healthDays");
    QTest::newRow("everything") << QDate() << QDate() << true << true
                                << QStringList{"2023-01-01", "2024-02-29", "2024-06-05"} << 2;
    QTest::newRow("from a day") << QDate(2024, 2, 29) << QDate() << true << true
                                << QStringList{"2024-02-29", "2024-06-05"} << 2;
    QTest::newRow("up to a day") << QDate() << QDate(2024, 2, 29) << true << true
                                 << QStringList{"2023-01-01", "2024-02-29"} << 1;
    QTest::newRow("one day") << QDate(2024, 6, 5) << QDate(2024, 6, 5) << true << true << QStringList{"2024-06-05"}
                             << 1;
    QTest::newRow("no file in the period")
        << QDate(2025, 1, 1) << QDate(2025, 12, 31) << true << true << QStringList{} << 0;
    QTest::newRow("journals only") << QDate() << QDate() << true << false
                                   << QStringList{"2023-01-01", "2024-02-29", "2024-06-05"} << 0;
    QTest::newRow("health only") << QDate() << QDate() << false << true << QStringList{"2024-02-29", "2024-06-05"} << 2;
}

void TestExport::periodsAndKinds()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(bool, journal);
    QFETCH(bool, health);
    QFETCH(QStringList, dates);
    QFETCH(int, healthDays);
    Fixture fixture;
    QTemporaryDir out;
    const ExportSummary summary = run(fixture, ExportFormat::Json, out.filePath("d.json"), from, to, journal, health);
    QVERIFY(summary.result.ok());
    QCOMPARE(summary.days, dates.size());
    QVERIFY(exportSummaryText(summary).startsWith(QStringLiteral("%1日分を書き出しました。").arg(dates.size())));
    const QJsonArray days = QJsonDocument::fromJson(readBytes(out.filePath("d.json"))).object().value("days").toArray();
    QStringList written;
    int withHealth = 0;
    for (const QJsonValue &day : days) {
        written << day.toObject().value("date").toString();
        withHealth += day.toObject().contains("health");
        QCOMPARE(day.toObject().contains("journal"), journal);
    }
    QCOMPARE(written, dates);
    QCOMPARE(withHealth, healthDays);
}

void TestExport::pdfEmbedsFontsAndGivesBackEveryLine()
{
    const QString pdffonts = QStandardPaths::findExecutable("pdffonts");
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdffonts.isEmpty() || pdftotext.isEmpty())
        QSKIP("poppler-utils is not installed (the test command installs it)");
    Fixture fixture;
    QTemporaryDir out;
    const ExportSummary summary = run(fixture, ExportFormat::Pdf, out.filePath("d.pdf"));
    QVERIFY(summary.result.ok());
    QCOMPARE(summary.days, 3);
    QVERIFY(readBytes(out.filePath("d.pdf")).startsWith("%PDF-"));

    QProcess fonts;
    fonts.start(pdffonts, {out.filePath("d.pdf")});
    QVERIFY(fonts.waitForFinished(30000));
    const QStringList fontLines =
        QString::fromUtf8(fonts.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).mid(2);
    QVERIFY(!fontLines.isEmpty());
    for (const QString &line : fontLines) // name type encoding emb sub uni ...
        QVERIFY2(line.contains(QRegularExpression("\\s+yes\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+$")),
                 qPrintable(line));

    QProcess text;
    // In its layout mode pdftotext joins no line ending in "-" to the next.
    text.start(pdftotext, {"-layout", "-enc", "UTF-8", out.filePath("d.pdf"), "-"});
    QVERIFY(text.waitForFinished(30000));
    const QString shown = QString::fromUtf8(text.readAllStandardOutput());
    // Every line of every entry, in date order.
    QStringList expected = {u"2023年1月1日(日)"_qs, "old", u"2024年2月29日(木)"_qs, "leap", u"2024年6月5日(水)"_qs};
    for (const QString &line : kJournalLines)
        if (!line.trimmed().isEmpty())
            expected << line.trimmed();
    expected << "a,\"b\""
             << "line2";
    qsizetype at = 0;
    for (const QString &line : expected) {
        const qsizetype found = shown.indexOf(line, at);
        QVERIFY2(found >= 0, qPrintable(line + " not found after " + QString::number(at) + " in\n" + shown));
        at = found + line.size();
    }
    QVERIFY(shown.contains(QRegularExpression("-\\s*1\\s*-"))); // the page number
}

void TestExport::failuresLeaveNoFile()
{
    Fixture fixture;
    QTemporaryDir out;
    // A folder that does not exist: nothing is written.
    ExportSummary summary = run(fixture, ExportFormat::Markdown, out.filePath("missing/d.md"));
    QCOMPARE(summary.result.status, Result::Status::SystemError);
    QCOMPARE(summary.result.errorNumber, ENOENT);
    QVERIFY(!QFile::exists(out.filePath("missing")));
    // A stop: the older file stays whole and no temporary file is left.
    writeBytes(out.filePath("d.md"), "older");
    ExportOptions options;
    const std::atomic<bool> stopped{true};
    for (const ExportFormat format : {ExportFormat::Markdown, ExportFormat::Pdf}) {
        options.format = format;
        summary = exportDiary(quilmo::DataFolder(fixture.path()), options, out.filePath("d.md"), stopped);
        QVERIFY(summary.stopped);
        QCOMPARE(readBytes(out.filePath("d.md")), QByteArray("older"));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"d.md"});
    }
    // A diary folder that is gone.
    summary = exportText(quilmo::DataFolder(fixture.path() + "/gone"), options, out.filePath("e.md"),
                         std::atomic<bool>{false});
    QVERIFY(!summary.result.ok());
    QVERIFY(!QFile::exists(out.filePath("e.md")));
}

void TestExport::diskFull()
{
    Fixture fixture;
    // Enough text that the export cannot fit into 64 KB.
    QByteArray many;
    for (int i = 0; i < 20000; ++i)
        many += "line of the diary " + QByteArray::number(i) + "\r\n";
    writeBytes(fixture.file("20245d1.dia"), "t\r\n" + many);
    QTemporaryDir out;
    TinyFileSystem tiny(out.path(), "64k");
    if (!tiny.isMounted())
        QSKIP(::geteuid() == 0 ? "a tmpfs cannot be mounted here" : "mounting a tmpfs needs root");
    for (const ExportFormat format : {ExportFormat::Text, ExportFormat::Pdf}) {
        const ExportSummary summary = run(fixture, format, tiny.path() + "/d");
        QCOMPARE(summary.result.status, Result::Status::SystemError);
        QCOMPARE(summary.result.errorNumber, ENOSPC);
        QCOMPARE(QDir(tiny.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    }
}

QTEST_MAIN(TestExport)
#include "tst_export.moc"
