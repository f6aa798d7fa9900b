/*
 * Checks the text that FormatReal and FormatInteger give for numbers, one table row per case. Real
 * values come out with at most fifteen significant digits, in plain or scientific form depending
 * on their size, and with the separator the caller passes. Each _data slot fills the rows, and Qt
 * Test then runs the slot of the same name once per row.
 */
#include "info/real_format.h"

#include <QTest>
#include <cstdint>
#include <limits>

class TestRealFormat : public QObject {
    Q_OBJECT

  private slots:
    void fifteenSignificantDigits_data();
    void fifteenSignificantDigits();
    void integersWithoutGrouping_data();
    void integersWithoutGrouping();
};

void TestRealFormat::fifteenSignificantDigits_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("text");

    const QChar point('.');
    QTest::newRow("fraction") << 12.5 << point << "12.5";
    QTest::newRow("integer") << 250.0 << point << "250";
    QTest::newRow("negative") << -3.25 << point << "-3.25";
    QTest::newRow("tenth") << 0.1 << point << "0.1";
    QTest::newRow("smallest plain") << 0.0001 << point << "0.0001";
    QTest::newRow("largest plain") << 999999999999999.0 << point << "999999999999999";
    // Plain form still holds at 0.0001; a power of ten lower the text is scientific, with no
    // padding in the exponent and no separator when there is no fraction.
    QTest::newRow("small scientific") << 0.00001 << point << "1E-5";
    QTest::newRow("small with fraction") << 0.000015 << point << "1.5E-5";
    QTest::newRow("millionth") << 0.000001 << point << "1E-6";
    QTest::newRow("negative integer") << -5.0 << point << "-5";
    QTest::newRow("zero") << 0.0 << point << "0";
    QTest::newRow("negative zero") << -0.0 << point << "0";
    QTest::newRow("twelve digits") << 1.23456789012 << point << "1.23456789012";
    // Doubles just below 2147483648 lie about 2.4e-7 apart, so this literal already is
    // 2147483648.0 when it reaches FormatReal.
    QTest::newRow("reply maximum rounds up") << 2147483647.99999999999 << point << "2147483648";
    // Fifteen digits round this up to 1000000000000000, which has sixteen, so the choice of form
    // has to follow the rounded value, not the raw one.
    QTest::newRow("carry into new digit") << 999999999999999.9 << point << "1E15";
    // The value is exact in a double and lies midway between two fifteen-digit results; rounding
    // half to even would give 1E15 here.
    QTest::newRow("exact half away from zero")
        << 1000000000000005.0 << point << "1.00000000000001E15";
    QTest::newRow("negative exact half") << -1000000000000005.0 << point << "-1.00000000000001E15";
    QTest::newRow("large") << 1e16 << point << "1E16";
    QTest::newRow("large rounded") << 123456789012345678.0 << point << "1.23456789012346E17";
    QTest::newRow("negative small") << -0.000015 << point << "-1.5E-5";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << point << "INF";
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << point << "NAN";

    const QChar comma(',');
    QTest::newRow("comma fraction") << 12.5 << comma << "12,5";
    QTest::newRow("comma small") << 0.0015 << comma << "0,0015";
    QTest::newRow("comma scientific") << 1.5e-5 << comma << "1,5E-5";
}

void TestRealFormat::fifteenSignificantDigits() {
    QFETCH(double, value);
    QFETCH(QChar, separator);
    QFETCH(QString, text);
    QCOMPARE(FormatReal(value, separator), text);
}

void TestRealFormat::integersWithoutGrouping_data() {
    QTest::addColumn<int32_t>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("maximum") << std::numeric_limits<int32_t>::max() << "2147483647";
    QTest::newRow("minimum") << std::numeric_limits<int32_t>::min() << "-2147483648";
}

void TestRealFormat::integersWithoutGrouping() {
    QFETCH(int32_t, value);
    QFETCH(QString, text);
    QCOMPARE(FormatInteger(value), text);
}

QTEST_APPLESS_MAIN(TestRealFormat)
#include "test_real_format.moc"
