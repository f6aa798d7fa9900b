/*
 * Checks the small text helpers against tables of inputs and expected results, and the code page
 * conversions also against the system's own converter. A slot ending in _data fills a table, and
 * Qt Test then runs the slot of the same name once for each row, fetching the columns by name. The
 * slots share no state, so a row can be added or moved without touching the others; rows that need
 * a file build it in a temporary folder of their own. Expected byte strings with non-ASCII text
 * are built through FromUnicode, itself under test here, so the byte-by-byte comparison with the
 * system near the end is what anchors them.
 */
#include "common/app_title.h"
#include "common/errors.h"
#include "common/int_convert.h"
#include "common/percent.h"
#include "common/text.h"
#include "common/text_line_reader.h"
#include "support/system_1251.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <limits>
#include <optional>

namespace {

// The boundary rows below are sized from this. If the reader's buffer changes and this does not,
// those rows still pass but no longer place their line ends on the boundary.
constexpr qsizetype kReadChunk = 64 * 1024; // the reader's buffer size

// Literals here are UTF-8, so a Cyrillic letter takes two bytes in the source; going through
// QString gives its single code page byte.
Bytes Cp(const char* unicodeText) {
    return FromUnicode(QString::fromUtf8(unicodeText));
}

} // namespace

class TestTextHelpers : public QObject {
    Q_OBJECT

  private slots:
    void convertsInteger_data();
    void convertsInteger();
    void conversionErrorQuotesText();
    void readsLines_data();
    void readsLines();
    void unreadablePathNamed_data();
    void unreadablePathNamed();
    void uploadPercent_data();
    void uploadPercent();
    void applicationTitle_data();
    void applicationTitle();
    void errorReportText_data();
    void errorReportText();
    void trim_data();
    void trim();
    void upperCase_data();
    void upperCase();
    void everyByteAsTheSystemConverts();
    void everyCharacterAsTheSystemConverts();
    void textsOutsideTheCodePage_data();
    void textsOutsideTheCodePage();
};

void TestTextHelpers::convertsInteger_data() {
    QTest::addColumn<Bytes>("text");
    // An empty optional keeps a refused text apart from a valid 0.
    QTest::addColumn<std::optional<qint64>>("value"); // empty: not a number

    const std::optional<qint64> invalid;
    QTest::newRow("decimal") << Bytes("23") << std::optional<qint64>(23);
    QTest::newRow("leading spaces") << Bytes("  23") << std::optional<qint64>(23);
    QTest::newRow("plus") << Bytes("+5") << std::optional<qint64>(5);
    QTest::newRow("minus") << Bytes("-5") << std::optional<qint64>(-5);
    QTest::newRow("dollar hex") << Bytes("$1F") << std::optional<qint64>(31);
    QTest::newRow("0x hex") << Bytes("0x1f") << std::optional<qint64>(31);
    QTest::newRow("x hex") << Bytes("x1F") << std::optional<qint64>(31);
    QTest::newRow("X hex") << Bytes("X1F") << std::optional<qint64>(31);
    QTest::newRow("negative hex") << Bytes("-$10") << std::optional<qint64>(-16);
    QTest::newRow("zero") << Bytes("0") << std::optional<qint64>(0);
    // One more than the 32-bit maximum: StrToInt must throw while StrToInt64 returns the value.
    QTest::newRow("above 32 bits") << Bytes("2147483648") << std::optional<qint64>(2147483648);
    QTest::newRow("32-bit minimum") << Bytes("-2147483648") << std::optional<qint64>(-2147483648);
    QTest::newRow("64-bit maximum") << Bytes("9223372036854775807")
                                    << std::optional<qint64>(std::numeric_limits<qint64>::max());
    // The magnitude 9223372036854775808 does not fit in a positive qint64, so a conversion that
    // builds the positive number first and negates it afterwards would fail here.
    QTest::newRow("64-bit minimum") << Bytes("-9223372036854775808")
                                    << std::optional<qint64>(std::numeric_limits<qint64>::min());

    QTest::newRow("empty") << Bytes("") << invalid;
    QTest::newRow("space only") << Bytes(" ") << invalid;
    QTest::newRow("trailing space") << Bytes("23 ") << invalid;
    QTest::newRow("hex digit in decimal") << Bytes("1a") << invalid;
    QTest::newRow("two signs") << Bytes("--5") << invalid;
    QTest::newRow("tab before digits") << Bytes("\t5") << invalid;
    QTest::newRow("prefix alone") << Bytes("0x") << invalid;
    QTest::newRow("above 64 bits") << Bytes("9223372036854775808") << invalid;
    QTest::newRow("below 64 bits") << Bytes("-9223372036854775809") << invalid;
    // This is 2^64 - 1, above the signed maximum of 2^63 - 1; it must be refused and not wrap
    // round to -1.
    QTest::newRow("hex above 64 bits") << Bytes("$FFFFFFFFFFFFFFFF") << invalid;
}

