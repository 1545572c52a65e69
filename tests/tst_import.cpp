// SPDX-License-Identifier: GPL-3.0-or-later
// Import from other diaries' files and from the program's own JSON export.
// Every fixture is written here from the formats' public descriptions, as
// bytes: UTF-8 sources and the CP932 files expected, by hand.
#include "TestSupport.h"

#include "store/exchange/Export.h"
#include "store/import/Import.h"
#include "store/pictures/Pictures.h"

#include <QDir>
#include <QtTest>

using namespace quilmo;
using namespace testsupport;

namespace {

// Plans and writes an import of the file or folder name (in the test folder)
// into the diary folder target.
struct Imported {
    // The plan is what planImport decided before anything was written, with its problems,
    // unmappable characters and pictures left. The summary is what runImport then did. The report
    // is the text made from both.
    ImportPlan plan;
    ImportSummary summary;
    QString report;
};
// Reads the source, plans, runs and reports in that order, as each step takes the result of the
// one before. The run follows even when the plan has problems, so the tests of bad input also
// check that running such a plan writes nothing. The options come by value because the date may be
// filled in here.
Imported importInto(const QString &target, ImportFormat format, const QString &source, ImportOptions options = {})
{
    // The heading over appended text carries this date, and existingDays compares that heading
    // byte for byte. A fixed day keeps the expected bytes the same whenever the test is run.
    if (!options.today.isValid())
        options.today = QDate(2026, 12, 15);
    const DataFolder folder(target);
    Imported done;
    done.plan = planImport(folder, readImportSource(format, source), source, options);
    const std::atomic<bool> stop{false};
    done.summary = runImport(folder, done.plan, options, stop);
    done.report = importReportText(done.plan, options, &done.summary);
    return done;
}

// The files of a folder and their bytes.
QMap<QString, QByteArray> filesOf(const QString &path)
{
    // Only the folder itself is listed, not its subfolders. Hidden files count too, so one left
    // behind by a write makes a comparison of two folders fail. The map is sorted by name, which
    // gives keys() a fixed order, and comparing two maps compares names and bytes together.
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(path).entryList(QDir::Files | QDir::Hidden)) {
        QFile file(QDir(path).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            files.insert(name, file.readAll());
    }
    return files;
}

// A zip archive of stored (uncompressed) members, as the format describes it.
quint32 crc32Of(const QByteArray &bytes)
{
    // The CRC-32 that zip archives use: it starts from all ones, takes the bits lowest first and
    // is inverted at the end.
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // A plain char may be signed. Without the cast a byte such as 0xff would be widened to
        // 0xffffffff and flip the upper 24 bits as well.
        crc ^= quint8(c);
        // Subtracting the lowest bit from zero gives a mask of all ones when the bit is 1 and of
        // zeros when it is 0, so the polynomial is applied only when a 1 is shifted out.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}
// The lowest bytes of value, least significant first, as zip stores its numbers: le(0x04034b50, 4)
// gives 50 4b 03 04, which begins with "PK". bytes may be 4 at most, since a 32-bit value cannot
// be shifted further.
QByteArray le(quint32 value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
    return out;
}
// The members come first, each behind its local header, then the central directory that lists
// them, then the end record with the number of members and the directory's size and offset. The
// directory begins where the members end, so its offset is body.size().
QByteArray storedZip(const QList<std::pair<QByteArray, QByteArray>> &members)
{
    QByteArray body, central;
    for (const auto &[name, data] : members) {
        // The run of fields that both headers of a member share: version, flags (0x0800 marks
        // UTF-8 names), method 0 for stored, time, date, checksum, the two sizes, the name's
        // length and no extra field. Stored data is not packed, so both sizes are the same. The
        // date 0x21 is 1 January 1980: month 1 shifted left by 5, plus day 1.
        const QByteArray common = le(20, 2) + le(0x0800, 2) + le(0, 2) + le(0, 2) + le(0x21, 2) + le(crc32Of(data), 4)
            + le(quint32(data.size()), 4) + le(quint32(data.size()), 4) + le(quint32(name.size()), 2) + le(0, 2);
        // The directory entry needs the offset of the member's local header, which is the length
        // of body before this member is added. Appending to body first would make each offset
        // point past its own member.
        central += le(0x02014b50, 4) + le(20, 2) + common + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 4)
            + le(quint32(body.size()), 4) + name;
        body += le(0x04034b50, 4) + common + name + data;
    }
    return body + central + le(0x06054b50, 4) + le(0, 2) + le(0, 2) + le(quint32(members.size()), 2)
        + le(quint32(members.size()), 2) + le(quint32(central.size()), 4) + le(quint32(body.size()), 4) + le(0, 2);
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test itself:
// it supplies the rows, and the slot of the same name without the ending runs once for each row
// and fetches the columns by name.
class TestImport : public QObject {
    Q_OBJECT

private slots:
    void ownExportRoundTrip();
    void jrnl_data();
    void jrnl();
    void dayOneTimeZones();
    void dayOneArchive();
    void redNotebook_data();
    void redNotebook();
    void dayFolder();
    void unmappableChoices_data();
    void unmappableChoices();
    void existingDays_data();
    void existingDays();
    void secondImportAddsNothing();
    void malformedSources_data();
    void malformedSources();
    void stopBetweenDays();
};

void TestImport::ownExportRoundTrip()
{
    // Files as the program writes them: title CR LF, text lines CR LF; a
    // health record of eight fields, notes over two lines; an empty text; a
    // day with only a health record; a year of five digits.
    TestFolder source;
    // A file's name is the year, the month, the letter d and the day, without leading zeros:
    // 20241d5 is 5 January 2024, 202412d31 is 31 December 2024 and 123451d1 is 1 January of the
    // year 12345.
    writeBytes("20241d5.dia", "\x93\xfa\x8b\x4c\r\n\x82\xa0\r\n\r\nabc\r\n");
    // The notes are the last of the eight fields, so they can run over several lines: whatever
    // follows the seventh line belongs to them.
    writeBytes("20241d5.hlt", "170\r\n60.5\r\n7\r\n36.5\r\n120\r\n80\r\n62\r\n\x82\xa0\r\nxyz\r\n");
    writeBytes("202412d31.dia", "\r\n\r\n");
    writeBytes("199912d31.hlt", "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    // Quotes, a comma and a backslash have to be escaped in JSON and come back unchanged.
    writeBytes("123451d1.dia", "t\r\n\"x\",\\y\r\n");
    const QTemporaryDir out;
    const ExportOptions options{ExportFormat::Json, {}, {}, true, true, {}};
    const std::atomic<bool> stop{false};
    // An export that left something out would make the comparison below fail for a reason outside
    // the import.
    QVERIFY(exportText(source.folder(), options, out.filePath("d.json"), stop).complete());

    TestFolder empty;
    const Imported done = importInto(empty.path(), ImportFormat::Json, out.filePath("d.json"));
    QVERIFY2(importComplete(done.plan, &done.summary), qPrintable(done.report));
    // Names and bytes must both match, so a missing file, an extra one or a changed line ending
    // fails here. The five files are three journals and two health records, which the two counts
    // below confirm.
    QCOMPARE(filesOf(empty.path()), filesOf(source.path()));
    QCOMPARE(done.summary.written, 3);
    QCOMPARE(done.summary.healthWritten, 2);
}

void TestImport::jrnl_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("expected");
    // The number of problems the plan must list. An import counts as complete only in the rows
    // where this is 0.
    QTest::addColumn<int>("problems");
    // Two entries of a day, given out of time order: joined in time order,
    // each after its time, the first one's title the day's.
    QTest::newRow("json two entries") << QByteArray(R"({"tags":{},"entries":[
        {"date":"2024-01-05","time":"18:30","title":"Evening","body":"\u3042\n","tags":[],"starred":false},
        {"date":"2024-01-05","time":"07:00","title":"Morning","body":"abc","tags":[],"starred":false}]})")
                                      << "20241d5.dia"
                                      << QByteArray("Morning\r\n07:00\r\nabc\r\n18:30\r\nEvening\r\n\x82\xa0\r\n") << 0;
    // There is no month 13, so that entry is reported and the other still arrives. A day with a
    // single entry gets no time line, unlike the row above.
    QTest::newRow("json bad date") << QByteArray(
        R"({"entries":[{"date":"2024-13-05","time":"07:00","title":"x","body":""},
        {"date":"2024-01-05","time":"07:00","title":"t","body":"b"}]})")
                                   << "20241d5.dia" << QByteArray("t\r\nb\r\n") << 1;
    // A line with a stamp in brackets begins an entry. The blank line between the two entries is
    // not carried into the day's text.
    QTest::newRow("plain file") << QByteArray(
        "[2024-01-05 07:00] Morning\nline 1\nline 2\n\n[2024-01-05 21:15] Night\n\xe3\x81\x82\n")
                                << "20241d5.dia"
                                << QByteArray("Morning\r\n07:00\r\nline 1\r\nline 2\r\n21:15\r\nNight\r\n\x82\xa0\r\n")
                                << 0;
    // 30 February does not exist. The line below that stamp is lost with its entry and does not
    // slip into another one, and the two lines count as one problem. The kept entry has no text,
    // which leaves one empty line after its title.
    QTest::newRow("plain bad stamp") << QByteArray("[2024-02-30 07:00] lost\nits text\n[2024-01-05 07:00 PM] kept\n")
                                     << "20241d5.dia" << QByteArray("kept\r\n\r\n") << 1;
}

