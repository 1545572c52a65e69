// SPDX-License-Identifier: GPL-3.0-or-later
// The converter engine without any window: field extraction on raw bytes,
// runs over a folder with their backups and canonical names, and what a run
// leaves alone.
#include "TestSupport.h"
#include "convert/engine/Converter.h"

#include <QTemporaryDir>

#include "store/diary/TextFile.h"
#include "store/diary/UserFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

using namespace quilmo;
using namespace testsupport;

class TestConverter : public QObject {
    Q_OBJECT
private slots:
    void journalBytes_data();
    void journalBytes();
    void userFileBytes_data();
    void userFileBytes();
    void runKeepsBackupsAndNames();
    void runLeavesWhatItCannotRewrite();
    void secondRunNeverCutsTwice();
    void linksAreLeftAlone();
    void largeSparseFileStreams();
    void olderFormRecognised_data();
    void olderFormRecognised();
    void versionSixRecords_data();
    void versionSixRecords();
    void recordFieldsAcrossBuffers();
    void scannerFedInPieces();
    void folderPaths();
};

void TestConverter::journalBytes_data()
{
    // What a run makes of a journal file: the older form rewritten to its
    // text, anything else left byte for byte (converted is then the input).
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("converted");
    QTest::newRow("quoted title and two body lines")
        << QByteArray("\"Rain\r\nline 1\r\nline 2\"\r\n") << QByteArray("Rain\r\nline 1\r\nline 2\r\n");
    QTest::newRow("no line end after the quote") << QByteArray("\"Rain\"") << QByteArray("Rain\r\n");
    QTest::newRow("invalid CP932 passes through")
        << QByteArray("\"\x81\r\n\x85\x40\xFF\x93\xFA\"") << QByteArray("\x81\r\n\x85\x40\xFF\x93\xFA\r\n");
    QTest::newRow("a second field, quoted ASCII: dropped")
        << QByteArray("\"Rain\r\nline 1\",\"extra\"\r\n") << QByteArray("Rain\r\nline 1\r\n");
    const QByteArray left[] = {"\"He said \"hi\" then\r\nmore\"\r\n", "Title, with comma\r\nbody\r\n", "\"open\r\nrest",
                               "\"Rain\r\nline 1\",\"extra\"\r\nmore\r\n"};
    QTest::newRow("a quote inside the text: left") << left[0] << left[0];
    QTest::newRow("already current: left") << left[1] << left[1];
    QTest::newRow("missing closing quote: left") << left[2] << left[2];
    QTest::newRow("a second field, then more lines: left") << left[3] << left[3];
}

void TestConverter::journalBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, converted);
    QTemporaryDir folder;
    writeBytes(folder.filePath("19986d5.dia"), bytes);
    writeBytes(folder.filePath("User.usr"), "\"Taro\"");
    ConversionRun run(folder.path());
    // The return value must agree with the file: true just for the rows whose bytes change.
    QCOMPARE(run.convertJournal("19986d5.dia"), converted != bytes);
    QCOMPARE(readBytes(folder.filePath("19986d5.dia")), converted);
}

void TestConverter::userFileBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("converted");
    // The new file is a fixed heading line and the name. The name is the first line of the quoted
    // field, so "Taro", CR LF, "Tokyo" keeps Taro and drops the rest, including what follows the
    // closing quote.
    QTest::newRow("name without CR") << QByteArray("\"\x91\xBE\x98\x59\"")
                                     << QByteArray("Diary UserData For Ver8\r\n\x91\xBE\x98\x59\r\n");
    QTest::newRow("name, CR LF and more")
        << QByteArray("\"Taro\r\nTokyo\r\n03\",x\r\n") << QByteArray("Diary UserData For Ver8\r\nTaro\r\n");
    // An empty user file still converts, to the heading and an empty name line.
    QTest::newRow("empty") << QByteArray() << QByteArray("Diary UserData For Ver8\r\n\r\n");
}

