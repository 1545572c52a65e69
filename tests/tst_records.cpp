// SPDX-License-Identifier: GPL-3.0-or-later
// The health record file and the user file: their read tables and round trips.
#include "store/diary/Health.h"
#include "TestSupport.h"
#include "store/diary/UserFile.h"

#include <QTest>

using namespace quilmo;
using namespace testsupport;

// Checks, byte for byte, how a day's health record and the user profile are read from and written
// to their files. A table row pairs raw bytes with the fields they must give, or fields with the
// bytes they must become, and the save tests load the result again to close the circle. One test
// tries a character the file cannot hold and expects the old file to stay. Each test creates its
// TestFolder before it touches a file, and the file names are relative to that folder.
class TestRecords : public QObject {
    Q_OBJECT
private slots:
    void healthRead_data();
    void healthRead();
    void healthSave_data();
    void healthSave();
    void healthSaveFailure();
    void userKinds_data();
    void userKinds();
    void userSave_data();
    void userSave();
};

// Copies the record into a list, so that QCOMPARE can set it against a table column and name the
// first differing index.
static QStringList list(const HealthRecord &r) { return QStringList(r.begin(), r.end()); }

void TestRecords::healthRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("fields");
    const QStringList empty(8);
    // The marker stands for "write no file", because an empty QByteArray already means a file of
    // zero bytes; both must give eight empty fields.
    QTest::newRow("missing") << QByteArray("<none>") << empty;
    QTest::newRow("empty file") << QByteArray() << empty;
    QTest::newRow("three lines") << QByteArray("170\r\n60\r\n7\r\n")
                                 << QStringList{"170", "60", "7", "", "", "", "", ""};
    // Seven lines fill fields 0 to 6, and field 7, which has no line of its own, comes back empty.
    QTest::newRow("seven lines") << QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n")
                                 << QStringList{"1", "2", "3", "4", "5", "6", "7", ""};
    // Field 7 takes the whole rest of the file less one final CRLF: "a\r\nb\r\n\r\n" is read as
    // "a\r\nb\r\n", so a break at the end of the notes survives.
    QTest::newRow("field 7 with trailing break") << QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\na\r\nb\r\n\r\n")
                                                 << QStringList{"1", "2", "3", "4", "5", "6", "7", "a\r\nb\r\n"};
    // Letters, outer spaces and a decimal comma pass through as they stand; the reader neither
    // trims nor checks numbers.
    QTest::newRow("no validation") << QByteArray("abc\r\n 60 \r\n\r\n36,5\r\n\r\n\r\n\r\n\r\n")
                                   << QStringList{"abc", " 60 ", "", "36,5", "", "", "", ""};
}

void TestRecords::healthRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, fields);
    testsupport::TestFolder wd;
    if (bytes != "<none>")
        writeBytes("19986d5.hlt", bytes);
    QCOMPARE(list(healthLoad(diary(), Day{1998, 6, 5})), fields);
}

void TestRecords::healthSave_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QByteArray>("bytes");
    // Each of the eight fields ends with a CRLF, so an empty record is eight CRLFs and not an
    // empty file.
    QTest::newRow("all empty") << QStringList(8) << QByteArray("\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    QTest::newRow("field 7 of two lines and a break")
        << QStringList{"1", "2", "3", "4", "5", "6", "7", "a\r\nb\r\n"}
        << QByteArray("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\na\r\nb\r\n\r\n");
    // The full-width text becomes Shift_JIS, two bytes for each of its four characters, while the
    // half-width spaces around 170cm stay.
    QTest::newRow("japanese and spaces")
        << QStringList{" 170cm ", "", "", QStringLiteral("３６．５"), "", "", "", ""}
        << QByteArray(" 170cm \r\n\r\n\r\n\x82\x52\x82\x55\x81\x44\x82\x54\r\n\r\n\r\n\r\n\r\n");
}

void TestRecords::healthSave()
{
    QFETCH(QStringList, fields);
    QFETCH(QByteArray, bytes);
    testsupport::TestFolder wd;
    writeBytes("19986d5.hlt", QByteArray(500, 'o')); // replaced whole, nothing appended
    HealthRecord record;
    // The copy has no bounds check, so a row must hold no more strings than the record has places,
    // here eight.
    std::copy(fields.begin(), fields.end(), record.begin());
    QVERIFY(HSave(record, diary(), Day{1998, 6, 5}).ok());
    QCOMPARE(readBytes("19986d5.hlt"), bytes);
    QCOMPARE(list(healthLoad(diary(), Day{1998, 6, 5})), fields);
    // The record is the single entry left in the folder: a save must leave no temporary file
    // beside it.
    QCOMPARE(wd.entries(), QStringList{"19986d5.hlt"});
}

