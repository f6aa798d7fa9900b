/*
 * Checks how a dotted host address becomes fixed-width field text and is turned back, and how a
 * typed port is read. A _data slot fills a table, then QTest runs the slot of the same name once
 * per row. The two must agree on column names and types, since the values are fetched by name. No
 * state passes between rows, so their order is free.
 */
#include "common/errors.h"
#include "settings/address_text.h"

#include <QTest>

class TestAddressText : public QObject {
    Q_OBJECT

  private slots:
    void fillsField_data();
    void fillsField();
    void normalisesField_data();
    void normalisesField();
    void readsPort_data();
    void readsPort();
    void rejectsPort_data();
    void rejectsPort();
};

void TestAddressText::fillsField_data() {
    QTest::addColumn<Bytes>("hostAddr");
    QTest::addColumn<QString>("field");

    // Bytes is spelled out because a bare literal would enter the row as a QString and not match
    // the column type.
    QTest::newRow("short groups") << Bytes("192.168.0.106") << "192.168.000.106";
    QTest::newRow("every group padded") << Bytes("10.0.1.5") << "010.000.001.005";
    QTest::newRow("already padded") << Bytes("192.168.000.106") << "192.168.000.106";
    // With too few dots the last part still goes to the fourth group, and the missing groups stay
    // empty, not 000: 10.5 gives 010, two empty groups and 005.
    QTest::newRow("host name") << Bytes("localhost") << "...localhost";
    QTest::newRow("missing dots") << Bytes("10.5") << "010...005";
    QTest::newRow("fourth keeps dots") << Bytes("1.2.3.4.5") << "001.002.003.4.5";
    QTest::newRow("empty groups") << Bytes("..7.") << "..007.";
    QTest::newRow("empty") << Bytes() << "...";
}

void TestAddressText::fillsField() {
    QFETCH(Bytes, hostAddr);
    QFETCH(QString, field);
    QCOMPARE(FillAddressField(hostAddr), field);
}

void TestAddressText::normalisesField_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<Bytes>("address");

    QTest::newRow("zero group") << "192.168.000.106" << Bytes("192.168.0.106");
    // Blanks count as zeros before leading zeros are dropped, so their side matters: 1 and two
    // blanks give 100, two blanks and 5 give 005, then 5.
    QTest::newRow("blanks after digit") << "192.168.0  .106" << Bytes("192.168.0.106");
    QTest::newRow("blanks before digit") << "192.168.  5.106" << Bytes("192.168.5.106");
    QTest::newRow("blanks read as zeros") << "192.168.1  .106" << Bytes("192.168.100.106");
    QTest::newRow("blank last group") << "192.168.000.1  " << Bytes("192.168.0.100");
    QTest::newRow("all padded") << "010.000.001.005" << Bytes("10.0.1.5");
    QTest::newRow("two leading zeros") << "001.002.003.004" << Bytes("1.2.3.4");
    QTest::newRow("inner zeros kept") << "100.010.001.100" << Bytes("100.10.1.100");
    QTest::newRow("mixed zeros") << "090.009.900.000" << Bytes("90.9.900.0");
    QTest::newRow("all blank") << "   .   .   .   " << Bytes("0.0.0.0");
}

void TestAddressText::normalisesField() {
    QFETCH(QString, field);
    QFETCH(Bytes, address);
    QCOMPARE(NormaliseAddress(field), address);
}

void TestAddressText::readsPort_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int32_t>("port");

    QTest::newRow("plain") << "23" << 23;
    // Read as decimal despite the zeros; octal 023 would be 19.
    QTest::newRow("leading zeros") << "00023" << 23;
    QTest::newRow("leading space") << " 80" << 80;
    // Only the syntax is judged here: a number above 65535 comes back unchanged.
    QTest::newRow("above port range") << "99999" << 99999;
}

void TestAddressText::readsPort() {
    QFETCH(QString, text);
    QFETCH(int32_t, port);
    QCOMPARE(ParsePortField(text), port);
}

void TestAddressText::rejectsPort_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    QTest::newRow("inner space") << "8 0"
                                 << "'8 0' is not a valid integer value";
    QTest::newRow("empty") << ""
                           << "'' is not a valid integer value";
}

void TestAddressText::rejectsPort() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    try {
        ParsePortField(text);
        // Reached only when nothing was thrown; without it, accepted text would pass the test.
        QFAIL("no ConversionError");
    } catch (const ConversionError& error) {
        QCOMPARE(error.text(), message);
    }
}

QTEST_APPLESS_MAIN(TestAddressText)
#include "test_address_text.moc"