void TestTextHelpers::convertsInteger() {
    QFETCH(Bytes, text);
    QFETCH(std::optional<qint64>, value);

    // One column of values serves both conversions: a number outside the 32-bit range counts as an
    // error for StrToInt only. The test of value comes first, so an empty optional is not
    // dereferenced.
    const bool fits32 = value && *value >= std::numeric_limits<int32_t>::min() &&
                        *value <= std::numeric_limits<int32_t>::max();
    if (fits32)
        QCOMPARE(StrToInt(text), *value);
    else
        QVERIFY_THROWS_EXCEPTION(ConversionError, StrToInt(text));
    if (value)
        QCOMPARE(StrToInt64(text), *value);
    else
        QVERIFY_THROWS_EXCEPTION(ConversionError, StrToInt64(text));
}

void TestTextHelpers::conversionErrorQuotesText() {
    const QString expected = "'abc' is not a valid integer value";
    try {
        StrToInt("abc");
        // Reached only when the call returned normally; QFAIL records the failure and leaves the
        // slot.
        QFAIL("StrToInt: no ConversionError");
    } catch (const ConversionError& error) {
        QCOMPARE(error.text(), expected);
    }
    // The 64-bit conversion must give the same wording, not one that names its own type.
    try {
        StrToInt64("abc");
        QFAIL("StrToInt64: no ConversionError");
    } catch (const ConversionError& error) {
        QCOMPARE(error.text(), expected);
    }
}

