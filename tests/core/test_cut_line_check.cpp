/*
 * Pins down which characters of a cut line's size field, the text before its first space or tab,
 * CutLineFaults reports and in what order. A row gives the raw line, the field and its expected
 * faults. The test turns these into LineFault entries that quote the whole field, and compares the
 * lists entire, so an extra, missing or reordered fault fails.
 */
#include "transfer/cut_line_check.h"

#include <QTest>

namespace {

enum Fault { BadCharacter, SecondPoint };

} // namespace

class TestCutLineCheck : public QObject {
    Q_OBJECT

  private slots:
    void faultsInSizeField_data();
    void faultsInSizeField();
};

void TestCutLineCheck::faultsInSizeField_data() {
    QTest::addColumn<Bytes>("line");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QList<int>>("faults");

    // With no faults expected, the field column takes no part in the comparison and only tells the
    // reader where the field ends.
    const QList<int> none;
    QTest::newRow("comma size") << Bytes("250,8 x") << "250,8" << none;
    QTest::newRow("negative, tab") << Bytes("-12.5\tx") << "-12.5" << none;
    QTest::newRow("no separator") << Bytes("1200") << "" << none;
    // Without a separator there is no size field, so even letters raise nothing.
    QTest::newRow("no separator, letters") << Bytes("abc") << "" << none;
    QTest::newRow("empty line") << Bytes("") << "" << none;
    QTest::newRow("starts with tab") << Bytes("\t12a x") << "" << none;
    QTest::newRow("minus alone") << Bytes("- x") << "-" << none;
    QTest::newRow("tab before space") << Bytes("12\t3 4") << "12" << none;
    QTest::newRow("space before tab") << Bytes("12 3\t4") << "12" << none;

    QTest::newRow("letter") << Bytes("12a4 x") << "12a4" << QList<int>{BadCharacter};
    QTest::newRow("two letters") << Bytes("1x2y3 x") << "1x2y3"
                                 << QList<int>{BadCharacter, BadCharacter};
    QTest::newRow("cyrillic letter")
        << FromUnicode(QStringLiteral("12б x")) << "12б" << QList<int>{BadCharacter};
    QTest::newRow("second minus") << Bytes("--5 x") << "--5" << QList<int>{BadCharacter};
    QTest::newRow("plus") << Bytes("+5 x") << "+5" << QList<int>{BadCharacter};
    QTest::newRow("field ends at tab") << Bytes("1x\ty") << "1x" << QList<int>{BadCharacter};
    QTest::newRow("comma then point") << Bytes("1,2.3 x") << "1,2.3" << QList<int>{SecondPoint};
    // The first comma or point is allowed and each later one is a fault: three commas give two.
    QTest::newRow("four numbers") << Bytes("1,2,3,4 x") << "1,2,3,4"
                                  << QList<int>{SecondPoint, SecondPoint};
    QTest::newRow("in field order")
        << Bytes("1..x y") << "1..x" << QList<int>{SecondPoint, BadCharacter};
}

void TestCutLineCheck::faultsInSizeField() {
    QFETCH(Bytes, line);
    QFETCH(QString, field);
    QFETCH(QList<int>, faults);

    QList<LineFault> expected;
    // Any value but BadCharacter becomes SecondPoint here, so a new Fault value needs its own
    // case.
    for (const int fault : faults)
        expected.append(
            {fault == BadCharacter ? LineFaultKind::SizeCharacter : LineFaultKind::SecondPoint,
             FromUnicode(field)});
    QCOMPARE(CutLineFaults(line), expected);
}

QTEST_APPLESS_MAIN(TestCutLineCheck)
#include "test_cut_line_check.moc"