void TestImport::jrnl()
{
    QFETCH(QByteArray, source);
    QFETCH(QString, file);
    QFETCH(QByteArray, expected);
    QFETCH(int, problems);
    TestFolder folder;
    writeBytes("source", source);
    // The source lies beside the diary folder and not in it, so the diary holds only what the
    // import wrote.
    QVERIFY(makeFolder("diary"));
    const Imported done = importInto(inFolder("diary"), ImportFormat::Jrnl, inFolder("source"));
    QCOMPARE(readBytes("diary/" + file), expected);
    QCOMPARE(done.plan.problems.size(), problems);
    QCOMPARE(importComplete(done.plan, &done.summary), problems == 0);
}

void TestImport::dayOneTimeZones()
{
    // 16:30 UTC is 01:30 the next day in Tokyo and 11:30 the same day in New York.
    ImportSourceData data;
    readDayOneJson(R"({"metadata":{"version":"1.0"},"entries":[
        {"creationDate":"2024-01-01T16:30:00Z","timeZone":"Asia/Tokyo","text":"Tokyo\nbody"},
        {"creationDate":"2024-01-01T16:30:00Z","timeZone":"America/New_York","text":"New York"},
        {"creationDate":"2024-01-01T16:30:00Z","timeZone":"Nowhere/Else","text":"UTC"},
        {"creationDate":"yesterday","timeZone":"Asia/Tokyo","text":"lost"}]})",
                   {}, data);
    // The entry with the unknown zone is kept and only the one without a readable date is dropped,
    // though both are listed as problems.
    QCOMPARE(data.entries.size(), 3);
    QCOMPARE(data.entries.at(0).date, QDate(2024, 1, 2));
    QCOMPARE(data.entries.at(0).time, QTime(1, 30));
    QCOMPARE(data.entries.at(1).date, QDate(2024, 1, 1));
    QCOMPARE(data.entries.at(1).time, QTime(11, 30));
    // A zone that is not known falls back to UTC, which leaves the entry on 1 January.
    QCOMPARE(data.entries.at(2).date, QDate(2024, 1, 1));
    QCOMPARE(data.problems.size(), 2); // the unknown zone, the date that does not parse
}