void TestRecords::healthSaveFailure()
{
    testsupport::TestFolder wd;
    writeBytes("19986d5.hlt", "old\r\n");
    HealthRecord record;
    record[3] = QStringLiteral("36.5\u2103\u20AC"); // ℃ can be written, € cannot
    const Result r = HSave(record, diary(), Day{1998, 6, 5});
    QCOMPARE(r.status, Result::Status::Unmappable);
    QCOMPARE(r.badCharacters.size(), 1);
    // The value is the index of the field, not the place in the text: the euro sign stands at
    // position 5 of its string but is reported as 3.
    QCOMPARE(r.badCharacters[0].value, 3);
    QCOMPARE(readBytes("19986d5.hlt"), QByteArray("old\r\n"));
}

void TestRecords::userKinds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("name");
    using K = UserFileContent::Kind;
    // Rows of the kinds NoProfile and Older expect seven empty fields, since the lines of such a
    // file are not taken as a profile.
    const QStringList none(7);
    QTest::newRow("no file") << QByteArray("<none>") << int(K::NoProfile) << none << "";
    QTest::newRow("empty file") << QByteArray() << int(K::NoProfile) << none << "";
    QTest::newRow("empty first line, a name") << QByteArray("\r\nTaro\r\n") << int(K::NoProfile) << none << "Taro";
    QTest::newRow("header only") << QByteArray("Diary UserData For Ver8\r\n") << int(K::Current) << none << "";
    QTest::newRow("converter's two lines")
        << QByteArray("Diary UserData For Ver8\r\n\x91\xBE\x98\x59\r\n") << int(K::Current)
        << QStringList{QStringLiteral("太郎"), "", "", "", "", "", ""} << QStringLiteral("太郎");
    // The header must match exactly. One trailing space, or a small first letter as in the next
    // row, makes the file an older one.
    QTest::newRow("header with a space") << QByteArray("Diary UserData For Ver8 \r\nTaro\r\n") << int(K::Older) << none
                                         << "Taro";
    QTest::newRow("header in other case") << QByteArray("diary UserData For Ver8\r\n") << int(K::Older) << none << "";
    QTest::newRow("version 6 file") << QByteArray("\"Taro\r\nTokyo\",x\r\n") << int(K::Older) << none << "Tokyo\",x";
    QTest::newRow("full profile") << QByteArray(
        "Diary UserData For Ver8\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\na\r\nb\r\n\r\n")
                                  << int(K::Current) << QStringList{"1", "2", "3", "4", "5", "6", "a\r\nb\r\n"} << "1";
}

void TestRecords::userKinds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QFETCH(QStringList, fields);
    QFETCH(QString, name);
    testsupport::TestFolder wd;
    if (bytes != "<none>")
        writeBytes("User.usr", bytes);
    const UserFileContent content = readUserFile(diary());
    // The kind travels through the table as an int, so the enum itself need not be a column type.
    QCOMPARE(int(content.kind), kind);
    QCOMPARE(QStringList(content.fields.begin(), content.fields.end()), fields);
    QCOMPARE(readUserName(diary()), name);
}

void TestRecords::userSave_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QByteArray>("bytes");
    // The header line is followed by seven empty lines, which makes eight CRLFs in all.
    QTest::newRow("all empty") << QStringList(7)
                               << QByteArray("Diary UserData For Ver8\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    QTest::newRow("field 6 of two lines and a break")
        << QStringList{"n", "a", "t", "f", "h", "e", "x\r\ny\r\n"}
        << QByteArray("Diary UserData For Ver8\r\nn\r\na\r\nt\r\nf\r\nh\r\ne\r\nx\r\ny\r\n\r\n");
}

void TestRecords::userSave()
{
    QFETCH(QStringList, fields);
    QFETCH(QByteArray, bytes);
    testsupport::TestFolder wd;
    writeBytes("User.usr", QByteArray(300, 'o'));
    UserProfile profile;
    std::copy(fields.begin(), fields.end(), profile.begin());
    // Round one replaces the 300 old bytes; round two saves what round one loaded, so a field that
    // grew or lost a break would show up as different bytes.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(writeUserFile(profile, diary()).ok());
        QCOMPARE(readBytes("User.usr"), bytes);
        const UserFileContent content = readUserFile(diary());
        QCOMPARE(content.kind, UserFileContent::Kind::Current);
        QCOMPARE(QStringList(content.fields.begin(), content.fields.end()), fields);
        profile = content.fields; // load and save again: nothing changes
    }
}

// The guiless main creates a QCoreApplication, which is enough here because no widget is used.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