void TestConverter::userFileBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, converted);
    QTemporaryDir folder;
    writeBytes(folder.filePath("User.usr"), bytes);
    ConversionRun run(folder.path());
    QVERIFY(run.convertUserFile());
    QCOMPARE(readBytes(folder.filePath("User.usr")), converted);
}

// Covers names as well as contents: a journal in capitals gets its lower-case name, unless another
// file already has it. The two files that differ only in case need a file system that tells them
// apart.
void TestConverter::runKeepsBackupsAndNames()
{
    TestFolder wd;
    const QByteArray a("\"A\r\nbody a\"\r\n"), b("\"B\r\nbody b\"\r\n"), user("\"Taro\r\nTokyo\"\r\n");
    writeBytes("19986D5.DIA", a);
    writeBytes("19986d6.dia", b);
    writeBytes("199811D1.dia", "\"x\"");
    writeBytes("199811d1.dia", "\"already here\"");
    writeBytes("USER.USR", user);
    QVERIFY(needsConversion(wd.path()));
    ConversionRun run(wd.path());
    // The user file is found whatever its case and reported under the name it has on disk; only
    // its conversion writes User.usr.
    QCOMPARE(run.userFile(), QStringLiteral("USER.USR"));
    QCOMPARE(run.journalFiles().size(), 4);
    for (const QString &name : run.journalFiles())
        QVERIFY(run.convertJournal(name));
    QVERIFY(run.convertUserFile());
    QVERIFY(run.unconverted().isEmpty());

    // The converted text is under the canonical name, and the old spelling must be gone, or the
    // folder would hold the same day twice.
    QCOMPARE(readBytes("19986d5.dia"), QByteArray("A\r\nbody a\r\n"));
    QVERIFY(!QFile::exists(inFolder("19986D5.DIA")));
    QCOMPARE(readBytes("19986d6.dia"), QByteArray("B\r\nbody b\r\n"));
    QCOMPARE(readBytes("199811D1.dia"), QByteArray("x\r\n")); // the exact name was taken
    QCOMPARE(readBytes("199811d1.dia"), QByteArray("already here\r\n"));
    QCOMPARE(readBytes("User.usr"), QByteArray("Diary UserData For Ver8\r\nTaro\r\n"));
    // Once the journals and the user file are converted, the folder no longer asks for a run.
    QVERIFY(!needsConversion(wd.path()));

    // The backup folder holds every original, byte for byte.
    const QDir backup(run.backupFolder());
    QVERIFY(backup.dirName().startsWith("ver6-backup-"));
    QCOMPARE(backup.absolutePath(), QDir(wd.path()).absoluteFilePath(backup.dirName()));
    // Backups keep the names the files had before the run, capitals included, so the original
    // state can be put back from them.
    QCOMPARE(readBytes(backup.filePath("19986D5.DIA")), a);
    QCOMPARE(readBytes(backup.filePath("19986d6.dia")), b);
    QCOMPARE(readBytes(backup.filePath("USER.USR")), user);
    // Four journals and the user file. Both spellings of 199811d1 must be there, neither having
    // overwritten the other.
    QCOMPARE(backup.entryList(QDir::Files).size(), 5);
    // A file with a leading dot would be something the run had left behind in the folder.
    for (const QString &name : wd.entries())
        QVERIFY2(!name.startsWith('.'), qPrintable(name));
}

// One file that fails must not stop the others: the calls before and after the good one fail, and
// the good one still converts.
void TestConverter::runLeavesWhatItCannotRewrite()
{
    TestFolder wd;
    writeBytes("19986d5.dia", "\"read only\r\nbody\"");
    ::chmod(nativeInFolder("19986d5.dia").constData(), 0444);
    writeBytes("19986d6.dia", "\"fine\"");
    ConversionRun run(wd.path());
    QVERIFY(!run.convertJournal("19986d5.dia"));
    QVERIFY(run.convertJournal("19986d6.dia"));
    QVERIFY(!run.convertJournal("19986d7.dia")); // cannot be opened
    QCOMPARE(readBytes("19986d5.dia"), QByteArray("\"read only\r\nbody\""));
    // The read-only journal and the missing one. The count is taken before convertUserFile() is
    // called, so the absent user file plays no part in it.
    QCOMPARE(run.unconverted().size(), 2);
    QVERIFY(!run.convertUserFile()); // there is none
}