void TestImport::dayOneArchive()
{
    TestFolder folder;
    // Three photos: one in the archive, one the archive lacks, one that is no picture.
    const QByteArray journal = R"({"entries":[{"creationDate":"2024-06-05T01:00:00Z","timeZone":"Asia/Tokyo",
        "text":"# Title\n![](dayone-moment://ABC)\n","photos":[{"identifier":"ABC","md5":"0123abcd","type":"jpeg"},
        {"identifier":"DEF","md5":"4567cdef","type":"jpeg"},{"identifier":"GHI","md5":"89ab0123","type":"png"}]}]})";
    // The length is given because the bytes contain zeros: without it the array would end at the
    // first one, after four bytes.
    const QByteArray jpeg("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xd9", 22);
    // A photo's name in the archive is its md5 and its type from the journal, not its identifier.
    // ABC is therefore found as photos/0123abcd.jpeg, while nothing here answers to DEF.
    writeBytes(
        "export.zip",
        storedZip(
            {{"Journal.json", journal}, {"photos/0123abcd.jpeg", jpeg}, {"photos/89ab0123.png", "not a picture"}}));
    QVERIFY(makeFolder("diary"));
    const Imported done = importInto(inFolder("diary"), ImportFormat::DayOne, inFolder("export.zip"));
    // 01:00 UTC is 10:00 in Tokyo, so the day stays 5 June. The heading mark and the reference to
    // the photo stay in the text as they were.
    QCOMPARE(readBytes("diary/20246d5.dia"), QByteArray("# Title\r\n![](dayone-moment://ABC)\r\n"));
    // The photo is the day's picture, byte for byte; the two others are named.
    const QString pictures = QStringLiteral("diary/") + QString::fromUtf8(kPicturesFolderName) + "/20246d5/";
    QCOMPARE(readBytes(pictures + "0123abcd.jpeg"), jpeg);
    QCOMPARE(done.plan.picturesLeft.size(), 2);
    QCOMPARE(done.summary.picturesLeft.size(), 2);
    QVERIFY(done.report.contains("photos/89ab0123.png"));
    // The text was written in full, but pictures left behind are enough to make the import
    // incomplete.
    QVERIFY(!importComplete(done.plan, &done.summary));
    // Imported again, the day keeps one copy of the photo.
    importInto(inFolder("diary"), ImportFormat::DayOne, inFolder("export.zip"));
    QCOMPARE(QDir(inFolder(pictures)).entryList(QDir::Files), QStringList{"0123abcd.jpeg"});
}

