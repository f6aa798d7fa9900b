/*
 * Follows a listed file name on its way to the name used on the card. ListedNameBytes turns it
 * into bytes, UpperBaseName drops the extension, capitalises and cuts to eight characters, and
 * MakeDeviceName spells the result in Latin letters, digits, hyphen and underscore. RenamedFrom
 * then compares the last two steps. The later tests call MakeDeviceName directly as well, to cover
 * lower case that the full path would have capitalised first.
 */
#include "transfer/device_name.h"

#include <QTest>

#include <optional>

class TestDeviceName : public QObject {
    Q_OBJECT

  private slots:
    void listedFileToCardName_data();
    void listedFileToCardName();
    void lowerCaseSpelledAsCapitals_data();
    void lowerCaseSpelledAsCapitals();
    void lettersWithoutSpellingDropped_data();
    void lettersWithoutSpellingDropped();
};

void TestDeviceName::listedFileToCardName_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("upperBase");
    QTest::addColumn<Bytes>("deviceName");
    QTest::addColumn<bool>("renamed");

    QTest::newRow("latin kept") << "cut_01.txt"
                                << "CUT_01" << Bytes("CUT_01") << false;
    QTest::newRow("cyrillic") << "Раскрой1.txt"
                              << "РАСКРОЙ1" << Bytes("RASKROY1") << true;
    QTest::newRow("yo and hyphen") << "Отчёт-1.txt"
                                   << "ОТЧЁТ-1" << Bytes("OTCHET-1") << true;
    QTest::newRow("hard sign silent") << "Подъезд.txt"
                                      << "ПОДЪЕЗД" << Bytes("PODEZD") << true;
    QTest::newRow("four letters") << "Щука.txt"
                                  << "ЩУКА" << Bytes("SHCHUKA") << true;
    // Cutting and capitalising do not count as renaming, because RenamedFrom starts from the base
    // name that already has both.
    QTest::newRow("cut to eight") << "verylongname.txt"
                                  << "VERYLONG" << Bytes("VERYLONG") << false;
    // The name ends at the first ".txt", not the last, so "a.txt.txt" gives "A" and not "A.TXT".
    QTest::newRow("first .txt") << "a.txt.txt"
                                << "A" << Bytes("A") << false;
    QTest::newRow("capital extension") << "CUT.TXT"
                                       << "CUT" << Bytes("CUT") << false;
    QTest::newRow("starts with .txt") << ".txt"
                                      << "" << Bytes() << false;
    // The cut comes before the space is dropped: "LONG NAM" is eight characters and leaves seven,
    // with no later letter moving up to fill the gap.
    QTest::newRow("space dropped") << "long name.txt"
                                   << "LONG NAM" << Bytes("LONGNAM") << true;
    // The device name can come out empty though the base is not, and this still counts as renamed.
    QTest::newRow("nothing left") << "№§.txt"
                                  << "№§" << Bytes() << true;
    // The limit of eight applies before spelling: eight letters of four characters each make a
    // device name of 32.
    QTest::newRow("longest spelling")
        << "щщщщщщщщ.txt"
        << "ЩЩЩЩЩЩЩЩ" << Bytes("SHCHSHCHSHCHSHCHSHCHSHCHSHCHSHCH") << true;
    // Characters the code page lacks are gone before the base name is made, so base and device
    // name agree and no renaming is told.
    QTest::newRow("outside code page") << "a計😀b.txt"
                                       << "AB" << Bytes("AB") << false;
}

void TestDeviceName::listedFileToCardName() {
    QFETCH(QString, fileName);
    QFETCH(QString, upperBase);
    QFETCH(Bytes, deviceName);
    QFETCH(bool, renamed);

    const Bytes base = UpperBaseName(ListedNameBytes(fileName));
    QCOMPARE(ToUnicode(base), upperBase);
    const Bytes device = MakeDeviceName(base);
    QCOMPARE(device, deviceName);

    // The name the operator is told the file was renamed from.
    QCOMPARE(RenamedFrom(base, device), renamed ? std::optional<QString>(upperBase) : std::nullopt);
}

void TestDeviceName::lowerCaseSpelledAsCapitals_data() {
    QTest::addColumn<QString>("letters");
    QTest::addColumn<Bytes>("deviceName");

    // Both е and ё give E, both й and ы give Y, and the hard and soft signs give nothing, so 33
    // letters make these 40 characters. MakeDeviceName itself does not shorten.
    const Bytes cyrillic("ABVGDEEZHZIYKLMNOPRSTUFHTSCHSHSHCHYEYUYA");
    QTest::newRow("cyrillic lower") << "абвгдеёжзийклмнопрстуфхцчшщъыьэюя" << cyrillic;
    QTest::newRow("cyrillic capital") << "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ" << cyrillic;
    QTest::newRow("latin lower") << "az-09_" << Bytes("AZ-09_");
    QTest::newRow("latin capital") << "AZ-09_" << Bytes("AZ-09_");
    // The characters @, [, ` and { stand right beside the letter ranges in ASCII, so a range check
    // that is off by one would let them through.
    QTest::newRow("punctuation dropped") << "a.b,c d+e@f[g`h{i" << Bytes("ABCDEFGHI");
}

void TestDeviceName::lowerCaseSpelledAsCapitals() {
    QFETCH(QString, letters);
    QFETCH(Bytes, deviceName);
    QCOMPARE(MakeDeviceName(FromUnicode(letters)), deviceName);
}

void TestDeviceName::lettersWithoutSpellingDropped_data() {
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("capital");

    // The two strings pair up by position, so a letter added to one needs its capital at the same
    // place in the other.
    const QString lower = "ђѓљњќћџўіґєјѕї";
    const QString capital = "ЂЃЉЊЌЋЏЎІҐЄЈЅЇ";
    for (qsizetype i = 0; i < lower.size(); ++i)
        QTest::newRow(qPrintable(lower.mid(i, 1))) << lower.mid(i, 1) << capital.mid(i, 1);
}

void TestDeviceName::lettersWithoutSpellingDropped() {
    QFETCH(QString, lower);
    QFETCH(QString, capital);

    const Bytes upper = UpperBaseName(FromUnicode(lower + ".txt"));
    QCOMPARE(ToUnicode(upper), capital);
    QCOMPARE(MakeDeviceName(upper), Bytes());
    // The lower-case letter goes in without UpperBaseName, so it has to be dropped in its own
    // right.
    QCOMPARE(MakeDeviceName(FromUnicode(lower)), Bytes());
}

QTEST_APPLESS_MAIN(TestDeviceName)
#include "test_device_name.moc"
