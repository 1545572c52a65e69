// SPDX-License-Identifier: GPL-3.0-or-later
// Export of the diary in every format over one folder that holds the hard
// cases: CP932 characters with two codes, a lone LF, a byte that is not
// CP932, lines Markdown would take for markup, commas and quotes in health
// fields, an empty title, 29 February, and periods with no file. Markdown is
// rendered with cmark, the PDF read with pdffonts and pdftotext, CSV and JSON
// parsed.
#include "FaultSupport.h"
#include "PictureSupport.h"
#include "TestSupport.h"

#include "store/diary/AtomicFile.h"
#include "store/exchange/Export.h"
#include "store/exchange/ExportPdf.h"
#include "store/pictures/Pictures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
// The body of kJournal as an export should give it back. Its 12 CR LF lines lose the title and the
// lone LF splits one in two, so 12 entries remain. The bad byte 0xA0 becomes U+FFFD, and both
// codes of each doubled character become the same code point. Spaces at either end of a line are
// kept.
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

// A data folder built afresh for each test that declares one, so a test may add or remove files
// without touching the next. It holds three days: 2023-01-01 with a journal alone, and 2024-02-29
// and 2024-06-05 with both kinds. Many expected counts and array indexes below rest on exactly
// these days, so a day added here changes them.
class Fixture {
public:
    Fixture()
    {
        // A day's file is named by year, month, "d" and day with no leading zeros: 20246d5 is
        // 2024-06-05. The extension .dia holds the journal and .hlt the health record.
        writeBytes(file("20246d5.dia"), kJournal);
        writeBytes(file("20246d5.hlt"), kHealth);
        writeBytes(file("20242d29.dia"), "\r\nleap\r\n"); // an empty title
        // A weight with a comma as a thousands separator: 1234, out of range.
        writeBytes(file("20242d29.hlt"), "\r\n1,234\r\n\"7\"\r\n\r\n\r\n\r\n\r\n");
        // A journal of one line is a title with no body. This day has no .hlt file, so it drops
        // out of the CSV and of exports of health records alone.
        writeBytes(file("20231d1.dia"), "old\r\n");
        // A sync tool's second copy of a day that is in the folder as well. It must not be
        // exported or counted, and its text "other" occurs nowhere else in the fixture, so a test
        // can look for it.
        writeBytes(file("20246d5 (conflicted copy 2024-06-05 101500).dia"), "other\r\n");
        writeBytes(file("notes.txt"), "not a day");
    }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// Exports the fixture with a stop flag that stays false. A null date leaves that end of the period
// open, so the defaults take in every day, journals and health records alike.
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
    // A record joins the rows only at its CR LF, so text left after the last one is dropped. A row
    // count checked by a test therefore also proves that the last record was ended properly.
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // The doubled quote has to be tested before the single one, or the first of the pair
            // would end the field. For "a,""b""" in quotes the comma is kept as text, each pair
            // gives one quote, and the last single quote closes the field, leaving a,"b".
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
            // Clearing the field here and at the end of a record lets two commas in a row give an
            // empty string, so empty cells keep their column.
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            ++i;
        } else {
            // A CR or LF that is not part of a CR LF pair lands in the field as it is, so a wrong
            // line ending in the export shows up as a wrong value.
            field += c;
        }
    }
    return rows;
}

// The text a browser shows for cmark's HTML: a line per <br />, an empty line
// between paragraphs, entities decoded, tags removed.
QString htmlText(QString html)
{
    // Line breaks and block ends have to become newlines before the tags are removed, since
    // afterwards nothing would tell where they stood. cmark puts a newline of its own after each,
    // so that one is replaced along with the tag.
    html.replace("<br />\n", "\n");
    html.replace(QRegularExpression("</(p|h2)>\n"), "\n\n");
    html.remove(QRegularExpression("<[^>]+>"));
    // &amp; is decoded last. A diary that holds the text &lt; arrives as &amp;lt; and must come
    // out as &lt;. With &amp; decoded first it would be decoded a second time into <.
    html.replace("&quot;", "\"").replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&");
    return html;
}

} // namespace

// Each slot is one test, and a slot with a _data partner runs once for every row that partner
// adds. The tests share no state: folders are made inside the slots and removed with them. Tests
// that need an outside program or a mount skip themselves where it is missing.
class TestExport : public QObject {
    Q_OBJECT
private slots:
    void picturesWithTheirDay();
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
    void refusedOutputs_data();
    void refusedOutputs();
    void refusedStreams();
    void exportsAreTheOwnersAlone();
    void staleHalvesGoLockedOnesStay();
    void csvCellsThatCouldRun_data();
    void csvCellsThatCouldRun();
    void csvCellsInTheExport();
    void yearsPastNineThousand();
    void summarySaysWhetherWhole();
};