void TestImport::redNotebook_data()
{
    QTest::addColumn<QByteArray>("month");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("problems");
    // Each item of a category becomes a line of its own after an empty line. The \\n reaches the
    // file as a backslash and an n, which YAML turns into a line break inside double quotes.
    QTest::newRow("text and categories")
        << QByteArray("5: {text: \"Title line\\nSecond \xe3\x81\x82\", Work: {meeting: null, call: null}}\n")
        << QByteArray("Title line\r\nSecond \x82\xa0\r\n\r\nWork: meeting\r\nWork: call\r\n") << 0;
    QTest::newRow("block style") << QByteArray("5:\n  text: |-\n    a\n    b\n") << QByteArray("a\r\nb\r\n") << 0;
    // The month is February 2024, which has 29 days. Day 31 is reported and day 5 is still
    // written.
    QTest::newRow("no such day") << QByteArray("5: {text: x}\n31: {text: y}\n") << QByteArray("x\r\n\r\n") << 1;
    QTest::newRow("not YAML") << QByteArray("5: {text: [unclosed\n") << QByteArray("<missing>") << 1;
    // A parser that calls itself for each bracket could run out of stack on this nesting. It has
    // to end as one reported problem.
    QTest::newRow("deep") << QByteArray("5: ") + QByteArray(100000, '[') << QByteArray("<missing>") << 1;
    QTest::newRow("not a day map") << QByteArray("- a\n- b\n") << QByteArray("<missing>") << 1;
    // A list is allowed as a key in YAML but names no day. Each bad key is a problem of its own,
    // so the file is not refused as a whole.
    QTest::newRow("key not a number") << QByteArray("[1, 2]: {text: x}\nfive: {text: y}\n") << QByteArray("<missing>")
                                      << 2;
}

void TestImport::redNotebook()
{
    QFETCH(QByteArray, month);
    QFETCH(QByteArray, expected);
    QFETCH(int, problems);
    TestFolder folder;
    QVERIFY(makeFolder("data"));
    QVERIFY(makeFolder("diary"));
    // The year and the month come from the file's name, since the keys inside give only the day.
    writeBytes("data/2024-02.txt", month);
    const Imported done = importInto(inFolder("diary"), ImportFormat::RedNotebook, inFolder("data"));
    QCOMPARE(readBytes("diary/20242d5.dia"), expected);
    QCOMPARE(done.plan.problems.size(), problems);
}