void TestTextHelpers::readsLines_data() {
    QTest::addColumn<Bytes>("content");
    QTest::addColumn<QList<Bytes>>("lines");

    QTest::newRow("CR LF") << Bytes("a\r\nb\r\n") << QList<Bytes>{"a", "b"};
    QTest::newRow("LF") << Bytes("a\nb\n") << QList<Bytes>{"a", "b"};
    QTest::newRow("no final LF") << Bytes("a\r\nb") << QList<Bytes>{"a", "b"};
    QTest::newRow("CR alone dropped") << Bytes("a\rb\n") << QList<Bytes>{"ab"};
    // A final LF ends its line and opens no further one: the first LF ends "a", the second ends an
    // empty line, and nothing follows.
    QTest::newRow("empty last line") << Bytes("a\n\n") << QList<Bytes>{"a", ""};
    // The literal is split because a hex escape takes in as many hex digits as follow: written
    // together, the b would become part of the escape.
    QTest::newRow("ctrl-z at line start") << Bytes("a\n\x1A"
                                                   "b\n")
                                          << QList<Bytes>{"a"};
    // The text before the 0x1A still counts as a line; the rest of that line and the whole next
    // one are dropped.
    QTest::newRow("ctrl-z inside line") << Bytes("ab\x1A"
                                                 "c\nd\n")
                                        << QList<Bytes>{"ab"};
    // No bytes give no lines, whereas a line end alone, as in the next row, gives one empty line.
    QTest::newRow("empty file") << Bytes() << QList<Bytes>{};
    QTest::newRow("one empty line") << Bytes("\r\n") << QList<Bytes>{""};

    const Bytes line1000(1000, 'x');
    QTest::newRow("1000 bytes") << line1000 + "\n" << QList<Bytes>{line1000};

    // 65536 + 4464 = 70000 bytes, so the line has to be joined from two buffers.
    const Bytes longLine(kReadChunk + 4464, 'y');
    QTest::newRow("longer than buffer") << longLine + "\nnext\n" << QList<Bytes>{longLine, "next"};

    // 65535 bytes leave one place in the first buffer. With CR LF after them, the CR takes that
    // place and the LF opens the second buffer.
    const Bytes fillsBuffer(kReadChunk - 1, 'z');
    QTest::newRow("CR LF across buffers") << fillsBuffer + "\r\nw\n"
                                          << QList<Bytes>{fillsBuffer, "w"};
    // The added z fills the buffer to exactly 65536 bytes, so the line is complete but its end is
    // not yet known.
    QTest::newRow("LF starts second buffer") << fillsBuffer + "z\nw\n"
                                             << QList<Bytes>{fillsBuffer + "z", "w"};
    // The file ends exactly with the buffer: the reader must report the end and not hand out an
    // extra empty line.
    QTest::newRow("LF ends first buffer") << fillsBuffer + "\n" << QList<Bytes>{fillsBuffer};
    // The end mark is the first byte of the second buffer, so AtEnd can be right only if it takes
    // the next buffer into account.
    QTest::newRow("ctrl-z starts second buffer") << fillsBuffer + "\n\x1A"
                                                                  "w\n"
                                                 << QList<Bytes>{fillsBuffer};
}

void TestTextHelpers::readsLines() {
    QFETCH(Bytes, content);
    QFETCH(QList<Bytes>, lines);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("cut.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
    // QFile buffers its writes; closing puts the bytes on disk before the reader opens the path.
    file.close();

    TextLineReader reader(path);
    QList<Bytes> read;
    // The end is asked for before each read, so an AtEnd that is wrong shows as a missing or an
    // extra line in the comparison.
    while (!reader.AtEnd())
        read.append(reader.ReadTextLine());
    QCOMPARE(read, lines);
}

void TestTextHelpers::unreadablePathNamed_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isFolder");

    QTest::newRow("missing file") << "missing.txt" << false;
    QTest::newRow("folder") << "folder" << true;
}

void TestTextHelpers::unreadablePathNamed() {
    QFETCH(QString, name);
    QFETCH(bool, isFolder);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    if (isFolder)
        QVERIFY(QDir().mkdir(path));
    try {
        ReadTextLines(path);
        QFAIL("no CommandError");
    } catch (const CommandError& error) {
        // Only the path is required, as the rest of the message may vary; the full text is printed
        // if the path is absent.
        QVERIFY2(error.text().contains(path), qPrintable(error.text()));
    }
}

void TestTextHelpers::uploadPercent_data() {
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("percent");

    const qint64 max = std::numeric_limits<qint64>::max();
    // 7 of 200 is 3.5 and goes to 4, while 5 of 200 in the next row is 2.5 and goes to 2: ties go
    // to the even number, not always up.
    QTest::newRow("half up to even") << qint64(7) << qint64(200) << qint64(4);
    QTest::newRow("half down to even") << qint64(5) << qint64(200) << qint64(2);
    QTest::newRow("below half") << qint64(1) << qint64(300) << qint64(0);
    QTest::newRow("above half") << qint64(2) << qint64(300) << qint64(1);
    QTest::newRow("nothing sent") << qint64(0) << qint64(100) << qint64(0);
    QTest::newRow("complete") << qint64(100) << qint64(100) << qint64(100);
    // The result is not capped at 100.
    QTest::newRow("beyond size") << qint64(110) << qint64(100) << qint64(110);
    // A size of zero or less counts as complete, so there is no division by it.
    QTest::newRow("empty file") << qint64(0) << qint64(0) << qint64(100);
    QTest::newRow("negative size") << qint64(5) << qint64(-1) << qint64(100);
    // Here count * 100 would overflow 64 bits, so the helper cannot simply multiply in qint64.
    QTest::newRow("huge complete") << max << max << qint64(100);
    QTest::newRow("huge half") << max / 2 << max << qint64(50);
    QTest::newRow("huge count") << max << qint64(100) << max;
}

