// Texts from the controller and the file system on a terminal, escaped: every
// kind of character that acts instead of showing, and the ones that stay as
// they are (the window's placeholders: tests/gui/test_window_texts.cpp).
#include "common/escaped_text.h"

#include <QTest>

namespace {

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
        QTest::newRow("a Windows path's backslashes stay") << "C:\\cuts\\a.txt"
                                                           << "C:\\cuts\\a.txt";
        QTest::newRow("CR, LF, tab") << "a\r\nb\tc"
                                     << "a\\r\\nb\\tc";
        QTest::newRow("retitle and clear") << "\x1b]0;owned\x07\x1b[2J"
                                           << "\\x1b]0;owned\\x07\\x1b[2J";
        QTest::newRow("NUL") << QString(QChar(0)) << "\\x00";
        QTest::newRow("DEL") << "\x7f"
                             << "\\x7f";
        QTest::newRow("C1 CSI") << Character(0x9B) << "\\x9b";
        QTest::newRow("direction override") << "abc" + Character(0x202E) + "txt.exe"
                                            << "abc\\u202etxt.exe";
        QTest::newRow("zero-width space") << Character(0x200B) << "\\u200b";
        QTest::newRow("soft hyphen") << Character(0xAD) << "\\xad";
        QTest::newRow("line separator") << Character(0x2028) << "\\u2028";
        QTest::newRow("tag character") << Character(0xE0041) << "\\U000e0041";
        QTest::newRow("stray surrogate") << QString(QChar(0xD800)) << "\\ud800";
    }
    void escapedForTerminals() {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(EscapedText(text), escaped);
    }

    // The controller's bytes are Windows-1251: 0x98 is its one C1 character.
    void controllerBytesConvertedFirst() {
        QCOMPARE(EscapedText(Bytes("N\x1b[2J\x98\xC0\r\n")),
                 QString::fromUtf8("N\\x1b[2J\\x98А\\r\\n"));
    }
};

QTEST_GUILESS_MAIN(TestEscapedText)
#include "test_escaped_text.moc"