// An interrupted folder is run again. Text that the first run converted no longer has its outer
// quotes, so a second conversion could cut it; the second run has to leave it whole.
void TestConverter::secondRunNeverCutsTwice()
{
    TestFolder wd;
    // The comma in v8 matters: a journal wrongly read as a quoted or comma-separated field would
    // lose what follows it.
    const QByteArray v6 = "\"Rain\r\nwet\"\r\n", v8 = "Sun\r\nwritten by this version, with a comma\r\n";
    writeBytes("19986D5.DIA", v6);
    writeBytes("19986d6.dia", v8);
    writeBytes("User.usr", "\"Taro\"\r\n");
    ::chmod(nativeInFolder("User.usr").constData(), 0444); // the run cannot finish the folder
    {
        ConversionRun first(wd.path());
        // The results are not checked here because they differ: the older journal converts and the
        // current one is left.
        for (const QString &name : first.journalFiles())
            first.convertJournal(name);
        QVERIFY(!first.convertUserFile());
        QCOMPARE(first.unconverted().size(), 2);
        // The reasons come in the order of the calls, the journals first and the user file last.
        QCOMPARE(first.unconverted()[0].why, Unconverted::Why::NotOlderFormat);
        QCOMPARE(first.unconverted()[1].why, Unconverted::Why::ReadOnly);
    }
    QCOMPARE(readBytes("19986d5.dia"), QByteArray("Rain\r\nwet\r\n"));
    QCOMPARE(readBytes("19986d6.dia"), v8);
    // The user file is still in the older form, which is enough for the folder to need another
    // run.
    QVERIFY(needsConversion(wd.path()));

    // The second run finds the first run's backup and leaves the journal whole.
    ::chmod(nativeInFolder("User.usr").constData(), 0644);
    ConversionRun second(wd.path());
    for (const QString &name : second.journalFiles())
        QVERIFY(!second.convertJournal(name));
    QVERIFY(second.convertUserFile());
    QCOMPARE(readBytes("19986d5.dia"), QByteArray("Rain\r\nwet\r\n"));
    QCOMPARE(readBytes("19986d6.dia"), v8);
    QCOMPARE(second.unconverted().size(), 2);
    // Either reason is accepted for either journal; what counts is that both were left and that
    // their bytes, compared above, did not change.
    for (const Unconverted &u : second.unconverted())
        QVERIFY(u.why == Unconverted::Why::ConvertedBefore || u.why == Unconverted::Why::NotOlderFormat);
    QCOMPARE(readBytes("User.usr"), QByteArray("Diary UserData For Ver8\r\nTaro\r\n"));
}

// The link targets lie outside the converted folder and hold text that looks like the older form,
// so a run that followed the links would change files it was not asked to touch.
void TestConverter::linksAreLeftAlone()
{
    TestFolder wd;
    makeFolder("v6");
    makeFolder("elsewhere");
    writeBytes("elsewhere/notes.txt", "\"keep\",all,of,this\r\n");
    writeBytes("elsewhere/user", "\"Taro\r\nTokyo\"\r\n");
    // QFile::link takes the target first and the name of the link second.
    QVERIFY(QFile::link(wd.file("elsewhere/notes.txt"), inFolder("v6/19986d5.dia")));
    QVERIFY(QFile::link(wd.file("elsewhere/user"), inFolder("v6/User.usr")));
    writeBytes("v6/19986d6.dia", "\"fine\"");
    ConversionRun run(wd.file("v6"));
    QVERIFY(!run.convertJournal("19986d5.dia"));
    QVERIFY(run.convertJournal("19986d6.dia"));
    QVERIFY(!run.convertUserFile());
    QCOMPARE(run.unconverted().size(), 2);
    QCOMPARE(run.unconverted()[0].why, Unconverted::Why::Link);
    QCOMPARE(run.unconverted()[1].why, Unconverted::Why::Link);
    QCOMPARE(readBytes("elsewhere/notes.txt"), QByteArray("\"keep\",all,of,this\r\n"));
    QCOMPARE(readBytes("elsewhere/user"), QByteArray("\"Taro\r\nTokyo\"\r\n"));
    // The links must still be links: writing a new file over one would spare the target but lose
    // the link.
    QVERIFY(QFileInfo(inFolder("v6/19986d5.dia")).isSymLink());
    QVERIFY(QFileInfo(inFolder("v6/User.usr")).isSymLink());
}