void TestTextHelpers::uploadPercent() {
    QFETCH(qint64, count);
    QFETCH(qint64, size);
    QFETCH(qint64, percent);
    QCOMPARE(UploadPercent(count, size), percent);
}

void TestTextHelpers::applicationTitle_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");

    QTest::newRow("lower case") << "/x/katrel"
                                << "Katrel";
    QTest::newRow("capitals and extension") << "/x/KATREL.EXE"
                                            << "Katrel";
    // Only ".exe" goes; the earlier dot stays, and just the first letter of the whole name becomes
    // a capital.
    QTest::newRow("last extension only") << "/x/my.katrel.exe"
                                         << "My.katrel";
}

void TestTextHelpers::applicationTitle() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitleFor(path), title);
}

void TestTextHelpers::errorReportText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("report");

    QTest::newRow("stop added") << "abc"
                                << "abc.";
    QTest::newRow("stop kept") << "abc."
                               << "abc.";
    // The rows expect a stop only after a last character that sorts above '.' (0x2E). '!' is 0x21
    // and the space 0x20, so both texts stay as they are, while "abc" ends in 0x63 and gets one.
    QTest::newRow("exclamation below stop") << "abc!"
                                            << "abc!";
    QTest::newRow("space below stop") << "abc "
                                      << "abc ";
    QTest::newRow("cyrillic above stop") << "Ошибка"
                                         << "Ошибка.";
    QTest::newRow("empty") << ""
                           << "";
}

void TestTextHelpers::errorReportText() {
    QFETCH(QString, text);
    QFETCH(QString, report);
    QCOMPARE(ErrorReportText(text), report);
}

void TestTextHelpers::trim_data() {
    QTest::addColumn<Bytes>("text");
    QTest::addColumn<Bytes>("trimmed");

    QTest::newRow("control bytes") << Bytes("\x01\t a b \t\x01") << Bytes("a b");
    QTest::newRow("blank only") << Bytes(" \r\n ") << Bytes();
    QTest::newRow("empty") << Bytes() << Bytes();
    // Byte 33 is the first one above the space, so it marks where trimming has to stop.
    QTest::newRow("33 kept") << Bytes(" ! ") << Bytes("!");
    // The no-break space is byte 0xA0 and я is 0xFF. Both are negative as signed char, so a signed
    // comparison with the space would wrongly trim them.
    QTest::newRow("high bytes kept") << Cp("\u00A0я\u00A0") << Cp("\u00A0я\u00A0");
}

void TestTextHelpers::trim() {
    QFETCH(Bytes, text);
    QFETCH(Bytes, trimmed);
    QCOMPARE(Trim(text), trimmed);
}

void TestTextHelpers::upperCase_data() {
    QTest::addColumn<Bytes>("text");
    QTest::addColumn<Bytes>("upper");

    QTest::newRow("latin") << Bytes("az") << Bytes("AZ");
    // ё lies outside the run from а to я: it is 0xB8 and its capital 0xA8, 16 apart where the
    // other letters are 32 apart.
    QTest::newRow("cyrillic") << Cp("аяё") << Cp("АЯЁ");
    QTest::newRow("capitals unchanged") << Cp("AZАЯЁ") << Cp("AZАЯЁ");
    // The backquote and the brace are the neighbours of a and z, and № follows ё, so a range one
    // too wide shows here. The micro sign has a Unicode capital, but the code page has no byte for
    // it.
    QTest::newRow("no capital") << Cp("µ09`{№") << Cp("µ09`{№");
}