void TestImport::dayFolder()
{
    // YYYY-MM-DD.md in UTF-8 (with a byte order mark), YYYY/MM/DD.txt in
    // CP932, and a file that names no day.
    TestFolder folder;
    QVERIFY(makeFolder("notes"));
    QVERIFY(makeFolder("notes/2023"));
    QVERIFY(makeFolder("notes/2023/07"));
    QVERIFY(makeFolder("diary"));
    writeBytes("notes/2024-01-05.md", "\xef\xbb\xbf# \xe6\x97\xa5\xe8\xa8\x98\n- item\n");
    // No byte order mark here, and 0x93 cannot begin a character in UTF-8, so the bytes have to be
    // read as CP932.
    writeBytes("notes/2023/07/09.txt", "\x93\xfa\x8b\x4c\r\n\x82\xa0");
    writeBytes("notes/readme.txt", "x");
    const Imported done = importInto(inFolder("diary"), ImportFormat::Folder, inFolder("notes"));
    // The byte order mark is gone. The line break that ends the source shows up as an empty last
    // line; the CP932 file below ends without one and gets no such line.
    QCOMPARE(readBytes("diary/20241d5.dia"), QByteArray("# \x93\xfa\x8b\x4c\r\n- item\r\n\r\n"));
    QCOMPARE(readBytes("diary/20237d9.dia"), QByteArray("\x93\xfa\x8b\x4c\r\n\x82\xa0\r\n"));
    QCOMPARE(done.plan.problems.size(), 1);
    QVERIFY(done.report.contains("readme.txt"));
}

void TestImport::unmappableChoices_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QByteArray>("expected");
    // The literal is split before the b because a hex escape takes in every hex digit that
    // follows: \xacb would be read as one escape. The source text in unmappableChoices is split
    // for the same reason.
    QTest::newRow("geta") << int(UnmappableChoice::Geta)
                          << QByteArray("t\r\na\x81\xac\x81\xac"
                                        "b\r\n");
    QTest::newRow("code") << int(UnmappableChoice::Code) << QByteArray("t\r\na[U+1F600][U+1F600]b\r\n");
    QTest::newRow("name") << int(UnmappableChoice::Name) << QByteArray("t\r\na[GRINNING FACE][GRINNING FACE]b\r\n");
}

void TestImport::unmappableChoices()
{
    QFETCH(int, choice);
    QFETCH(QByteArray, expected);
    TestFolder folder;
    QVERIFY(makeFolder("diary"));
    writeBytes("j.json",
               "{\"entries\":[{\"date\":\"2024-01-05\",\"time\":\"07:00\",\"title\":\"t\",\"body\":"
               "\"a\xf0\x9f\x98\x80\xf0\x9f\x98\x80"
               "b\"}]}");
    ImportOptions options;
    options.unmappable = UnmappableChoice(choice);
    const Imported done = importInto(inFolder("diary"), ImportFormat::Jrnl, inFolder("j.json"), options);
    QCOMPARE(readBytes("diary/20241d5.dia"), expected);
    // One item for each different character, with the number of times it occurs: the same
    // character twice gives one item with a count of 2.
    QCOMPARE(done.plan.unmappable.size(), 1);
    QCOMPARE(done.plan.unmappable.at(0).character, char32_t(0x1F600));
    QCOMPARE(done.plan.unmappable.at(0).count, 2);
    QCOMPARE(done.plan.unmappable.at(0).firstDay, QDate(2024, 1, 5));
    QVERIFY(done.report.contains("U+1F600 GRINNING FACE"));
    QVERIFY(importComplete(done.plan, &done.summary)); // written as chosen, and said so
}