void TestConverter::largeSparseFileStreams()
{
    // 40 GB that take a few kilobytes of disk and are not of the older form:
    // the run sees that from the first bytes, leaves the file and makes no
    // backup copy of it.
    TestFolder wd;
    const QByteArray head = "\"Title\r\nbody\",\"second field\"\r\n";
    const qint64 size = 40LL * 1024 * 1024 * 1024;
    {
        QFile f(inFolder("19986d5.dia"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(head);
        QVERIFY(f.resize(size));
    }
    ConversionRun run(wd.path());
    QVERIFY(!run.convertJournal("19986d5.dia"));
    QCOMPARE(run.unconverted().value(0).why, Unconverted::Why::NotOlderFormat);
    QCOMPARE(QFileInfo(inFolder("19986d5.dia")).size(), size);
    QVERIFY(run.backupFolder().isEmpty());

    // An older journal larger than the buffers streams through: 8 MB of text.
    QByteArray text;
    for (int i = 0; text.size() < 8 * 1024 * 1024; ++i)
        text += "line " + QByteArray::number(i) + "\r\n";
    writeBytes("19986d6.dia", '"' + text + "\"\r\n");
    QVERIFY(run.convertJournal("19986d6.dia"));
    QCOMPARE(readBytes("19986d6.dia"), text + "\r\n");
    // ... and so does one with the day's fields after it.
    writeBytes("19986d7.dia", '"' + text + "\",#1998-06-07#,1998,6,7\r\n");
    QVERIFY(run.convertJournal("19986d7.dia"));
    QCOMPARE(readBytes("19986d7.dia"), text + "\r\n");

    // The day's fields, then a hole of 40 GB: left at the first bytes of the hole.
    const QByteArray fields = "\"Title\r\nbody\",#1998-06-08#,1998,6,8\r\n";
    {
        QFile f(inFolder("19986d8.dia"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(fields);
        QVERIFY(f.resize(size));
    }
    QVERIFY(!run.convertJournal("19986d8.dia"));
    QCOMPARE(run.unconverted().value(1).why, Unconverted::Why::NotOlderFormat);
    QCOMPARE(QFileInfo(inFolder("19986d8.dia")).size(), size);
    QVERIFY(!QFileInfo::exists(QDir(run.backupFolder()).filePath("19986d8.dia")));

    // A quote, a hole of 40 GB inside the text, a closing quote: the hole is
    // NUL bytes, no text, and is never written out.
    {
        QFile f(inFolder("19986d9.dia"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("\"Title\r\n");
        QVERIFY(f.seek(size));
        f.write("end\"\r\n");
    }
    QVERIFY(!run.convertJournal("19986d9.dia"));
    QCOMPARE(run.unconverted().value(2).why, Unconverted::Why::NotOlderFormat);
    QCOMPARE(QFileInfo(inFolder("19986d9.dia")).size(), size + 6);
    // A NUL byte in the text is no text either.
    writeBytes("19986d4.dia", QByteArray("\"Title\r\nbo\0dy\"\r\n", 16));
    QVERIFY(!run.convertJournal("19986d4.dia"));
    QCOMPARE(run.unconverted().value(3).why, Unconverted::Why::NotOlderFormat);
}

void TestConverter::olderFormRecognised_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("after"); // the file after the run: the same bytes when left
    // "引用"の話 / 本文あ / 二行目: a current journal whose title begins with a quote.
    const QByteArray quotedTitle("\x22\x88\xF8\x97\x70\x22\x82\xCC\x98\x62\r\n\x96\x7B\x95\xB6\x82\xA0\r\n"
                                 "\x93\xF1\x8D\x73\x96\xDA\r\n");
    QTest::newRow("current title beginning with a quote") << quotedTitle << quotedTitle;
    const QByteArray onlyQuoted("\x22\x88\xF8\x97\x70\x22\r\n\x96\x7B\x95\xB6\r\n");
    QTest::newRow("current title that is one quoted word") << onlyQuoted << onlyQuoted;
    QTest::newRow("empty quoted text") << QByteArray("\"\"\r\n") << QByteArray("\r\n");
    QTest::newRow("quote inside the text")
        << QByteArray("\"He said \"hi\" then\r\nmore\"\r\n") << QByteArray("\"He said \"hi\" then\r\nmore\"\r\n");
    QTest::newRow("ends inside the quote") << QByteArray("\"open\r\nrest") << QByteArray("\"open\r\nrest");
    QTest::newRow("text after the closing quote")
        << QByteArray("\"Rain\r\nline\"extra\r\n") << QByteArray("\"Rain\r\nline\"extra\r\n");
    QTest::newRow("older, a quoted field after the quote")
        << QByteArray("\"Rain\r\nline\",\"extra\"\r\n") << QByteArray("Rain\r\nline\r\n");
    QTest::newRow("older, CR LF after the quote")
        << QByteArray("\"Rain\r\nline 1\r\nline 2\"\r\n") << QByteArray("Rain\r\nline 1\r\nline 2\r\n");
    QTest::newRow("older, LF after the quote") << QByteArray("\"Rain\nwet\"\n") << QByteArray("Rain\nwet\r\n");
    QTest::newRow("older, nothing after the quote") << QByteArray("\"Rain\r\nwet\"") << QByteArray("Rain\r\nwet\r\n");
    QTest::newRow("older, invalid CP932 inside")
        << QByteArray("\"\x81\r\n\x85\x40\xFF\x93\xFA\"\r\n\r\n") << QByteArray("\x81\r\n\x85\x40\xFF\x93\xFA\r\n");
    QTest::newRow("empty file") << QByteArray() << QByteArray("\r\n");
}

void TestConverter::olderFormRecognised()
{
    // Through the run the converter window makes: a file not of the older
    // form is left as it is, with the reason.
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, after);
    TestFolder wd;
    writeBytes("19986d5.dia", bytes);
    ConversionRun run(wd.path());
    const bool converted = run.convertJournal("19986d5.dia");
    QCOMPARE(readBytes("19986d5.dia"), after);
    QCOMPARE(converted, bytes != after);
    if (!converted)
        QCOMPARE(run.unconverted().value(0).why, Unconverted::Why::NotOlderFormat);
}

void TestConverter::versionSixRecords_data()
{
    // Version 6 wrote a day as one record: the quoted text, then the day's
    // other fields on the same line. The text is kept; the fields go.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("after"); // the file after the run: the same bytes when left
    // ", title, CR LF, body, CR LF, line2, "
    const QByteArray text = QByteArray::fromHex("22 89 4A 0D 0A 96 7B 95 B6 0D 0A 6C 69 6E 65 32 22");
    const QByteArray kept = QByteArray::fromHex("89 4A 0D 0A 96 7B 95 B6 0D 0A 6C 69 6E 65 32 0D 0A");
    QTest::newRow("numbers, CR LF") << QByteArray::fromHex(
        "22 89 4A 0D 0A 96 7B 95 B6 0D 0A 6C 69 6E 65 32 22 2C 31 39 39 38 2C 36 2C 35 0D 0A")
                                    << kept;
    QTest::newRow("numbers, LF") << text + ",1998,6,5\n" << kept;
    QTest::newRow("numbers, nothing at the end") << text + ",1998,6,5" << kept;
    QTest::newRow("numbers, several line ends") << text + ",1998,6,5\r\n\r\n\n" << kept;
    QTest::newRow("a date") << text + ",#1998-06-05#\r\n" << kept;
    QTest::newRow("dates with times") << text + ",#1998-06-05 10:20:30#,#1998/06/05#,#10:20:30#\r\n" << kept;
    QTest::newRow("truth values") << text + ",#TRUE#,#FALSE#,1998\r\n" << kept;
    QTest::newRow("quoted ASCII") << text + ",\"Fine, then rain\",\"\",\"a\tb\",1998\r\n" << kept;
    QTest::newRow("signs, spaces, empty fields") << text + ", -5 ,+3,, #TRUE# , \"x\" ,1998 \r\n" << kept;
    QTest::newRow("a comma alone") << text + ",\r\n" << kept;
    QTest::newRow("fields as long as allowed") << text + ',' + QByteArray(4096, '5') + "\r\n" << kept;

    const QList<QByteArray> left = {
        text + ",1998\x94\x4E\r\n", // 1998年: not ASCII
        text + ",\"\x90\xB0\"\r\n", // a quoted field "晴"
        text + ",1998,6,5\r\n1998,6,6\r\n",
        text + ",1998,6,5\r\n\r\nmore\r\n",
        text + ",1998,6,5\r\n" + QByteArray(1, '\0'),
        text + ",\"a\r\nb\",1998\r\n",
        text + ",\"open\r\n",
        text + ",#1998-06-05\r\n",
        text + ",##\r\n",
        text + ",#June 5#\r\n",
        text + ",#1998-06-05 10:20:30 PM#\r\n",
        text + ",#NOTTRUE#\r\n",
        text + ",1998\"x\"\r\n",
        text + ",\"x\"y\r\n",
        text + ",#TRUE#5\r\n",
        text + ",1998\t6\r\n",
        text + "x,1998\r\n",
        text + ',' + QByteArray(4097, '5') + "\r\n",
        // A quote inside the text: "title CR LF said "hi" CR LF line2"
        QByteArray::fromHex("22 89 4A 0D 0A 73 61 69 64 20 22 68 69 22 0D 0A 6C 69 6E 65 32 22 2C 31 39 39 38 0D 0A"),
        // ... a quote inside the text followed by a comma: a body line ",6"
        QByteArray::fromHex("22 89 4A 0D 0A 22 2C 36 22 0D 0A 6C 69 6E 65 32 22 2C 31 39 39 38 0D 0A"),
        // Current journals: "引用",5 with a body 本文, and the title "引用",5月 alone.
        QByteArray::fromHex("22 88 F8 97 70 22 2C 35 0D 0A 96 7B 95 B6 0D 0A"),
        QByteArray::fromHex("22 88 F8 97 70 22 2C 35 8C 8E 0D 0A"),
    };
    const char *const why[] = {
        "not ASCII after the comma",
        "not ASCII in a quoted field",
        "a second line of fields",
        "text after the line ends",
        "a zero byte after the line ends",
        "a line break inside a quoted field",
        "a quoted field left open",
        "a date left open",
        "an empty # field",
        "a # field that is no date",
        "a # field with letters",
        "a # field that is no truth value",
        "a number against a quoted field",
        "text after a quoted field",
        "a number after a # field",
        "a tab outside quotes",
        "text before the comma",
        "fields longer than allowed",
        "a quote inside the text",
        "a quote and a comma inside the text",
        "current: quoted title, number and a body",
        "current: quoted title and 5月",
    };
    QCOMPARE(std::size(why), size_t(left.size()));
    for (qsizetype i = 0; i < left.size(); ++i)
        QTest::newRow(why[i]) << left[i] << left[i];
}

void TestConverter::versionSixRecords()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, after);
    TestFolder wd;
    writeBytes("19986d5.dia", bytes);
    ConversionRun run(wd.path());
    const bool converted = run.convertJournal("19986d5.dia");
    QCOMPARE(readBytes("19986d5.dia"), after);
    QCOMPARE(converted, bytes != after);
    if (converted)
        QCOMPARE(readBytes(QDir(run.backupFolder()).filePath("19986d5.dia")), bytes);
    else {
        QCOMPARE(run.unconverted().value(0).why, Unconverted::Why::NotOlderFormat);
        QVERIFY(run.backupFolder().isEmpty());
    }
}

void TestConverter::recordFieldsAcrossBuffers()
{
    // The file is read a buffer at a time: wherever a buffer ends inside the
    // fields, a record is recognised, and a broken one is not.
    const QByteArray good = ",#1998-06-05#,\"a, b\",-5,1998\r\n";
    const QByteArray broken = ",#1998-06-05 PM#,\"a, b\",-5,1998\r\n";
    constexpr qsizetype buffer = qsizetype(256) * 1024;
    QByteArray filler;
    while (filler.size() < buffer)
        filler += "\x93\xFA\x8B\x4C line\r\n";
    for (qsizetype cut = 0; cut <= broken.size(); ++cut) {
        TestFolder wd; // a fresh one: an earlier run's backup would keep the file from a second conversion
        const QByteArray text = filler.left(buffer - 2 - cut); // the buffer ends cut bytes after the closing quote
        writeBytes("19986d5.dia", '"' + text + '"' + good);
        writeBytes("19986d6.dia", '"' + text + '"' + broken);
        ConversionRun run(wd.path());
        QVERIFY2(run.convertJournal("19986d5.dia"), qPrintable(QString::number(cut)));
        QVERIFY2(!run.convertJournal("19986d6.dia"), qPrintable(QString::number(cut)));
        QVERIFY(readBytes("19986d5.dia") == text + "\r\n");
        QVERIFY(readBytes("19986d6.dia") == '"' + text + '"' + broken);
    }
}

// Feeds the scanner one byte at a time, the hardest split there is: every quote, comma and CR LF
// pair falls on a border between two pieces.
void TestConverter::scannerFedInPieces()
{
    // The field found piece by piece is the field ReadField reads.
    const QList<QByteArray> inputs = {"\"a,b\r\nc\"d,e", "plain,rest", "line\r\nnext", "\"no end", "", ","};
    for (const QByteArray &input : inputs) {
        for (bool stopAtCr : {false, true}) {
            FirstFieldScanner scanner(stopAtCr);
            QByteArray field;
            for (qsizetype i = 0; i < input.size() && !scanner.done(); ++i) {
                // feed() tells which part of the piece belongs to the field. Its offset counts
                // from the start of the piece, so i is added to find the bytes in the input.
                const auto [offset, length] = scanner.feed(input.constData() + i, 1);
                field += input.mid(i + offset, length);
            }
            // The field as the program's reader reads it.
            TextReader reader(input, TextReader::FromMemory{});
            QByteArray expected;
            reader.readFieldBytes(expected);
            // The reader has no such stop, so its field is cut here at the first CR: a,b CR LF c
            // becomes a,b. A field without a CR is compared whole.
            if (stopAtCr && expected.contains('\r'))
                expected.truncate(expected.indexOf('\r'));
            QCOMPARE(field, expected);
        }
    }
}

void TestConverter::folderPaths()
{
    // The root folder already ends in a slash and must not get a second one.
    QCOMPARE(folderWithSlash("/"), QStringLiteral("/"));
    QCOMPARE(folderWithSlash("/media/old"), QStringLiteral("/media/old/"));
    TestFolder wd;
    writeBytes("19986d5.dia", "\"x\"");
    // A folder given with its slash keeps just that one, and its files are still found.
    ConversionRun run(wd.path() + "/");
    QCOMPARE(run.folder(), wd.path() + "/");
    QVERIFY(run.convertJournal("19986d5.dia"));
    QCOMPARE(readBytes("19986d5.dia"), QByteArray("x\r\n"));
}

QTEST_GUILESS_MAIN(TestConverter)
#include "tst_converter.moc"
