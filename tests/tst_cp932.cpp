// SPDX-License-Identifier: GPL-3.0-or-later
// CP932 conversion against bytes written by hand: the characters where code
// page 932 differs from JIS Shift_JIS and from ICU's table, the one-way
// characters, bad bytes and characters that cannot be written.
#include "store/diary/Cp932.h"

#include <QTest>

using namespace quilmo;

// Checks encodeCp932() and decodeCp932() against byte strings spelled out in the rows, so the two
// functions are never compared merely with each other. A _data slot fills a table, and the slot of
// the same name runs once per row and fetches the columns by name. The round-trip and one-way
// tables exercise both directions, the tables of duplicate codes and bad bytes reading alone, and
// unmappable() writing alone. The tests share no state, so their order does not matter.
class TestCp932 : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void oneWayWrite_data();
    void oneWayWrite();
    void duplicateCodesRead_data();
    void duplicateCodesRead();
    void badBytes_data();
    void badBytes();
    void unmappable();
};

// The length of 1 is needed because a single char32_t has no terminator. A code point above U+FFFF
// comes back as two QChars, which shifts the offsets of what follows it.
static QString u(char32_t c) { return QString::fromUcs4(&c, 1); }

void TestCp932::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("fullwidth tilde") << u(0xFF5E) << QByteArray("\x81\x60");
    QTest::newRow("parallel") << u(0x2225) << QByteArray("\x81\x61");
    QTest::newRow("fullwidth minus") << u(0xFF0D) << QByteArray("\x81\x7C");
    QTest::newRow("fullwidth not") << u(0xFFE2) << QByteArray("\x81\xCA");
    QTest::newRow("backslash") << QStringLiteral("\\") << QByteArray("\x5C");
    QTest::newRow("tilde") << QStringLiteral("~") << QByteArray("\x7E");
    QTest::newRow("circled one") << u(0x2460) << QByteArray("\x87\x40");
    QTest::newRow("halfwidth a") << u(0xFF71) << QByteArray("\xB1");
    // The second byte equals the backslash's code. It has to be taken as the trail of 95, not read
    // as a character of its own.
    QTest::newRow("hyou trail 5C") << u(0x8868) << QByteArray("\x95\x5C");
    QTest::newRow("control bytes") << QStringLiteral("\x1A\x1C\x7F") << QByteArray("\x1A\x1C\x7F");
    QTest::newRow("ascii line") << QStringLiteral("a,\"b\"\r\n") << QByteArray("a,\"b\"\r\n");
    QTest::newRow("taka ibm") << u(0x9AD9) << QByteArray("\xFB\xFC");
    // EE EF reads as this character too, as duplicateCodesRead() shows; this row fixes FA 40 as
    // the code that is written.
    QTest::newRow("small roman one") << u(0x2170) << QByteArray("\xFA\x40");
    QTest::newRow("mixed") << (QStringLiteral("A") + u(0x65E5) + u(0x8A18) + QStringLiteral("z"))
                           << QByteArray("A\x93\xFA\x8B\x4Cz");
}

void TestCp932::roundTrip()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    const EncodeResult encoded = encodeCp932(text);
    QVERIFY(encoded.ok());
    // Compared as spaced hex, so that a failure prints the bytes, such as 81 60.
    QCOMPARE(encoded.bytes.toHex(' '), bytes.toHex(' '));
    QCOMPARE(decodeCp932(bytes), text);
}

void TestCp932::oneWayWrite_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("readBack");
    QTest::newRow("wave dash") << u(0x301C) << QByteArray("\x81\x60") << u(0xFF5E);
    QTest::newRow("minus sign") << u(0x2212) << QByteArray("\x81\x7C") << u(0xFF0D);
    QTest::newRow("double vertical") << u(0x2016) << QByteArray("\x81\x61") << u(0x2225);
    QTest::newRow("cent") << u(0x00A2) << QByteArray("\x81\x91") << u(0xFFE0);
    QTest::newRow("pound") << u(0x00A3) << QByteArray("\x81\x92") << u(0xFFE1);
    QTest::newRow("not") << u(0x00AC) << QByteArray("\x81\xCA") << u(0xFFE2);
    // A yen sign is written as the single byte 5C and so returns as a backslash after a save and a
    // load.
    QTest::newRow("yen") << u(0x00A5) << QByteArray("\x5C") << QStringLiteral("\\");
    QTest::newRow("overline") << u(0x203E) << QByteArray("\x7E") << QStringLiteral("~");
    QTest::newRow("em dash") << u(0x2014) << QByteArray("\x81\x5C") << u(0x2015);
    // Unlike the rows above, this one reads back as itself; it fixes which code is written.
    QTest::newRow("roman one nec") << u(0x2160) << QByteArray("\x87\x54") << u(0x2160);
}

