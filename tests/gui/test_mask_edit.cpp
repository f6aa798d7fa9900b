/*
 * Checks MaskEdit in two ways: text set by SetText(), and keys sent to a shown widget with a given
 * caret or selection. Each row builds a new widget, so rows share no state, and the result is read
 * back with Text(). The expected values describe a fixed row of positions where input overwrites,
 * deleting leaves a blank, and nothing shifts left or right.
 */
#include "app/mask_edit_ui.h"

#include <QTest>
#include <QTestEventList>

#include <memory>

namespace {

// Four groups of three digits and three fixed dots make 15 positions. A blank is shown as an
// underscore but read back as a space, and the dots are part of what is read.
const QString AddressMask = QStringLiteral("999\\.999\\.999\\.999;1;_");
// Five positions, with a blank shown as a space. Reading drops trailing blanks but keeps leading
// and inner ones.
const QString PortMask = QStringLiteral("99999;0; ");

// Only records the key clicks; nothing is sent until simulate() is called, so a sequence can be
// stored in a data row.
QTestEventList Keys(const QString& typed) {
    QTestEventList events;
    events.addKeyClicks(typed);
    return events;
}

QTestEventList Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int times = 1) {
    QTestEventList events;
    for (int i = 0; i < times; ++i)
        events.addKeyClick(key, modifiers);
    return events;
}

} // namespace

class TestMaskEdit : public QObject {
    Q_OBJECT

  private slots:
    void setsAndReadsText_data();
    void setsAndReadsText();
    void edits_data();
    void edits();
};

void TestMaskEdit::setsAndReadsText_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("read");

    QTest::newRow("address padded") << AddressMask << "192.168.000.106"
                                    << "192.168.000.106"
                                    << "192.168.000.106";
    // A dot in the input ends its group: "1." leaves two blanks and "22." one. The fourth 4 finds
    // no position left and is dropped.
    QTest::newRow("address groups short and long") << AddressMask << "1.22.333.4444"
                                                   << "1__.22_.333.444"
                                                   << "1  .22 .333.444";
    // The second 2 is dropped rather than carried into the next group, unlike typed digits, which
    // pass the dot.
    QTest::newRow("address long first group") << AddressMask << "1922.168.0.106"
                                              << "192.168.0__.106"
                                              << "192.168.0  .106";
    QTest::newRow("address missing dots") << AddressMask << "10.5"
                                          << "10_.5__.___.___"
                                          << "10 .5  .   .   ";
    // Three dots lead to the last group, where the letters fit no position and leave it blank.
    QTest::newRow("address letters stay blank") << AddressMask << "...localhost"
                                                << "___.___.___.___"
                                                << "   .   .   .   ";
    QTest::newRow("address empty") << AddressMask << ""
                                   << "___.___.___.___"
                                   << "   .   .   .   ";
    QTest::newRow("port") << PortMask << "23"
                          << "23   "
                          << "23";
    QTest::newRow("port leading zeros") << PortMask << "00023"
                                        << "00023"
                                        << "00023";
    // SetText() lets a space take up a position, so the 80 starts at the second one; a typed space
    // does not do this.
    QTest::newRow("port leading blank") << PortMask << " 80"
                                        << " 80  "
                                        << " 80";
    QTest::newRow("port inner blank") << PortMask << "8 0"
                                      << "8 0  "
                                      << "8 0";
    QTest::newRow("port too long") << PortMask << "123456"
                                   << "12345"
                                   << "12345";
    QTest::newRow("port empty") << PortMask << ""
                                << "     "
                                << "";
    // Blanks alone read the same as an empty field.
    QTest::newRow("port blanks only") << PortMask << "  "
                                      << "     "
                                      << "";
}

void TestMaskEdit::setsAndReadsText() {
    QFETCH(QString, mask);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(QString, read);

    // No parent and never shown: setting and reading the text need no window.
    MaskEdit edit(mask, nullptr);
    edit.SetText(text);
    QCOMPARE(edit.displayText(), shown);
    QCOMPARE(edit.Text(), read);
}