void TestTextHelpers::upperCase() {
    QFETCH(Bytes, text);
    QFETCH(Bytes, upper);
    QCOMPARE(UpperCase1251(text), upper);
}

// Each of the 256 bytes reads as the character the system's converter gives
// it and writes back to the same byte. 0x98 is the one byte the code page
// leaves without a character (the C library refuses it): it stands for
// U+0098, as long as every byte of a card name must come back.
void TestTextHelpers::everyByteAsTheSystemConverts() {
    for (int value = 0; value < 256; ++value) {
        // Built with a length, so that byte 0 makes a text of one byte and not an empty one.
        const Bytes byte(1, static_cast<char>(value));
        const std::optional<QString> system = SystemDecode1251(static_cast<unsigned char>(value));
        if (!system)
            QCOMPARE(value, 0x98);
        const QString expected = system.value_or(QString(QChar(0x98)));
        QCOMPARE(ToUnicode(byte), expected);
        QCOMPARE(FromUnicode(expected), byte);
        QVERIFY(FitsCodePage(expected));
    }
}

// Each character of the Basic Multilingual Plane: a byte exactly when the
// system's converter has one for it, and then the same byte.
void TestTextHelpers::everyCharacterAsTheSystemConverts() {
    int held = 0;
    // The counter is an int because a char16_t could not reach 0x10000 and the loop would not end.
    for (int code = 1; code < 0x10000; ++code) {
        if (code == 0x98)
            continue; // see above: ours, not the C library's
        const QString character(QChar(static_cast<char16_t>(code)));
        const std::optional<Bytes> expected = SystemEncode1251(character);
        if (expected != std::nullopt && expected->size() != 1)
            continue; // not one character of the code page
        if (expected) {
            ++held;
            QCOMPARE(FromUnicode(character), *expected);
        } else {
            QVERIFY2(!FitsCodePage(character), qPrintable(QString::number(code, 16)));
            QCOMPARE(FromUnicode(character), Bytes("?"));
            QCOMPARE(FromUnicodeDropping(character), Bytes());
        }
    }
    // 256 bytes less these two leaves 254. Without the count, a system converter that refused too
    // much could let the loop pass having compared few bytes.
    QCOMPARE(held, 255 - 1); // every byte but 0 and 0x98
}

void TestTextHelpers::textsOutsideTheCodePage_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Bytes>("replaced");
    QTest::addColumn<Bytes>("dropped");

    QTest::newRow("fits") << QString::fromUtf8("Ёж €") << Cp("Ёж €") << Cp("Ёж €");
    QTest::newRow("chinese") << QString::fromUtf8("a中b") << Bytes("a?b") << Bytes("ab");
    // The pair is two QChar units but must give one '?', not two.
    QTest::newRow("surrogate pair is one character")
        << QString::fromUtf8("a\U0001F600b") << Bytes("a?b") << Bytes("ab");
    // Put together by hand, since decoding valid UTF-8 cannot yield half a pair.
    QTest::newRow("lone surrogate")
        << (QString("x") + QChar(0xD800) + "y") << Bytes("x?y") << Bytes("xy");
    QTest::newRow("empty") << QString() << Bytes() << Bytes();
}

void TestTextHelpers::textsOutsideTheCodePage() {
    QFETCH(QString, text);
    QFETCH(Bytes, replaced);
    QFETCH(Bytes, dropped);
    QCOMPARE(FromUnicode(text), replaced);
    QCOMPARE(FromUnicodeDropping(text), dropped);
    // Replacing leaves a '?' where dropping leaves nothing, so the two results are equal exactly
    // when no character was outside the code page: "a?b" and "ab" differ, and the empty text fits.
    QCOMPARE(FitsCodePage(text), replaced == dropped);
}

// No application object is created, so a test added here cannot rely on one. The moc include after
// it is needed because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_APPLESS_MAIN(TestTextHelpers)
#include "test_text_helpers.moc"