void TestCp932::oneWayWrite()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, readBack);
    const EncodeResult encoded = encodeCp932(text);
    QVERIFY(encoded.ok());
    QCOMPARE(encoded.bytes.toHex(' '), bytes.toHex(' '));
    QCOMPARE(decodeCp932(bytes), readBack);
}

// These codes are tested for reading only, because writing may choose another: EE EF gives U+2170,
// which roundTrip() writes as FA 40.
void TestCp932::duplicateCodesRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("EE EF nec-selected ibm") << QByteArray("\xEE\xEF") << u(0x2170);
    QTest::newRow("87 90 nec") << QByteArray("\x87\x90") << u(0x2252);
    QTest::newRow("ED 40 nec-selected") << QByteArray("\xED\x40") << u(0x7E8A);
}

void TestCp932::duplicateCodesRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decodeCp932(bytes), text);
}

void TestCp932::badBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString r = u(0xFFFD);
    QTest::newRow("lone lead at end") << QByteArray("A\x81") << QStringLiteral("A") + r;
    // Only the lead byte is replaced. The 20 is then read afresh, so three bytes give three
    // characters.
    QTest::newRow("bad trail keeps the space") << QByteArray("\x81\x20z") << r + QStringLiteral(" z");
    // 40 is in the range of trail bytes, but the pair has no character: the lead becomes U+FFFD
    // and 40 is read again as @.
    QTest::newRow("unassigned pair") << QByteArray("\x85\x40") << r + QStringLiteral("@");
    // The literal is split because \x80b would be taken as one longer hex escape.
    QTest::newRow("single 80") << QByteArray("a\x80"
                                             "b")
                               << QStringLiteral("a") + r + QStringLiteral("b");
    QTest::newRow("single A0") << QByteArray("\xA0") << r;
    QTest::newRow("single FD FF") << QByteArray("\xFD\xFF") << r + r;
    QTest::newRow("valid after bad") << QByteArray("\xFF\x93\xFA") << r + u(0x65E5);
    // Text longer than what is converted at a time: a bad byte and a pair of
    // bytes (日 93 FA) far into it, one of them across 4,096 characters.
    QByteArray longBytes = QByteArray(4095, 'a') + "\x93\xFA" + QByteArray(5000, 'b') + "\x80" + "\x93\xFA";
    // The first pair lies at byte offsets 4095 and 4096, so a cut after 4,096 bytes would separate
    // its halves. The 9,100 bytes become 9,098 characters, as two pairs shrink to one character
    // each.
    QString longText = QString(4095, u'a') + u(0x65E5) + QString(5000, u'b') + r + u(0x65E5);
    QTest::newRow("long text") << longBytes << longText;
}

void TestCp932::badBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decodeCp932(bytes), text);
}

void TestCp932::unmappable()
{
    // An emoji (a surrogate pair), a supplementary kanji, é and the euro sign:
    // each reported at its own position, nothing substituted.
    const QString text = QStringLiteral("a") + u(0x1F600) + QStringLiteral("b") + u(0x20BB7) + u(0x00E9) + u(0x20AC)
        + QStringLiteral("c");
    // Offsets count UTF-16 units: a is 0, the emoji 1 and 2, b 3, and the kanji 4 and 5, hence the
    // expected 1 and 4 below.
    const EncodeResult encoded = encodeCp932(text);
    QVERIFY(!encoded.ok());
    QCOMPARE(encoded.unmappable.size(), 4);
    QCOMPARE(encoded.unmappable[0].character, char32_t(0x1F600));
    QCOMPARE(encoded.unmappable[0].offset, 1);
    QCOMPARE(encoded.unmappable[1].character, char32_t(0x20BB7));
    QCOMPARE(encoded.unmappable[1].offset, 4);
    QCOMPARE(encoded.unmappable[2].character, char32_t(0xE9));
    QCOMPARE(encoded.unmappable[3].character, char32_t(0x20AC));
    // The bytes still hold everything that could be written, so a caller has to look at ok() to
    // notice the loss.
    QCOMPARE(encoded.bytes, QByteArray("abc"));
}

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestCp932)
#include "tst_cp932.moc"