void TestMaskEdit::edits_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selectionStart");
    QTest::addColumn<int>("selectionLength"); // 0: only the caret at selectionStart
    QTest::addColumn<QTestEventList>("events");
    QTest::addColumn<QString>("read");

    // The dot typed after the single 0 moves to the last group and leaves two blanks behind.
    QTest::newRow("type whole address")
        << AddressMask << "" << 0 << 0 << Keys("192.168.0.106") << "192.168.0  .106";
    // The 4 lands at position 4, behind the dot at position 3, without a dot being typed.
    QTest::newRow("digits pass the dots")
        << AddressMask << "" << 0 << 0 << Keys("1234567") << "123.456.7  .   ";
    // The 5 overwrites the 1 of 168, the dot jumps to the third group leaving 68 alone, and the 7
    // overwrites the first 0 there.
    QTest::newRow("dot keeps rest of group")
        << AddressMask << "192.168.000.106" << 4 << 0 << Keys("5.7") << "192.568.700.106";
    // With the caret on the dot itself, the key moves just past it and does not skip the second
    // group.
    QTest::newRow("dot on a dot") << AddressMask << "192.168.000.106" << 3 << 0 << Keys(".9")
                                  << "192.968.000.106";
    // There is no further group, so the caret stays at 12 and the 9 overwrites the 1.
    QTest::newRow("dot in last group")
        << AddressMask << "192.168.000.106" << 12 << 0 << Keys(".9") << "192.168.000.906";
    // The letter, the space and the minus neither change the text nor move the caret, so the 2
    // follows the 1 directly.
    QTest::newRow("other characters swallowed")
        << AddressMask << "" << 0 << 0 << Keys("1a -2") << "12 .   .   .   ";
    // Position 15 lies behind the last digit, so there is nothing to overwrite.
    QTest::newRow("typing at the end")
        << AddressMask << "192.168.000.106" << 15 << 0 << Keys("7") << "192.168.000.106";
    // The whole selection is blanked first, then the digit goes into its first position.
    QTest::newRow("digit over selected group")
        << AddressMask << "192.168.000.106" << 4 << 3 << Keys("5") << "192.5  .000.106";
    QTest::newRow("backspace blanks") << AddressMask << "192.168.000.106" << 2 << 0
                                      << Key(Qt::Key_Backspace) << "1 2.168.000.106";
    // The first press blanks the 1 at position 4; the second steps over the dot at 3 and blanks
    // the 2 at position 2.
    QTest::newRow("backspace twice over dot")
        << AddressMask << "192.168.000.106" << 5 << 0 << Key(Qt::Key_Backspace, Qt::NoModifier, 2)
        << "19 . 68.000.106";
    QTest::newRow("backspace at start") << AddressMask << "192.168.000.106" << 0 << 0
                                        << Key(Qt::Key_Backspace) << "192.168.000.106";
    QTest::newRow("delete blanks")
        << AddressMask << "192.168.000.106" << 1 << 0 << Key(Qt::Key_Delete) << "1 2.168.000.106";
    // The dot cannot be deleted, so the digit after it, at position 4, is blanked.
    QTest::newRow("delete on a dot")
        << AddressMask << "192.168.000.106" << 3 << 0 << Key(Qt::Key_Delete) << "192. 68.000.106";
    // The selection covers positions 5 to 9. Its digits are blanked, but the dot at 7 stays.
    QTest::newRow("delete selection across dot")
        << AddressMask << "192.168.000.106" << 5 << 5 << Key(Qt::Key_Delete) << "192.1  .  0.106";
    QTest::newRow("cut blanks selection")
        << AddressMask << "192.168.000.106" << 4 << 3 << Key(Qt::Key_X, Qt::ControlModifier)
        << "192.   .000.106";
    QTest::newRow("word deletion refused")
        << AddressMask << "192.168.000.106" << 7 << 0 << Key(Qt::Key_Backspace, Qt::ControlModifier)
        << "192.168.000.106";
    QTest::newRow("port typed") << PortMask << "" << 0 << 0 << Keys("80") << "80";
    QTest::newRow("port space swallowed") << PortMask << "" << 0 << 0 << Keys(" 8") << "8";
    // The blank left at position 1 is an inner one, so it is kept when read.
    QTest::newRow("port inner delete")
        << PortMask << "8080" << 1 << 0 << Key(Qt::Key_Delete) << "8 80";
    // Here the blank is trailing, so it drops out of the text read.
    QTest::newRow("port last digit erased")
        << PortMask << "23" << 2 << 0 << Key(Qt::Key_Backspace) << "2";
}

void TestMaskEdit::edits() {
    QFETCH(QString, mask);
    QFETCH(QString, text);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionLength);
    QFETCH(QTestEventList, events);
    QFETCH(QString, read);

    MaskEdit edit(mask, nullptr);
    // The widget is shown first and gets its text and caret afterwards, so that nothing done to
    // caret or selection on showing can alter the row's starting point.
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    edit.SetText(text);
    // Taken before the keys are sent, for the comparison at the end.
    const int length = int(edit.displayText().size());
    if (selectionLength > 0)
        edit.setSelection(selectionStart, selectionLength);
    else
        edit.setCursorPosition(selectionStart);
    events.simulate(&edit);
    QCOMPARE(edit.Text(), read);
    QCOMPARE(edit.displayText().size(), length); // the row of positions never changes
}

QTEST_MAIN(TestMaskEdit)
#include "test_mask_edit.moc"
