/*
 * Checks how ParseReplyNumber turns reply bytes into a double. An integer part is required and has
 * to fit a signed 32-bit integer; one separator byte may follow, then up to eleven fraction digits
 * count, and the rest of the text is ignored. Text without a usable integer part throws
 * ConversionError.
 */
#include "common/errors.h"
#include "link/reply_number.h"

#include <QTest>

class TestReplyNumber : public QObject {
    Q_OBJECT

  private slots:
    void readsNumber_data();
    void readsNumber();
    void rejectsText_data();
    void rejectsText();
};

void TestReplyNumber::readsNumber_data() {
    QTest::addColumn<Bytes>("text");
    QTest::addColumn<double>("value");

    QTest::newRow("integer") << Bytes("12") << 12.0;
    QTest::newRow("point") << Bytes("12.5") << 12.5;
    QTest::newRow("comma") << Bytes("12,5") << 12.5;
    QTest::newRow("any separator") << Bytes("12x5") << 12.5;
    // No digit follows the first separator, so the fraction is empty and reading stops there.
    QTest::newRow("second separator ends") << Bytes("12..5") << 12.0;
    QTest::newRow("rest ignored") << Bytes("12.5.7") << 12.5;
    // The e is taken as the separator, so the 5 becomes the fraction.
    QTest::newRow("no exponent") << Bytes("1e5") << 1.5;
    QTest::newRow("negative") << Bytes("-0.5") << -0.5;
    QTest::newRow("leading zeros") << Bytes("007") << 7.0;
    // The text has twelve fraction digits; the twelfth, 3, does not count.
    QTest::newRow("eleven fraction digits") << Bytes("1.234567890123") << 1.23456789012;
    QTest::newRow("largest integer part") << Bytes("2147483647") << 2147483647.0;
    QTest::newRow("largest with fraction")
        << Bytes("-2147483647.99999999999") << -2147483647.99999999999;
}

void TestReplyNumber::readsNumber() {
    QFETCH(Bytes, text);
    QFETCH(double, value);
    // Exact: the value is rounded to double once, as the literal is.
    QVERIFY2(ParseReplyNumber(text) == value,
             qPrintable(QString::number(ParseReplyNumber(text), 'g', 17)));
}

void TestReplyNumber::rejectsText_data() {
    QTest::addColumn<Bytes>("text");

    QTest::newRow("empty") << Bytes("");
    QTest::newRow("no integer part") << Bytes(".5");
    QTest::newRow("minus alone") << Bytes("-");
    QTest::newRow("minus letter") << Bytes("-x");
    // One more than the largest signed 32-bit integer, 2147483647, which is still accepted above.
    QTest::newRow("integer part too large") << Bytes("2147483648");
    QTest::newRow("eleven digits") << Bytes("12345678901");
}

void TestReplyNumber::rejectsText() {
    QFETCH(Bytes, text);
    QVERIFY_THROWS_EXCEPTION(ConversionError, ParseReplyNumber(text));
}

QTEST_APPLESS_MAIN(TestReplyNumber)
#include "test_reply_number.moc"