// The day's pictures in their order after its text: named by their path from
// the data folder in Markdown and JSON, placed in the PDF at the page's
// width with their aspect kept (one that cannot be read named with why), in
// neither the text export nor the CSV.
void TestExport::picturesWithTheirDay()
{
    Fixture fixture;
    const quilmo::DataFolder folder(fixture.path());
    const quilmo::Day june{2024, 6, 5};
    // The first and third pictures are given a time in seconds since 1970, and the second carries
    // its time in its Exif data. 1700000000 falls in November 2023 and 1800000000 in January 2027,
    // so the order by time is b c.png, a.jpg, bad.png, which differs from the order by name.
    QVERIFY(addPictureData(folder, june, "b c.png", encoded(quarters(60, 30), "png"), nullptr,
                           QDateTime::fromSecsSinceEpoch(1700000000))
                .ok());
    QVERIFY(addPictureData(folder, june, "a.jpg", withExif(encoded(quarters(40, 80), "jpeg"), 1)).ok());
    // The data starts like a PNG file and then breaks off. Adding it succeeds, so the failure to
    // read it comes up only when the PDF has to draw it.
    QVERIFY(addPictureData(folder, june, "bad.png", "\x89PNG\r\n\x1A\n and no more", nullptr,
                           QDateTime::fromSecsSinceEpoch(1800000000))
                .ok());
    const QString root = QString::fromUtf8("\xE5\x86\x99\xE7\x9C\x9F/20246d5/");
    QTemporaryDir out;

    QVERIFY(run(fixture, ExportFormat::Markdown, out.filePath("d.md")).result.ok());
    const QString markdown = utf8File(out.filePath("d.md"));
    // In the order taken: b c.png's file time is in 2023, a.jpg's Exif in 2024.
    const QString pictures =
        "![b c.png](<" + root + "b c.png>)\n\n![a.jpg](<" + root + "a.jpg>)\n\n![bad.png](<" + root + "bad.png>)\n\n";
    // The body's last line has no character that Markdown escapes, so it can be compared as it
    // stands. An empty line must part it from the pictures, or the first one would join the last
    // paragraph. The angle brackets around each path let it hold a space.
    QVERIFY2(markdown.contains(kJournalLines.last() + "\n\n" + pictures), qPrintable(markdown));
    // Without cmark only this block is left out, as the rest of the test does not depend on it.
    if (const QString cmark = QStandardPaths::findExecutable("cmark"); !cmark.isEmpty()) {
        QProcess render;
        render.start(cmark, {out.filePath("d.md")});
        QVERIFY(render.waitForFinished(30000));
        const QByteArray html = render.readAllStandardOutput();
        // cmark percent-encodes the address, so the space becomes %20 there while the alt text
        // keeps it. An img element in the output proves that the link was parsed and did not stay
        // as plain text.
        QVERIFY2(html.contains("<img src=\"%E5%86%99%E7%9C%9F/20246d5/b%20c.png\" alt=\"b c.png\" />"),
                 html.constData());
    }

    QVERIFY(run(fixture, ExportFormat::Json, out.filePath("d.json")).result.ok());
    // Days are in date order, so index 2 is 2024-06-05, the day that was given the pictures.
    const QJsonObject day =
        QJsonDocument::fromJson(readBytes(out.filePath("d.json"))).object().value("days").toArray().at(2).toObject();
    QCOMPARE(day.value("pictures").toArray().toVariantList(),
             (QVariantList{root + "b c.png", root + "a.jpg", root + "bad.png"}));
    // A day without pictures has no "pictures" key at all, not an empty array.
    QVERIFY(!QJsonDocument::fromJson(readBytes(out.filePath("d.json")))
                 .object()
                 .value("days")
                 .toArray()
                 .at(0)
                 .toObject()
                 .contains("pictures"));

    QVERIFY(run(fixture, ExportFormat::Text, out.filePath("d.txt")).result.ok());
    QVERIFY(!utf8File(out.filePath("d.txt")).contains(root));

    const QString pdfimages = QStandardPaths::findExecutable("pdfimages");
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    // The skip stands this far down so that the Markdown, JSON and text checks above run on every
    // machine.
    if (pdfimages.isEmpty() || pdftotext.isEmpty())
        QSKIP("poppler-utils are not installed (the test command installs them)");
    QVERIFY(run(fixture, ExportFormat::Pdf, out.filePath("d.pdf")).result.ok());
    QProcess list;
    list.start(pdfimages, {"-list", out.filePath("d.pdf")});
    QVERIFY(list.waitForFinished(30000));
    // page num type width height ...: the two pictures at their own size.
    QStringList sizes;
    // pdfimages prints a header and a row of dashes first, which mid(2) drops. The type column
    // keeps out rows that are not images in their own right, such as the soft mask of a picture
    // with transparency.
    for (const QByteArray &line : list.readAllStandardOutput().split('\n').mid(2)) {
        const QList<QByteArray> columns = line.simplified().split(' ');
        if (columns.size() > 4 && columns.at(2) == "image")
            sizes << QString::fromLatin1(columns.at(3) + "x" + columns.at(4));
    }
    // Two entries prove that bad.png was not embedded. The sizes are in pixels of the stored
    // image, so they stay the same however large the picture is drawn on the page.
    QCOMPARE(sizes, (QStringList{"60x30", "40x80"}));
    QProcess text;
    text.start(pdftotext, {"-enc", "UTF-8", out.filePath("d.pdf"), "-"});
    QVERIFY(text.waitForFinished(30000));
    // simplified() folds the line breaks and runs of spaces that pdftotext adds into single
    // spaces, so the notice can be compared as one string.
    const QString shown = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    QVERIFY2(shown.contains(QString::fromUtf8("（写真 ") + root + QString::fromUtf8("bad.png を載せられませんでした")),
             qPrintable(shown));
}

void TestExport::markdownShowsTheTextAsWritten()
{
    const QString cmark = QStandardPaths::findExecutable("cmark");
    if (cmark.isEmpty())
        QSKIP("cmark is not installed (the test command installs it)");
    Fixture fixture;
    QTemporaryDir out;
    const ExportSummary summary = run(fixture, ExportFormat::Markdown, out.filePath("d.md"));
    QVERIFY(summary.result.ok());
    // The conflicted copy and notes.txt are not days, so three remain. The one replaced byte is
    // the 0xA0 in the June journal.
    QCOMPARE(summary.days, 3);
    QCOMPARE(summary.replacedBytes, 1);
    QProcess render;
    render.start(cmark, {out.filePath("d.md")});
    QVERIFY(render.waitForFinished(30000));
    const QString shown = htmlText(QString::fromUtf8(render.readAllStandardOutput()));
    // Headings in date order, the body line for line right after its heading.
    const qsizetype old = shown.indexOf(u"2023年1月1日(日)\u3000old\n\n"_qs);
    // With an empty title the heading is the date alone, without the ideographic space that parts
    // date and title on the other days.
    const qsizetype leap = shown.indexOf(u"2024年2月29日(木)\n\nleap\n\n"_qs);
    // The whole body is searched as one string, so a line lost, merged or taken for markup makes
    // the search fail. The empty line inside the body matches too, because the end of a paragraph
    // gives two newlines in htmlText.
    const qsizetype june = shown.indexOf(u"2024年6月5日(水)\u3000日記\n\n"_qs + kJournalLines.join('\n') + "\n\n");
    // indexOf gives -1 when nothing is found. As the first position must be at least 0 and each
    // later one greater, this single check covers both that the days are there and that they are
    // in order.
    QVERIFY2(old >= 0 && leap > old && june > leap, qPrintable(shown));
    QVERIFY2(shown.contains(u"今日の体調、その他：\na,\"b\"\nline2"_qs), qPrintable(shown));
    QVERIFY(!shown.contains("other"));
}

