// Texts from the controller and the file system on a terminal, escaped: every
// kind of character that acts instead of showing, and the ones that stay as
// they are (the window's placeholders: tests/gui/test_window_texts.cpp); a
// card name as shown read back to its bytes.
#include "common/escaped_text.h"

#include <QTest>

namespace {

// Takes a full code point, since a single QChar cannot hold one beyond 0xFFFF; such a character
// becomes a surrogate pair in the string.
QString Character(char32_t character) {
    return QString::fromUcs4(&character, 1);
}

} // namespace

class TestEscapedText : public QObject {
    Q_OBJECT

  private slots:
    void escapedForTerminals_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain") << "cut 1.txt"
                               << "cut 1.txt";
        QTest::newRow("Cyrillic") << QString::fromUtf8("Раскрой №5")
                                  << QString::fromUtf8("Раскрой №5");
        QTest::newRow("a character beyond the BMP") << Character(0x1F600) << Character(0x1F600);
        // Backslashes are not doubled, so the escaped text is meant for reading, not for
        // converting back.
        QTest::newRow("a Windows path's backslashes stay") << "C:\\cuts\\a.txt"
                                                           << "C:\\cuts\\a.txt";
        QTest::newRow("CR, LF, tab") << "a\r\nb\tc"
                                     << "a\\r\\nb\\tc";
        // The first sequence sets a terminal's title, the second clears its screen. Only the
        // control characters are replaced; the printable rest stays, which is enough to stop the
        // sequences from acting.
        QTest::newRow("retitle and clear") << "\x1b]0;owned\x07\x1b[2J"
                                           << "\\x1b]0;owned\\x07\\x1b[2J";
        // Built from a QChar because a literal would end at the zero and give an empty string.
        QTest::newRow("NUL") << QString(QChar(0)) << "\\x00";
        QTest::newRow("DEL") << "\x7f"
                             << "\\x7f";
        QTest::newRow("C1 CSI") << Character(0x9B) << "\\x9b";
        // The override turns the text after it right to left, so unescaped this name would look
        // like abcexe.txt.
        QTest::newRow("direction override") << "abc" + Character(0x202E) + "txt.exe"
                                            << "abc\\u202etxt.exe";
        QTest::newRow("zero-width space") << Character(0x200B) << "\\u200b";
        QTest::newRow("soft hyphen") << Character(0xAD) << "\\xad";
        QTest::newRow("line separator") << Character(0x2028) << "\\u2028";
        // The escape widens with the code: two hex digits below 0x100, four up to 0xFFFF, eight
        // beyond.
        QTest::newRow("tag character") << Character(0xE0041) << "\\U000e0041";
        // Half of a surrogate pair is no character by itself, so it is escaped by its own code
        // unit.
        QTest::newRow("stray surrogate") << QString(QChar(0xD800)) << "\\ud800";
    }
    void escapedForTerminals() {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(EscapedText(text), escaped);
    }

    // The controller's bytes are Windows-1251: 0x98 is its one C1 character.
    void controllerBytesConvertedFirst() {
        // After conversion 0xC0 is a Cyrillic letter and stays, while 0x98 becomes U+0098 and is
        // escaped.
        QCOMPARE(EscapedText(Bytes("N\x1b[2J\x98\xC0\r\n")),
                 QString::fromUtf8("N\\x1b[2J\\x98А\\r\\n"));
    }

    // A card name's escapes are unambiguous: a backslash of its own is doubled,
    // so that it cannot be read as the start of an escape.
    void cardNamesReadBack_data() {
        QTest::addColumn<Bytes>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << Bytes("CUT1") << "CUT1";
        QTest::newRow("Cyrillic") << Bytes("\xCF\xD0\xCE\xC1\xC0") << QString::fromUtf8("ПРОБА");
        QTest::newRow("tab") << Bytes("TAB\tX") << "TAB\\tX";
        QTest::newRow("NUL bytes") << Bytes("A\0\0B", 4) << "A\\x00\\x00B";
        QTest::newRow("backslash") << Bytes("C\\D") << "C\\\\D";
        QTest::newRow("backslash and what an escape looks like") << Bytes("A\\x41") << "A\\\\x41";
        QTest::newRow("backslash before a tab") << Bytes("\\\t") << "\\\\\\t";
        QTest::newRow("0x98, soft hyphen, DEL") << Bytes("\x98\xAD\x7F") << "\\x98\\xad\\x7f";
    }
    void cardNamesReadBack() {
        QFETCH(Bytes, name);
        QFETCH(QString, shown);
        QCOMPARE(EscapedText(name), shown);
        QCOMPARE(FromUnicode(UnescapedText(shown)), name);
    }

    // Whatever bytes a card name holds, the text shown reads back to them.
    void everyByteReadsBack() {
        for (int byte = 0; byte < 256; ++byte) {
            const Bytes name = Bytes("a") + char(byte) + "\\" + char(byte);
            QCOMPARE(FromUnicode(UnescapedText(EscapedText(name))), name);
        }
    }

    // As the operator types a name: escapes in either case of hex digit, and
    // a backslash that starts none stands for itself.
    void typedEscapesRead_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::newRow("no backslash") << "CUT 1"
                                      << "CUT 1";
        QTest::newRow("\\r \\n \\t") << "a\\rb\\nc\\td"
                                     << "a\rb\nc\td";
        QTest::newRow("\\xNN, either case") << "\\x41\\x1B\\x1b"
                                            << "A\x1b\x1b";
        QTest::newRow("\\uNNNN") << "\\u0410\\u202E" << QString::fromUtf8("А") + Character(0x202E);
        QTest::newRow("\\UNNNNNNNN") << "\\U0001f600" << Character(0x1F600);
        QTest::newRow("doubled backslash, then t") << "\\\\t"
                                                   << "\\t";
        QTest::newRow("lone backslash") << "A\\B"
                                        << "A\\B";
        QTest::newRow("backslash at the end") << "A\\"
                                              << "A\\";
        QTest::newRow("\\x with one digit") << "\\x4"
                                            << "\\x4";
        QTest::newRow("\\x with no hex digit") << "\\xg1"
                                               << "\\xg1";
        QTest::newRow("\\X is no escape") << "\\X41"
                                          << "\\X41";
        QTest::newRow("\\u with three digits") << "\\u041z"
                                               << "\\u041z";
        QTest::newRow("past the last character") << "\\U00110000"
                                                 << "\\U00110000";
    }
    void typedEscapesRead() {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QCOMPARE(UnescapedText(typed), text);
    }
};

QTEST_GUILESS_MAIN(TestEscapedText)
#include "test_escaped_text.moc"
