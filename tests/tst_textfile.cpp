// SPDX-License-Identifier: GPL-3.0-or-later
// Text line files: ReadLine, ReadField, AtEnd, WriteLine and ListDir on bytes
// written by hand.
#include "store/diary/RecordFile.h"
#include "store/diary/AtomicFile.h"
#include "store/diary/TextFile.h"
#include "TestSupport.h"

#include <QTest>

#include <sys/stat.h>

using namespace quilmo;
using namespace testsupport;

// Feeds hand-written bytes to the text reader and compares the lines or fields that come back,
// then checks the writer by the bytes it leaves on disk and by reading them again. Folder listing
// and name patterns are tested beside them. Each test that touches files makes its own TestFolder
// first, and the file helpers then take names relative to it. The slots ending in _data supply
// rows that Qt Test passes one at a time to the slot of the same name without the suffix.
class TestTextFile : public QObject {
    Q_OBJECT
private slots:
    void readLines_data();
    void readLines();
    void readFields_data();
    void readFields();
    void writeLineKeepsInnerBreaks();
    void writeLineReportsUnmappable();
    void missingFileAndFolderFailQuietly();
    void fifoDoesNotHang();
    void listDir();
    void matchesPattern_data();
    void matchesPattern();
};

void TestTextFile::readLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    // The final CR LF ends the second line and starts no third one, so two breaks give two lines.
    QTest::newRow("a, empty line, then at end") << QByteArray("a\r\n\r\n") << QStringList{"a", ""};
    QTest::newRow("last line without CR LF") << QByteArray("x\r\nlast") << QStringList{"x", "last"};
    QTest::newRow("CR alone ends a line") << QByteArray("a\rb\r\n") << QStringList{"a", "b"};
    QTest::newRow("LF alone is a character") << QByteArray("a\nb\r\n") << QStringList{"a\nb"};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("CR LF only") << QByteArray("\r\n") << QStringList{""};
    // Shift_JIS, two bytes to a character: 93 FA is 日 and 8B 4C is 記. The byte 4C alone would be
    // the letter L, so decoding has to go by pairs.
    QTest::newRow("japanese") << QByteArray("\x93\xFA\x8B\x4C\r\n") << QStringList{QStringLiteral("日記")};
    // 81 opens a two-byte character, but neither CR nor a space can complete it. Only the 81
    // becomes U+FFFD; the CR still ends the line and the space stays. The literal is split before
    // c because \x20c would be read as one hex escape.
    QTest::newRow("bad bytes keep the rest of the line")
        << QByteArray("a\x81\r\nb\x81\x20"
                      "c\r\n")
        << QStringList{QStringLiteral("a\uFFFD"), QStringLiteral("b\uFFFD c")};
    // The line has to be joined across several buffer fills, and the short z after it shows that
    // the position is still right.
    QTest::newRow("line longer than the read buffer")
        << QByteArray(200000, 'q') + "\r\nz" << QStringList{QString(200000, u'q'), "z"};
}

void TestTextFile::readLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    testsupport::TestFolder wd;
    writeBytes("f.txt", bytes);
    TextReader file(inFolder("f.txt"));
    QVERIFY(file.isOpen());
    QStringList read;
    QString line;
    // AtEnd is asked before each read, so an empty file yields no line at all rather than one
    // empty line.
    while (!file.AtEnd()) {
        QVERIFY(file.ReadLine(line));
        read << line;
    }
    QCOMPARE(read, lines);
    // Past the end a read reports failure instead of handing out an empty line.
    QVERIFY(!file.ReadLine(line));
}

void TestTextFile::readFields_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("quoted three lines") << QByteArray("\"one\r\ntwo\r\nthree\",x\r\n")
                                        << QStringList{"one\r\ntwo\r\nthree", "x"};
    // A line break separates fields just as a comma does, so two lines give three fields.
    QTest::newRow("plain fields") << QByteArray("a,b\r\nc") << QStringList{"a", "b", "c"};
    // The second quote closes the field, and what follows it up to the line end is dropped: one
    // field, a, and no field for b.
    QTest::newRow("doubled quote is no escape") << QByteArray("\"a\"\"b\"\r\n") << QStringList{"a"};
    QTest::newRow("comma inside quotes") << QByteArray("\"a,b\",c") << QStringList{"a,b", "c"};
    QTest::newRow("missing closing quote runs to the end")
        << QByteArray("\"open\r\nrest") << QStringList{"open\r\nrest"};
    QTest::newRow("empty quoted") << QByteArray("\"\"\r\n") << QStringList{""};
}

void TestTextFile::readFields()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, fields);
    testsupport::TestFolder wd;
    writeBytes("f.txt", bytes);
    TextReader file(inFolder("f.txt"));
    QStringList read;
    QString field;
    while (!file.AtEnd()) {
        QVERIFY(file.ReadField(field));
        read << field;
    }
    QCOMPARE(read, fields);
}