void TestExport::markdownLineEscapes_data()
{
    // Each row pairs a line of the diary with the Markdown that shows it unchanged. Only what
    // could be taken for markup is escaped, so that the file stays readable as plain text.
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
    // A dot after leading digits is escaped even with no space behind it, where Markdown would see
    // no list. The rule looks only at the digits and the mark that follows.
    QTest::newRow("number only") << "3.5kg"
                                 << "3\\.5kg";
    // A line of equals signs below a paragraph would turn that paragraph into a heading. Escaping
    // the first sign is enough to break the pattern.
    QTest::newRow("setext") << "==="
                            << "\\===";
    // Markdown strips spaces at the start of a line, or reads four of them as a code block. As
    // character references they count as text and are shown.
    QTest::newRow("leading spaces") << "  a"
                                    << "&#32;&#32;a";
    // Two spaces at the end of a line mean a hard line break in Markdown and would vanish from the
    // text, so these are written as references too.
    QTest::newRow("trailing spaces") << "a  "
                                     << "a&#32;&#32;";
    QTest::newRow("tab") << "\ta"
                         << "&#9;a";
    QTest::newRow("html") << "<b>"
                          << "\\<b\\>";
    // A reference typed by the diary's writer has to appear as typed. Without the backslash, &amp;
    // would be shown as a lone &.
    QTest::newRow("entity") << "&amp;"
                            << "\\&amp;";
    QTest::newRow("backslash") << "a\\"
                               << "a\\\\";
    // U+3000 is the usual indent of a Japanese paragraph. It has to pass through as the character
    // itself, unlike the ASCII space.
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
    // The period starts in 2024, which leaves out the day of 2023, so the expected text begins
    // with the leap day.
    QVERIFY(run(fixture, ExportFormat::Text, out.filePath("d.txt"), QDate(2024, 1, 1)).result.ok());
    // A day is its date, its title, its body and then its health fields, with an empty line
    // between days. The empty title still takes a line, which is why a blank one stands above
    // "leap". Values appear as written, commas and quotes included, empty fields keep their
    // labels, and the notes begin on a line of their own.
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
    // The UTF-8 byte order mark lets a spreadsheet recognise the encoding of the Japanese
    // headings. It is not part of the first cell, so mid(3) takes its three bytes off before
    // parsing.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.endsWith("\r\n"));
    const QList<QStringList> rows = parseCsv(QString::fromUtf8(bytes.mid(3)));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).first(), u"日付"_qs);
    QCOMPARE(rows.at(0).at(8), u"今日の体調、その他"_qs);
    // The 16 columns are the date, the eight fields as written, and seven numbers read from them.
    // The notes have no number. A comma or quote that was not escaped would change the width of
    // its row.
    for (const QStringList &row : rows)
        QCOMPARE(row.size(), 16);
    // Text and number part ways here. The weight 1,234 stays in its text column but is out of
    // range, so its number column is empty. The sleep field "7", written with quotes, keeps them
    // as text and is still read as the number 7.
    QCOMPARE(rows.at(1),
             (QStringList{"2024-02-29", "", "1,234", "\"7\"", "", "", "", "", "", "", "", "", "", "", "7", ""}));
    // The number columns have an order of their own: weight, upper and lower blood pressure, heart
    // rate, temperature, sleep, height. The notes keep CR LF between their lines here, where the
    // text and JSON exports have LF, and the line break at their end is dropped.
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
    // A missing file is told from an empty record by the key: with no .hlt file there is no
    // "health" object.
    QVERIFY(!days.at(0).toObject().contains("health"));
    const QJsonObject leap = days.at(1).toObject();
    QCOMPARE(leap.value("date").toString(), "2024-02-29");
    QCOMPARE(leap.value("journal").toObject().value("title").toString(), "");
    // Health values are JSON strings holding the text as written. As a number, 1,234 would lose
    // its comma.
    QCOMPARE(leap.value("health").toObject().value("weight").toString(), "1,234");
    const QJsonObject june = days.at(2).toObject();
    QCOMPARE(june.value("journal").toObject().value("title").toString(), u"日記"_qs);
    QCOMPARE(june.value("journal").toObject().value("body").toString(), kJournalLines.join('\n'));
    const QJsonObject health = june.value("health").toObject();
    const QStringList values = {"170", "62.5", "7", "36.5", "118", "76", "60", "a,\"b\"\nline2"};
    // The size is compared as well as the values, so a key beyond the known ones fails the test.
    // It also keeps the loop below within the eight entries of values, since health has eight
    // fields.
    QCOMPARE(health.size(), kHealthFields);
    // The index ties two orders together: kHealthJsonNames must name the fields in the order of
    // the lines in the .hlt file, height first and notes last.
    for (int f = 0; f < kHealthFields; ++f)
        QCOMPARE(health.value(kHealthJsonNames[f]).toString(), values.at(f));
}