void TestImport::existingDays_data()
{
    QTest::addColumn<int>("existing");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("complete");
    // 「――― 取り込み（jrnl 2026-12-15）―――」 in CP932.
    const QByteArray mark = "\x81\x5c\x81\x5c\x81\x5c \x8e\xe6\x82\xe8\x8d\x9e\x82\xdd\x81\x69jrnl "
                            "2026-12-15\x81\x6a\x81\x5c\x81\x5c\x81\x5c";
    // The day keeps its own title and text. The imported title goes below the heading as a line of
    // text, since a day has only one title.
    QTest::newRow("append") << int(ExistingChoice::Append)
                            << QByteArray("old\r\nold text\r\n" + mark + "\r\nnew\r\nnew text\r\n") << true;
    // The day's file stays as it was. The entry left out makes the import incomplete, although
    // leaving it out was the choice made.
    QTest::newRow("skip") << int(ExistingChoice::Skip) << QByteArray("old\r\nold text\r\n") << false;
    // A title alone, found only inside a line of the day's text, is not the imported entry.
    QTest::newRow("title inside a line") << int(ExistingChoice::Append)
                                         << QByteArray("old\r\nold text new\r\n" + mark + "\r\nnew\r\n") << true;
}

void TestImport::existingDays()
{
    QFETCH(int, existing);
    QFETCH(QByteArray, expected);
    QFETCH(bool, complete);
    TestFolder folder;
    QVERIFY(makeFolder("diary"));
    // This row needs another existing text and an entry without a body, so that the title is all
    // there is to look for in the day.
    const bool titleOnly = QByteArray(QTest::currentDataTag()) == "title inside a line";
    writeBytes("diary/20241d5.dia", titleOnly ? "old\r\nold text new\r\n" : "old\r\nold text\r\n");
    writeBytes("j.json",
               titleOnly ? R"({"entries":[{"date":"2024-01-05","time":"07:00","title":"new","body":""}]})"
                         : R"({"entries":[{"date":"2024-01-05","time":"07:00","title":"new","body":"new text"}]})");
    ImportOptions options;
    options.existing = ExistingChoice(existing);
    const Imported done = importInto(inFolder("diary"), ImportFormat::Jrnl, inFolder("j.json"), options);
    QCOMPARE(readBytes("diary/20241d5.dia"), expected);
    QCOMPARE(importComplete(done.plan, &done.summary), complete);
    QVERIFY(done.report.contains("2024-01-05"));
}

void TestImport::secondImportAddsNothing()
{
    // A health record of the day's own is kept; the same import twice
    // writes nothing the second time, appended or new.
    TestFolder folder;
    QVERIFY(makeFolder("diary"));
    writeBytes("diary/20241d5.dia", "old\r\nold text\r\n");
    writeBytes("diary/20241d6.hlt", "1\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    // Three cases in one file: 5 January has a journal already and is appended to, 6 January has
    // only a health record and gets a new journal, and 7 January is new. That makes two written
    // and one appended.
    writeBytes("e.json", R"({"format":"quilmo-export","version":1,"days":[
{"date":"2024-01-05","journal":{"title":"new","body":"a\nb"}},
{"date":"2024-01-06","journal":{"title":"six","body":""},"health":{"height":"2","notes":""}},
{"date":"2024-01-07","journal":{"title":"","body":"seven"}}
]})");
    const Imported first = importInto(inFolder("diary"), ImportFormat::Json, inFolder("e.json"));
    QCOMPARE(first.summary.written, 2);
    QCOMPARE(first.summary.appended, 1);
    QCOMPARE(first.summary.healthKept, 1);
    QVERIFY(!importComplete(first.plan, &first.summary)); // the record left
    const QMap<QString, QByteArray> after = filesOf(inFolder("diary"));
    // The height was 1 and the import brought 2, so this shows that the day's own record won.
    QCOMPARE(after.value("20241d6.hlt"), QByteArray("1\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"));
    const Imported second = importInto(inFolder("diary"), ImportFormat::Json, inFolder("e.json"));
    // All three journals are recognised as already there, the appended one too, although it now
    // stands below a heading in the middle of the day's text.
    QCOMPARE(second.plan.count(JournalAction::Present), 3);
    QCOMPARE(second.summary.written + second.summary.appended, 0);
    QCOMPARE(filesOf(inFolder("diary")), after);
}