// WriteLine adds CR LF after the value and leaves breaks inside it alone, so one written value can
// come back as several lines: x and y here. A null string is written as a bare CR LF.
void TestTextFile::writeLineKeepsInnerBreaks()
{
    testsupport::TestFolder wd;
    TextWriter w;
    w.WriteLine("x\r\ny");
    w.WriteLine(QString());
    w.WriteLine(QStringLiteral("日記"));
    QVERIFY(w.commit(inFolder("f.txt")).ok());
    QCOMPARE(readBytes("f.txt"), QByteArray("x\r\ny\r\n\r\n\x93\xFA\x8B\x4C\r\n"));
    TextReader r(inFolder("f.txt"));
    QString a, b;
    QVERIFY(r.ReadLine(a));
    QVERIFY(r.ReadLine(b));
    QCOMPARE(a, "x");
    QCOMPARE(b, "y");
}

// Characters the file's encoding lacks make the commit fail as a whole, and the file already there
// keeps its old bytes.
void TestTextFile::writeLineReportsUnmappable()
{
    testsupport::TestFolder wd;
    writeBytes("f.txt", "old\r\n");
    TextWriter w;
    w.WriteLine("fine");
    w.WriteLine(QStringLiteral("line one\r\nline two \U0001F600 and \u20AC"));
    const Result r = w.commit(inFolder("f.txt"));
    QCOMPARE(r.status, Result::Status::Unmappable);
    QCOMPARE(r.badCharacters.size(), 2);
    // The emoji takes two UTF-16 units in a QString but is reported once, as a full code point.
    QCOMPARE(r.badCharacters[0].character, char32_t(0x1F600));
    QCOMPARE(r.badCharacters[0].value, 1);
    QCOMPARE(r.badCharacters[0].line, 2);
    QCOMPARE(r.badCharacters[1].character, char32_t(0x20AC));
    QCOMPARE(readBytes("f.txt"), QByteArray("old\r\n"));
}

void TestTextFile::missingFileAndFolderFailQuietly()
{
    testsupport::TestFolder wd;
    makeFolder("folder.dia");
    for (const char *name : {"missing.txt", "folder.dia"}) {
        TextReader r(inFolder(name));
        // A failed read must leave the caller's string untouched, hence the text set beforehand.
        QString line = "kept";
        QVERIFY(!r.ReadLine(line));
        QCOMPARE(line, "kept");
        // AtEnd is true for a reader that could not open, so the usual loop over AtEnd ends at
        // once.
        QVERIFY(r.AtEnd());
    }
}

// Opening a FIFO for reading normally blocks until some writer opens it, and none does here. The
// reader has to refuse it without waiting.
void TestTextFile::fifoDoesNotHang()
{
    testsupport::TestFolder wd;
    QCOMPARE(::mkfifo(nativeInFolder("pipe.dia").constData(), 0644), 0);
    TextReader r(inFolder("pipe.dia"));
    QVERIFY(!r.isOpen());
}

void TestTextFile::listDir()
{
    testsupport::TestFolder wd;
    for (const char *name : {"19986d5.dia", "USER.USR", "A.DIA", "note.txt", ".hidden.dia", "x.dia.bak"})
        writeBytes(name, "x");
    // Matches *.dia by name but is a folder, so it must not be listed; .hidden.dia is left out as
    // well.
    makeFolder("dir.dia");
    writeBytes(QString(kTemporaryPrefix) + "19986d5.dia.abc", "x");

    QStringList dia = ListDir(wd.path() + "/*.dia");
    // Sorted here so that the comparison does not depend on the order ListDir returns.
    dia.sort();
    QCOMPARE(dia, (QStringList{"19986d5.dia", "A.DIA"}));
    // Names match without regard to case, but come back spelled as on disk and without the folder.
    QCOMPARE(ListDir(wd.path() + "/User.usr"), QStringList{"USER.USR"});
    QCOMPARE(ListDir(inFolder("user.usr")), QStringList{"USER.USR"});
    QCOMPARE(ListDir(wd.path() + "/missing/*.dia"), QStringList{});
}

void TestTextFile::matchesPattern_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("match");
    QTest::newRow("star") << "abc.dia"
                          << "*.dia" << true;
    QTest::newRow("case") << "ABC.Dia"
                          << "*.dia" << true;
    QTest::newRow("other ext") << "abc.diax"
                               << "*.dia" << false;
    QTest::newRow("question") << "a1.dia"
                              << "a?.dia" << true;
    QTest::newRow("question needs one") << "a.dia"
                                        << "a?.dia" << false;
    QTest::newRow("exact") << "User.usr"
                           << "user.usr" << true;
    QTest::newRow("exact differs") << "User.usr2"
                                   << "user.usr" << false;
    // The star cannot settle for the first .dia, which would leave the second unmatched; it has to
    // stretch over a.dia.
    QTest::newRow("backtracking") << "a.dia.dia"
                                  << "*.dia" << true;
    // The first star takes x, the second y, and the question mark z.
    QTest::newRow("two stars") << "xaybz"
                               << "*a*b?" << true;
}

void TestTextFile::matchesPattern()
{
    QFETCH(QString, name);
    QFETCH(QString, pattern);
    QFETCH(bool, match);
    // The namespace is needed: inside this class the plain name would find the test slot itself.
    QCOMPARE(quilmo::matchesPattern(name, pattern), match);
}

// Runs on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