void TestExport::periodsAndKinds_data()
{
    // Both ends of a period are included: with the end set to 2024-02-29 that day is exported, and
    // it brings the one health record counted in its row. A null date means no limit at that end.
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
    // A period with no files is a success with 0 days, not an error.
    QTest::newRow("no file in the period")
        << QDate(2025, 1, 1) << QDate(2025, 12, 31) << true << true << QStringList{} << 0;
    QTest::newRow("journals only") << QDate() << QDate() << true << false
                                   << QStringList{"2023-01-01", "2024-02-29", "2024-06-05"} << 0;
    // The day of 2023 has a journal alone, so leaving out journals leaves out the whole day. No
    // entry with a bare date is written for it.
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
    // The message has to give the same count as the summary, including 0 for a period with no
    // files.
    QVERIFY(exportSummaryText(summary).startsWith(QStringLiteral("%1日分を書き出しました。").arg(dates.size())));
    const QJsonArray days = QJsonDocument::fromJson(readBytes(out.filePath("d.json"))).object().value("days").toArray();
    QStringList written;
    int withHealth = 0;
    for (const QJsonValue &day : days) {
        written << day.toObject().value("date").toString();
        // contains() gives a bool, which adds 1 for a day with a health record and 0 for one
        // without.
        withHealth += day.toObject().contains("health");
        // Each day of the fixture has a .dia file, so whether the key is there depends on the
        // option alone.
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
    // The first two lines of pdffonts are its headings and a row of dashes. Empty parts are
    // skipped so that the newline at the end does not count as a font.
    const QStringList fontLines =
        QString::fromUtf8(fonts.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).mid(2);
    // With no fonts listed the loop below would check nothing and pass, so an empty list has to
    // fail first.
    QVERIFY(!fontLines.isEmpty());
    // The pattern is tied to the end of the line because font names and types can hold spaces. A
    // line ending in "yes yes no 12 0" matches: embedded yes, then subset and Unicode map of
    // either value, then the two numbers of the font object.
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
    // The layout mode adds spaces of its own to place the text, so lines are compared without the
    // spaces at their ends and empty lines are left out.
    for (const QString &line : kJournalLines)
        if (!line.trimmed().isEmpty())
            expected << line.trimmed();
    expected << "a,\"b\""
             << "line2";
    // The position moves past each match, so every line must come after the one before it. This
    // checks the order, and it keeps a short text from matching a place already passed.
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
    // The system's own error number comes through in the summary. The exporter does not create the
    // missing folder, as the check on "missing" shows.
    QCOMPARE(summary.result.status, Result::Status::SystemError);
    QCOMPARE(summary.result.errorNumber, ENOENT);
    QVERIFY(!QFile::exists(out.filePath("missing")));
    // A stop: the older file stays whole and no temporary file is left.
    writeBytes(out.filePath("d.md"), "older");
    ExportOptions options;
    const std::atomic<bool> stopped{true};
    // Markdown and PDF are both stopped before they begin. The format comes from the options and
    // not from the name, so both can aim at the same d.md and each must leave the older bytes
    // there.
    for (const ExportFormat format : {ExportFormat::Markdown, ExportFormat::Pdf}) {
        options.format = format;
        summary = exportDiary(quilmo::DataFolder(fixture.path()), options, out.filePath("d.md"), stopped);
        QVERIFY(summary.stopped);
        QCOMPARE(readBytes(out.filePath("d.md")), QByteArray("older"));
        // QDir::Hidden is needed because the name of a half-written export begins with a dot.
        // Without it a leftover would go unseen.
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
    // Each line takes 21 to 25 bytes, so the 20000 lines come to over 480,000 bytes, far more than
    // the 65,536 the file system can hold.
    for (int i = 0; i < 20000; ++i)
        many += "line of the diary " + QByteArray::number(i) + "\r\n";
    writeBytes(fixture.file("20245d1.dia"), "t\r\n" + many);
    QTemporaryDir out;
    // Declared after out, so it is destroyed before the folder it was given.
    TinyFileSystem tiny(out.path(), "64k");
    if (!tiny.isMounted())
        QSKIP(::geteuid() == 0 ? "a tmpfs cannot be mounted here" : "mounting a tmpfs needs root");
    for (const ExportFormat format : {ExportFormat::Text, ExportFormat::Pdf}) {
        // The output lies on the small file system itself, so the space runs out while the export
        // is being written.
        const ExportSummary summary = run(fixture, format, tiny.path() + "/d");
        QCOMPARE(summary.result.status, Result::Status::SystemError);
        QCOMPARE(summary.result.errorNumber, ENOSPC);
        // An empty listing with hidden files included shows that the half was removed after the
        // failure, which also gives the space back.
        QCOMPARE(QDir(tiny.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    }
}

namespace {

// A data folder "diary" holding one of each of the diary's own files, and a
// folder "out" beside it, below one temporary folder; links are made as
// "name>target", relative to that folder.
class Diaries {
public:
    // Each file's content names the file itself, so a change, a swap or a loss shows up when two
    // results of contents() are compared.
    Diaries()
    {
        QDir(m_root.path()).mkpath("diary");
        QDir(m_root.path()).mkpath("out");
        for (const char *name : kFiles)
            writeBytes(file(QString("diary/") + name), QByteArray("bytes of ") + name + "\r\n");
    }
    // The list covers both kinds of day file, the user file, copies made by two sync tools, a
    // backup archive and a half-written save. An output that reaches one of these has to be
    // refused.
    static constexpr const char *kFiles[] = {
        "20246d5.dia",
        "20246d5.hlt",
        "User.usr",
        "20246d5 (conflicted copy 2024-06-05 101500).dia",
        "20246d5.sync-conflict-20240605-101500-ABCDEFG.hlt",
        "quilmo-backup-20240605-101500.zip",
        ".quilmo-save-20246d5.dia.0000000000abc",
    };
    QString file(const QString &name) const { return QDir(m_root.path()).filePath(name); }
    QString diary() const { return file("diary"); }
    // "name>target": a link called name that leads to target.
    void link(const QString &nameAndTarget) const
    {
        const QStringList parts = nameAndTarget.split('>');
        // The target goes into the link exactly as given, and the system resolves it from the
        // folder the link lies in. That is why a link in "out" needs "../diary/20246d5.dia" to
        // reach the data folder, while its own name is taken from the root.
        QVERIFY(::symlink(parts.at(1).toUtf8().constData(), QFile::encodeName(file(parts.at(0))).constData()) == 0);
    }
    // Every file of the data folder, with its bytes.
    QMap<QString, QByteArray> contents() const
    {
        QMap<QString, QByteArray> all;
        // QDir::System adds links that lead nowhere, and QDir::Hidden the names with a leading
        // dot, so a new file of either sort shows up in a comparison.
        for (const QString &name : QDir(diary()).entryList(QDir::Files | QDir::Hidden | QDir::System))
            all.insert(name, readBytes(QDir(diary()).filePath(name)));
        return all;
    }

private:
    QTemporaryDir m_root;
};

// Takes an ExportTarget, so the same helper serves an output given by path and a stream that is
// already open.
ExportSummary exportTo(const QString &folder, ExportFormat format, const ExportTarget &target)
{
    ExportOptions options;
    options.format = format;
    const std::atomic<bool> stop{false};
    return exportDiary(DataFolder(folder), options, target, stop);
}

} // namespace

void TestExport::refusedOutputs_data()
{
    using Kind = Result::DiaryFileKind;
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("output"); // relative to the temporary folder, or "@" for the data folder's path
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("reached"); // the diary file it reaches, when not the output itself
    QTest::newRow("journal") << QStringList{} << "diary/20246d5.dia" << int(Kind::Journal) << "";
    QTest::newRow("health record") << QStringList{} << "diary/20246d5.hlt" << int(Kind::Health) << "";
    // No file has this spelling, so where case counts the path is free. It is refused all the
    // same, because the name is judged without regard to case. The other rows with changed case
    // follow the same rule.
    QTest::newRow("health record, upper case") << QStringList{} << "diary/20246d5.HLT" << int(Kind::Health) << "";
    QTest::newRow("journal, upper case") << QStringList{} << "diary/20246D5.DIA" << int(Kind::Journal) << "";
    QTest::newRow("journal, two-digit day") << QStringList{} << "diary/202412d31.dia" << int(Kind::Journal) << "";
    QTest::newRow("user file") << QStringList{} << "diary/User.usr" << int(Kind::UserFile) << "";
    QTest::newRow("user file, lower case") << QStringList{} << "diary/user.USR" << int(Kind::UserFile) << "";
    QTest::newRow("conflict copy") << QStringList{} << "diary/20246d5 (conflicted copy 2024-06-05 101500).dia"
                                   << int(Kind::ConflictCopy) << "";
    QTest::newRow("conflict copy, upper case")
        << QStringList{} << "diary/20246D5.SYNC-CONFLICT-20240605-101500-ABCDEFG.HLT" << int(Kind::ConflictCopy) << "";
    // Such a copy need not exist, nor lie in the data folder: the shape of the name is enough. An
    // export under that name would later pass for a copy of a day.
    QTest::newRow("a restore's copy") << QStringList{}
                                      << QStringLiteral(
                                             "out/20246d5 (\u30D0\u30C3\u30AF\u30A2\u30C3\u30D7 2026-12-15 103000).dia")
                                      << int(Kind::ConflictCopy) << "";
    QTest::newRow("a restore's copy, numbered")
        << QStringList{}
        << QStringLiteral("diary/20246d5 (\u30D0\u30C3\u30AF\u30A2\u30C3\u30D7 2026-12-15 103000 (2)).hlt")
        << int(Kind::ConflictCopy) << "";
    QTest::newRow("backup archive") << QStringList{} << "diary/quilmo-backup-20240605-101500.zip"
                                    << int(Kind::BackupArchive) << "";
    QTest::newRow("backup archive, upper case")
        << QStringList{} << "out/QUILMO-BACKUP-20240605-101500.ZIP" << int(Kind::BackupArchive) << "";
    QTest::newRow("a backup's half") << QStringList{} << "out/.quilmo-backup-20240605-101500.zip.part"
                                     << int(Kind::BackupArchive) << "";
    QTest::newRow("a save's half") << QStringList{} << "diary/.quilmo-save-20246d5.dia.0000000000abc"
                                   << int(Kind::HalfWritten) << "";
    QTest::newRow("an export's half") << QStringList{} << "out/.quilmo-export-0000000000abc.part"
                                      << int(Kind::HalfWritten) << "";
    QTest::newRow("journal by absolute path") << QStringList{} << "@/20246d5.dia" << int(Kind::Journal) << "";
    // The reached path is the link's folder joined with the link's target and is not tidied, hence
    // "out/../diary".
    QTest::newRow("link to a journal") << QStringList{"out/d.txt>../diary/20246d5.dia"} << "out/d.txt"
                                       << int(Kind::Journal) << "out/../diary/20246d5.dia";
    // The links are followed to the end: a.txt leads to b.txt, which leads to the user file, and
    // it is the last one that is reported.
    QTest::newRow("links to a link to the user file") << QStringList{"out/b.txt>../diary/User.usr", "out/a.txt>b.txt"}
                                                      << "out/a.txt" << int(Kind::UserFile) << "out/../diary/User.usr";
    // The target does not exist, but writing through the link would create a file with a journal's
    // name, so the name at the end of the link decides.
    QTest::newRow("dangling link named as a journal")
        << QStringList{"out/d.txt>19990101d1.dia"} << "out/d.txt" << int(Kind::Journal) << "out/19990101d1.dia";
    // Here a folder on the way is the link, not the last part of the path. The name at the end is
    // already the diary file's, so the output is reported under its own path.
    QTest::newRow("folder that is a link to the data folder")
        << QStringList{"out/diary>../diary"} << "out/diary/20246d5.hlt" << int(Kind::Health) << "";
    QTest::newRow("journal's name in another folder") << QStringList{} << "out/20246d5.dia" << int(Kind::Journal) << "";
    // The folder itself is refused as an output however it is spelled: by its path, with a dot at
    // the end or through a link. In each case its plain path is reported.
    QTest::newRow("the data folder") << QStringList{} << "@" << int(Kind::Folder) << "@";
    QTest::newRow("the data folder, with a dot") << QStringList{} << "diary/." << int(Kind::Folder) << "@";
    QTest::newRow("a link to the data folder")
        << QStringList{"out/here>../diary"} << "out/here" << int(Kind::Folder) << "@";
    // Names that are not the diary's, as a control.
    QTest::newRow("a journal's name with more") << QStringList{} << "diary/20246d5.dia.md" << int(Kind::None) << "";
    QTest::newRow("other file in the data folder") << QStringList{} << "diary/notes.txt" << int(Kind::None) << "";
    QTest::newRow("a link to a file of another name")
        << QStringList{"out/d.txt>e.txt"} << "out/d.txt" << int(Kind::None) << "";
}

void TestExport::refusedOutputs()
{
    QFETCH(QStringList, links);
    QFETCH(QString, output);
    QFETCH(int, kind);
    QFETCH(QString, reached);
    Diaries diaries;
    for (const QString &link : links)
        diaries.link(link);
    // A leading "@" stands for the data folder's absolute path and the rest is appended, so
    // "@/20246d5.dia" is a journal by absolute path. Other names are taken from the temporary
    // folder.
    const auto path = [&](const QString &name) {
        return name.startsWith('@') ? diaries.diary() + name.mid(1) : diaries.file(name);
    };
    // Both folders are recorded after the links are made, so the links count as part of the state
    // that must not change.
    const QMap<QString, QByteArray> before = diaries.contents();
    const QStringList outBefore = QDir(diaries.file("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    const DataFolder folder(diaries.diary());
    // The check is also called by itself, before any export, and has to give the same kind as the
    // exports do. It takes the path as encoded bytes, not as a QString.
    const Result allowed = exportOutputAllowed(folder, QFile::encodeName(path(output)));
    // A refusal must not depend on the format, so a text, a CSV and a PDF export are all tried on
    // each output.
    for (const ExportFormat format : {ExportFormat::Text, ExportFormat::Csv, ExportFormat::Pdf}) {
        const ExportSummary summary = exportTo(diaries.diary(), format, path(output));
        if (kind == int(Result::DiaryFileKind::None)) {
            QVERIFY(allowed.ok());
            QVERIFY2(summary.result.ok(), qPrintable(summary.result.systemText));
            // An allowed output has just been written, so the comparisons with the earlier state
            // do not apply. The next format then writes over it.
            continue;
        }
        QCOMPARE(summary.result.status, Result::Status::DiaryFile);
        QCOMPARE(int(summary.result.diaryFile), kind);
        QCOMPARE(summary.result.path, path(output));
        QCOMPARE(summary.result.diaryPath, reached.isEmpty() ? path(output) : path(reached));
        // Nothing of the diary touched, nothing made.
        QCOMPARE(diaries.contents(), before);
        QCOMPARE(QDir(diaries.file("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), outBefore);
    }
    QCOMPARE(int(allowed.diaryFile), kind);
}

void TestExport::refusedStreams()
{
    Diaries diaries;
    const DataFolder folder(diaries.diary());
    const QMap<QString, QByteArray> before = diaries.contents();
    // The journal opened for appending (quilmo --output - >> 20246d5.dia), and
    // a hard link to it from another folder, under another name.
    QVERIFY(::link(QFile::encodeName(diaries.file("diary/20246d5.dia")).constData(),
                   QFile::encodeName(diaries.file("out/linked.txt")).constData())
            == 0);
    for (const char *name : {"diary/20246d5.dia", "out/linked.txt"}) {
        // Opened without O_TRUNC, so opening it changes nothing. Any difference in the contents
        // afterwards would come from the export.
        const int fd = ::open(QFile::encodeName(diaries.file(name)).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const ExportSummary summary = exportTo(diaries.diary(), ExportFormat::Text, ExportTarget::stream(fd, "-"));
        ::close(fd);
        QCOMPARE(summary.result.status, Result::Status::DiaryFile);
        QCOMPARE(summary.result.diaryFile, Result::DiaryFileKind::Journal);
        // For both names the journal's path in the data folder is reported, even when the stream
        // was opened through the hard link.
        QCOMPARE(summary.result.diaryPath, diaries.file("diary/20246d5.dia"));
        QCOMPARE(diaries.contents(), before);
    }
    // A pipe and another file are written.
    int pipe[2];
    QVERIFY(::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) == 0);
    // Only the check is called here and nothing is written, so the pipe needs no reader.
    QVERIFY(exportStreamAllowed(folder, pipe[1], "-").ok());
    ::close(pipe[0]);
    ::close(pipe[1]);
    const int fd = ::open(QFile::encodeName(diaries.file("out/d.txt")).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // A stream to an ordinary file is written directly through the descriptor, which the caller
    // opened and closes again.
    const ExportSummary summary = exportTo(diaries.diary(), ExportFormat::Text, ExportTarget::stream(fd, "-"));
    ::close(fd);
    QVERIFY(summary.result.ok());
    QVERIFY(readBytes(diaries.file("out/d.txt")).startsWith(u"2024年6月5日(水)\nbytes of 20246d5.dia\n"_qs.toUtf8()));
}

void TestExport::exportsAreTheOwnersAlone()
{
    Fixture fixture;
    QTemporaryDir out;
    // With this umask a file created in the usual way would be 0644. Finding 0600 below therefore
    // shows that the exporter sets the mode itself.
    const mode_t umaskBefore = ::umask(022);
    // While it is written, the half is 0600, named as no other file, and
    // locked; afterwards the output is 0600.
    QString seenHalf;
    mode_t halfMode = 0;
    bool halfLocked = false;
    ExportOptions options;
    // exportWith calls the given function with the half-written file open, which lets the test
    // look at the folder in the middle of an export. The results are kept in variables and checked
    // after the call.
    const ExportSummary summary = exportWith(
        quilmo::DataFolder(fixture.path()), options, out.filePath("d.md"), [&](int fd, ExportSource &, int &) {
            struct stat st;
            ::fstat(fd, &st);
            halfMode = st.st_mode & 07777;
            const QStringList names = QDir(out.path()).entryList(QDir::Files | QDir::Hidden);
            // Exactly one file may be there at this moment. With more or fewer, seenHalf stays
            // empty and the check of its name fails.
            if (names.size() == 1)
                seenHalf = names.first();
            // flock belongs to the open file and not to the process, so opening the half a second
            // time here meets the lock just as another process would. LOCK_NB makes the attempt
            // fail at once with EWOULDBLOCK where it would otherwise wait for ever.
            const int other = ::open(QFile::encodeName(out.filePath(seenHalf)).constData(), O_RDONLY | O_CLOEXEC);
            halfLocked = other >= 0 && ::flock(other, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            if (other >= 0)
                ::close(other);
            return writeFully(fd, "x", 1);
        });
    QVERIFY(summary.result.ok());
    QCOMPARE(halfMode, mode_t(0600));
    QVERIFY2(isExportHalfName(seenHalf.toUtf8()), qPrintable(seenHalf));
    QVERIFY(halfLocked);
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(out.filePath("d.md")).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0600));
    for (const ExportFormat format : {ExportFormat::Json, ExportFormat::Pdf}) {
        QVERIFY(run(fixture, format, out.filePath("new")).result.ok());
        QVERIFY(::stat(QFile::encodeName(out.filePath("new")).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
        // Removed so that the second format also creates a new file. An output that is already
        // there follows the other rule, tested next.
        QVERIFY(QFile::remove(out.filePath("new")));
    }
    // An output that is there keeps the mode its owner gave it.
    QVERIFY(::chmod(QFile::encodeName(out.filePath("d.md")).constData(), 0640) == 0);
    // The mode 0640 differs from the 0600 of a new file, so finding it afterwards proves that it
    // was taken over from the older output.
    QVERIFY(run(fixture, ExportFormat::Markdown, out.filePath("d.md")).result.ok());
    QVERIFY(::stat(QFile::encodeName(out.filePath("d.md")).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"d.md"});
    ::umask(umaskBefore);
}

void TestExport::staleHalvesGoLockedOnesStay()
{
    Fixture fixture;
    QTemporaryDir out;
    // Names that an export's clean-up has to leave alone. A half is ".quilmo-export-", thirteen
    // lower-case digits and ".part", and most of these miss that form by one detail. The first has
    // the right form and is kept only by its lock, so it must stay first: the code below takes it
    // with kept.first().
    const QStringList kept = {
        ".quilmo-export-0000000000002.part", // locked by a writer (this test)
        ".quilmo-export-000000000003.part", // twelve digits
        ".quilmo-export-000000000000A.part", // an upper-case digit
        ".quilmo-export-0000000000004.part.x", "quilmo-export-0000000000005.part",
        ".quilmo-save-d.md.0000000000006",     "d.md",
    };
    for (const QString &name : kept)
        writeBytes(out.filePath(name), "kept");
    // Has the right form and no lock, as after a killed export, since the system drops a process's
    // locks when it ends. This one is to be removed.
    writeBytes(out.filePath(".quilmo-export-0000000000001.part"), "stale"); // a killed export's half
    // A folder with the right name stays, as only regular files are cleaned up. The link made
    // below stays for the same reason, and its target must keep its content.
    QVERIFY(QDir(out.path()).mkdir(".quilmo-export-0000000000007.part"));
    writeBytes(out.filePath("target"), "kept");
    QVERIFY(::symlink("target", QFile::encodeName(out.filePath(".quilmo-export-0000000000008.part")).constData()) == 0);
    const int held = ::open(QFile::encodeName(out.filePath(kept.first())).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(held >= 0);
    // Taken through a descriptor that stays open during the export, so the export finds the file
    // locked, as if another export were still writing it.
    QVERIFY(::flock(held, LOCK_EX | LOCK_NB) == 0);

    QVERIFY(run(fixture, ExportFormat::Text, out.filePath("d.md")).result.ok());
    // All that may be left. The file ending in 0000000000001.part is missing from the list, which
    // is the check that it was removed.
    QStringList expected =
        kept + QStringList{".quilmo-export-0000000000007.part", ".quilmo-export-0000000000008.part", "target"};
    expected.sort();
    QStringList left =
        QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    QCOMPARE(left, expected);
    QCOMPARE(readBytes(out.filePath(kept.first())), QByteArray("kept"));
    QCOMPARE(readBytes(out.filePath("target")), QByteArray("kept"));
    // Once its writer lets go, the next export removes it too.
    ::close(held);
    QVERIFY(run(fixture, ExportFormat::Text, out.filePath("d.md")).result.ok());
    QVERIFY(!QFile::exists(out.filePath(kept.first())));
}

void TestExport::csvCellsThatCouldRun_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("cell");
    // A spreadsheet may run a cell that begins with one of these characters as a formula. The
    // apostrophe in front makes it text.
    QTest::newRow("=") << "=cmd|' /C calc'!A0"
                       << "'=cmd|' /C calc'!A0";
    // The apostrophe goes in first and the quoting follows, so it ends up inside the quotes. The
    // value's own quotes are doubled, and the comma is what makes the outer ones necessary.
    QTest::newRow("= with a comma") << "=HYPERLINK(\"http://x\",\"y\")"
                                    << "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"";
    QTest::newRow("+") << "+1+1"
                       << "'+1+1";
    QTest::newRow("-") << "-2+3"
                       << "'-2+3";
    QTest::newRow("@") << "@SUM(A1)"
                       << "'@SUM(A1)";
    // A tab in front gets the apostrophe but no quotes, as it has no meaning in CSV. The line
    // break in the next row needs both.
    QTest::newRow("TAB") << "\t=1"
                         << "'\t=1";
    QTest::newRow("CR") << "\r\n=1"
                        << "\"'\r\n=1\"";
    // Only the first character counts, so an equals sign further on, or one after a space, leaves
    // the value unchanged.
    QTest::newRow("= later in the text") << "a=b"
                                         << "a=b";
    QTest::newRow("space before =") << " =1"
                                    << " =1";
    QTest::newRow("full-width =") << u"＝1"_qs << u"＝1"_qs;
    QTest::newRow("a number") << "62.5"
                              << "62.5";
    QTest::newRow("empty") << ""
                           << "";
}

void TestExport::csvCellsThatCouldRun()
{
    QFETCH(QString, value);
    QFETCH(QString, cell);
    QCOMPARE(csvTextField(value), cell);
}

void TestExport::csvCellsInTheExport()
{
    QTemporaryDir diary;
    QTemporaryDir out;
    // A formula in each text field a spreadsheet reads first, and notes
    // whose first line is empty (they begin with CR).
    writeBytes(QDir(diary.path()).filePath("20246d5.hlt"),
               "=1+1\r\n-5\r\n+7\r\n@SUM(A1)\r\n\t118\r\n76\r\n=HYPERLINK(\"http://x\",\"y\")\r\n\r\nnote\r\n");
    writeBytes(QDir(diary.path()).filePath("20246d6.hlt"), "170\r\n62.5\r\n7\r\n36.5\r\n118\r\n76\r\n60\r\n");
    ExportOptions options;
    options.format = ExportFormat::Csv;
    const std::atomic<bool> stop{false};
    QVERIFY(exportDiary(quilmo::DataFolder(diary.path()), options, out.filePath("h.csv"), stop).result.ok());
    const QList<QStringList> rows = parseCsv(QString::fromUtf8(readBytes(out.filePath("h.csv")).mid(3)));
    QCOMPARE(rows.size(), 3);
    // The parser has taken off the quotes of CSV, so these are the values a spreadsheet gets. "76"
    // starts with a digit and stays as it is between the changed cells.
    QCOMPARE(rows.at(1).mid(0, 9),
             (QStringList{"2024-06-05", "'=1+1", "'-5", "'+7", "'@SUM(A1)", "'\t118", "76",
                          "'=HYPERLINK(\"http://x\",\"y\")", "'\r\nnote"}));
    // The numbers the program read from them stay plain numbers.
    for (const QString &number : rows.at(1).mid(9))
        QVERIFY2(!number.startsWith('\''), qPrintable(number));
    QCOMPARE(rows.at(1).at(10), "118"); // 血圧上, read from "\t118"
    QCOMPARE(rows.at(1).at(14), "7"); // 睡眠時間, read from "+7"
    // A day with plain values passes through without a single apostrophe, and its missing notes
    // give an empty cell.
    QCOMPARE(rows.at(2),
             (QStringList{"2024-06-06", "170", "62.5", "7", "36.5", "118", "76", "60", "", "62.5", "118", "76", "60",
                          "36.5", "7", "170"}));
}

void TestExport::yearsPastNineThousand()
{
    QTemporaryDir diary;
    QTemporaryDir out;
    // The month is the last one or two digits before the "d", so 1234512d31 is 31 December of the
    // year 12345 and 9912d31 that of the year 99.
    writeBytes(QDir(diary.path()).filePath("1234512d31.dia"), "t\r\n");
    writeBytes(QDir(diary.path()).filePath("1234512d31.hlt"), "160\r\n50\r\n");
    writeBytes(QDir(diary.path()).filePath("9912d31.hlt"), "170\r\n62.5\r\n");
    ExportOptions options;
    options.format = ExportFormat::Json;
    const std::atomic<bool> stop{false};
    QVERIFY(exportDiary(quilmo::DataFolder(diary.path()), options, out.filePath("d.json"), stop).result.ok());
    const QJsonArray days = QJsonDocument::fromJson(readBytes(out.filePath("d.json"))).object().value("days").toArray();
    QCOMPARE(days.size(), 2);
    // The order is by date and not by name: as text, 1234512d31 would come before 9912d31. A year
    // below 1000 is filled up to four digits, and a longer one is written in full.
    QCOMPARE(days.at(0).toObject().value("date").toString(), "0099-12-31");
    QCOMPARE(days.at(1).toObject().value("date").toString(), "12345-12-31");
    options.format = ExportFormat::Csv;
    QVERIFY(exportDiary(quilmo::DataFolder(diary.path()), options, out.filePath("h.csv"), stop).result.ok());
    const QList<QStringList> rows = parseCsv(QString::fromUtf8(readBytes(out.filePath("h.csv")).mid(3)));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(1).mid(0, 3), (QStringList{"0099-12-31", "170", "62.5"}));
    QCOMPARE(rows.at(2).mid(0, 3), (QStringList{"12345-12-31", "160", "50"}));

    // The dates of the command line, as the windows take them.
    for (const auto &[text, date] : std::initializer_list<std::pair<const char *, QDate>>{
             {"2024-06-05", QDate(2024, 6, 5)},
             {"0099-12-31", QDate(99, 12, 31)},
             {"0001-01-01", QDate(1, 1, 1)},
             {"12345-01-01", QDate(12345, 1, 1)},
             {"32767-12-31", QDate(32767, 12, 31)},
             {"32768-01-01", QDate()},
             {"0000-01-01", QDate()},
             {"99-12-31", QDate()},
             {"2024-6-5", QDate()},
             {"2024-02-30", QDate()},
             {"123456-01-01", QDate()},
             {"-2024-01-01", QDate()},
             {"2024-01-01 ", QDate()},
         }) {
        QCOMPARE(exportDateFromText(QString::fromLatin1(text)), date);
        // Valid dates are also turned back into text and must give the same characters. A null
        // date has no text to compare.
        if (date.isValid())
            QCOMPARE(exportDateText(date), QString::fromLatin1(text));
    }
    // Full-width digits count as digits in Unicode, so a test that asked only for that would let
    // them through. The command line takes ASCII digits alone.
    QCOMPARE(exportDateFromText(u"２０２４-06-05"_qs), QDate());
}

void TestExport::summarySaysWhetherWhole()
{
    Fixture fixture;
    QTemporaryDir out;
    ExportSummary summary = run(fixture, ExportFormat::Text, out.filePath("d.txt"));
    QVERIFY(summary.complete()); // a byte that is not CP932 is read whole
    // A journal over the bound, sparse: written in part.
    {
        QFile big(fixture.file("20245d1.dia"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // ftruncate sets the size without writing any data, so a file one byte over the bound
        // costs almost no disk space and no time.
        QVERIFY(::ftruncate(big.handle(), kJournalBound.maxBytes + 1) == 0);
    }
    summary = run(fixture, ExportFormat::Text, out.filePath("d.txt"));
    QVERIFY(summary.result.ok());
    // The two answers differ on purpose: ok() says that the output was written, complete() that
    // nothing of the diary is missing from it.
    QVERIFY(!summary.complete());
    QCOMPARE(summary.tooLargeFiles, QStringList{"20245d1.dia"});
    // Removed so that the file over the bound cannot be the reason why the next export is
    // incomplete.
    QVERIFY(QFile::remove(fixture.file("20245d1.dia")));
    // A file that can no longer be read once the days are listed: left out.
    ExportOptions options;
    options.format = ExportFormat::Text;
    // The writer runs after the days have been listed, so deleting a journal inside it leaves a
    // day whose file is gone by the time it is read. Reading every day makes the source note the
    // failure, and the summary then names the file although the export itself succeeds.
    summary = exportWith(quilmo::DataFolder(fixture.path()), options, out.filePath("d.txt"),
                         [&](int fd, ExportSource &source, int &) {
                             QFile::remove(fixture.file("20231d1.dia"));
                             for (qsizetype i = 0; i < source.dayCount(); ++i)
                                 source.read(i);
                             return writeFully(fd, "x", 1);
                         });
    QVERIFY(summary.result.ok());
    QVERIFY(!summary.complete());
    QCOMPARE(summary.unreadableFiles, QStringList{"20231d1.dia"});
}

// Supplies main() with the Qt application object and runs the slots. TestExport is declared in a
// .cpp file, so the code moc generates for it has to be included after the class.
QTEST_MAIN(TestExport)
#include "tst_export.moc"