void TestImport::malformedSources_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("bytes");
    // The length is given because the first byte is zero. Without it the array would be empty and
    // this row would repeat the one after it.
    const QByteArray garbage("\x00\xff{[\"\x81", 6);
    for (const ImportFormat format : {ImportFormat::Json, ImportFormat::Jrnl, ImportFormat::DayOne}) {
        const QByteArray name = importFormatName(format).toUtf8();
        QTest::newRow(name + " garbage") << int(format) << garbage;
        QTest::newRow(name + " empty") << int(format) << QByteArray();
        // Valid JSON whose members have names a reader looks for but hold a number or a string
        // where a list belongs.
        QTest::newRow(name + " wrong shape") << int(format) << QByteArray(R"({"entries":7,"days":"x","format":1})");
        QTest::newRow(name + " deep") << int(format) << QByteArray(100000, '[');
    }
    // A health record holds one field to a line. Writing this height as it is would push its 2
    // into the second field and move all the later ones down.
    QTest::newRow("json health with a line break")
        << int(ImportFormat::Json)
        << QByteArray(
               R"({"format":"quilmo-export","version":1,"days":[{"date":"2024-01-05","health":{"height":"1\n2"}}]})");
    QTest::newRow("json day without a date")
        << int(ImportFormat::Json) << QByteArray(R"({"format":"quilmo-export","days":[{"journal":{}}]})");
    // These four bytes begin the end record of a zip, the same ones storedZip writes, but the rest
    // of the record is not there.
    QTest::newRow("dayone not a zip") << int(ImportFormat::DayOne) << QByteArray("PK\x05\x06 broken");
}

void TestImport::malformedSources()
{
    QFETCH(int, format);
    QFETCH(QByteArray, bytes);
    TestFolder folder;
    QVERIFY(makeFolder("diary"));
    writeBytes("source", bytes);
    const Imported done = importInto(inFolder("diary"), ImportFormat(format), inFolder("source"));
    // A bad source must be named as a problem. An import that quietly finds nothing, even in an
    // empty file, would look like one that had nothing to do.
    QVERIFY2(!done.plan.problems.isEmpty(), qPrintable(done.report));
    QVERIFY(!importComplete(done.plan, &done.summary));
    QCOMPARE(filesOf(inFolder("diary")).size(), 0);
}

void TestImport::stopBetweenDays()
{
    // Stopped after its first day: the later days are untouched, and the
    // report names the last day it finished.
    TestFolder folder;
    QVERIFY(makeFolder("diary"));
    writeBytes("j.json", R"({"entries":[{"date":"2024-01-05","time":"07:00","title":"a","body":""},
        {"date":"2024-01-06","time":"07:00","title":"b","body":""},{"date":"2024-01-07","time":"07:00","title":"c","body":""}]})");
    const DataFolder diary(inFolder("diary"));
    ImportOptions options;
    // The steps are called one by one here because importInto gives no way to set the stop flag
    // while the import runs.
    const ImportPlan plan =
        planImport(diary, readImportSource(ImportFormat::Jrnl, inFolder("j.json")), "j.json", options);
    std::atomic<bool> stop{false};
    // The callback raises the flag from inside the run, once the number of finished days is 1. The
    // stop therefore falls between the first and the second day each time, without a second thread
    // or any timing.
    const ImportSummary summary =
        runImport(diary, plan, options, stop, [&stop](qsizetype done, qsizetype) { stop = done == 1; });
    QVERIFY(summary.stopped);
    QCOMPARE(summary.finished, 1);
    QCOMPARE(filesOf(inFolder("diary")).keys(), QStringList{"20241d5.dia"});
    QVERIFY(importReportText(plan, options, &summary).contains("1 日分（2024-01-05 まで）"));
    QVERIFY(!importComplete(plan, &summary));
    // A preview stopped before its first day has nothing to write.
    const std::atomic<bool> stopped{true};
    // The flag is an optional last argument of the plan, passed by its address. It is already set
    // here, so the plan ends before it has taken in a day.
    const ImportPlan none =
        planImport(diary, readImportSource(ImportFormat::Jrnl, inFolder("j.json")), "j.json", options, &stopped);
    QVERIFY(none.stopped);
    QVERIFY(none.days.isEmpty());
}

// Nothing here opens a window, so the test runs on a QCoreApplication and needs no display.
QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
