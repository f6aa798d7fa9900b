/*
 * Checks the dialog that edits the controller's address and port: its layout and keys, how it
 * fills its fields, and what saving does to the settings, the link and the card list. Most tests
 * start the main window against a ScriptedPeer on loopback, queue the operator's actions with
 * WhenOpen, and open the dialog through action "N7", which blocks until the dialog is closed. They
 * then compare the settings with the connections and bytes the peer has counted. The settings
 * start with a zero-padded address, so a save is visible even though the host stays the same.
 */
#include "app/mask_edit_ui.h"
#include "app/window_font.h"
#include "app/window_texts.h"
#include "support/form_fixture.h"
#include "support/scripted_peer.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <functional>

namespace {

const Bytes PaddedLoopback = "127.000.000.001";
// The exact bytes of one complete handshake. restartsCleanly compares them with everything
// received, so an extra, missing or reordered command fails.
const QByteArray Handshake = "{GN}{GM}{GB}{GD}{GV}{GR}{>}{GQ}";

// The loopback address as the dialog shows it, so that the dialog taking the
// address over is seen in HostAddr becoming "127.0.0.1".
SettingsValues Settings(uint16_t port) {
    SettingsValues values = LoopbackSettings(port);
    values.HostAddr = PaddedLoopback;
    return values;
}

// Runs `answer` once the dialog is open, while editAddress waits in its exec().
void WhenOpen(AddressDialog& dialog, std::function<void()> answer) {
    // Has to be called before the dialog opens: the timer fires inside the dialog's event loop.
    // `answer` is copied since it runs after this function has returned, while whatever it
    // captured by reference must still exist then.
    QTimer::singleShot(0, &dialog, [&dialog, answer] {
        QVERIFY(QTest::qWaitFor([&dialog] { return dialog.isVisible(); }, 5000));
        answer();
    });
}

// Names of finished files (shown without a percentage), a different set each round.
QStringList CardNames(int round) {
    QStringList names;
    // Gives round % 3 + 1 names, so the length of the list changes as well. Round 1 gives "R1_0"
    // and "R1_1", each filled with blanks to eight characters.
    for (int i = 0; i <= round % 3; ++i)
        names.append(QString("R%1_%2").arg(round).arg(i).leftJustified(8, ' '));
    return names;
}

QByteArray Listing(const QStringList& names) {
    // The first byte is the number of names plus one, then comes the byte C9 and the
    // eight-character name for each. Round 0 has one name, so its listing is 02, C9, "R0_0" and
    // four blanks: ten bytes.
    QByteArray listing(1, char(names.size() + 1));
    for (const QString& name : names)
        listing += '\xC9' + name.toLatin1();
    return listing;
}

QStringList CardList(const MainWindow& form) {
    QStringList lines;
    // The rows are read in order with their trailing blanks, so the result compares directly with
    // CardNames.
    for (int i = 0; i < Find<PopupListBox>(form, "ListBox2")->count(); ++i)
        lines.append(Find<PopupListBox>(form, "ListBox2")->item(i)->text());
    return lines;
}

} // namespace

class TestAddressDialog : public QObject {
    Q_OBJECT

  private slots:
    void layout() {
        AddressDialog dialog;
        QCOMPARE(dialog.windowTitle(), QString("Адрес рольганга"));
        // The designed place, moved left into Qt's offscreen screen of 800 x 600.
        const QRect screen = dialog.screen()->availableGeometry();
        // On a screen 800 wide with a frame 296 wide, the limit is 799 + 1 - 296 = 504, so the
        // dialog stands at 504 and not at 617. A wider frame moves it further left.
        QCOMPARE(dialog.pos(),
                 QPoint(std::min(617, screen.right() + 1 - dialog.frameGeometry().width()), 244));
        QCOMPARE(dialog.size(), QSize(296, 153));
        QCOMPARE(dialog.font(), WindowFont());
        QVERIFY(dialog.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(
            !(dialog.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                      Qt::WindowContextHelpButtonHint)));
        QVERIFY(dialog.minimumSize() != dialog.maximumSize()); // sizeable
        QCOMPARE(Find<QLabel>(dialog, "Label1")->text(), QString("IP адрес"));
        QCOMPARE(Find<QLabel>(dialog, "Label1")->geometry(), QRect(32, 16, 43, 13));
        QCOMPARE(Find<QLabel>(dialog, "Label2")->text(), QString("порт"));
        QCOMPARE(Find<QLabel>(dialog, "Label2")->geometry(), QRect(48, 40, 23, 13));
        QCOMPARE(Find<MaskEdit>(dialog, "MaskEdit1")->geometry(), QRect(88, 13, 97, 21));
        // Four groups of three digits and three dots.
        QCOMPARE(Find<MaskEdit>(dialog, "MaskEdit1")->maxLength(), 15);
        QCOMPARE(Find<MaskEdit>(dialog, "MaskEdit2")->geometry(), QRect(88, 40, 97, 21));
        // Five digits are enough for 65535 but also let 99999 in, so the length alone does not
        // keep a port in range; portRange covers that.
        QCOMPARE(Find<MaskEdit>(dialog, "MaskEdit2")->maxLength(), 5);
        QCOMPARE(Find<QPushButton>(dialog, "Button1")->text(), QString("Сохранить"));
        QCOMPARE(Find<QPushButton>(dialog, "Button1")->geometry(), QRect(112, 72, 75, 25));
    }

    // Tab goes field, field, button; Enter in a field does not save.
    void keys() {
        AddressDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        Find<MaskEdit>(dialog, "MaskEdit1")->setFocus();
        // Starts with the second field because the first already has the focus; the last entry
        // checks that Tab wraps round.
        QWidget* const order[] = {Find<MaskEdit>(dialog, "MaskEdit2"),
                                  Find<QPushButton>(dialog, "Button1"),
                                  Find<MaskEdit>(dialog, "MaskEdit1")};
        for (QWidget* next : order) {
            // The key goes to whichever widget has the focus now, so a wrong step fails at once
            // and is not carried along.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        QTest::keyClick(Find<MaskEdit>(dialog, "MaskEdit1"), Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        // A default button would be pressed by Enter from within a field.
        QVERIFY(!Find<QPushButton>(dialog, "Button1")->isDefault());
        QCOMPARE(dialog.result(), 0);
    }

    // The fields show the current address and port; leaving without
    // "Сохранить" changes nothing. Before leaving, the answer points the
    // program and the fields at the loopback peer again, so that whatever
    // happens only the peer is ever contacted.
    void fillsAndLeaves_data() {
        QTest::addColumn<Bytes>("hostAddr");
        QTest::addColumn<int>("hostPort");
        QTest::addColumn<QString>("shownAddress");
        QTest::addColumn<QString>("shownPort");
        QTest::addColumn<bool>("escape"); // else the close box

        QTest::newRow("short groups") << Bytes("192.168.0.106") << 23 << "192.168.000.106"
                                      << "23" << false;
        QTest::newRow("every group padded") << Bytes("10.0.1.5") << 8080 << "010.000.001.005"
                                            << "8080" << true;
        // Also the highest port there is, which has to be shown whole.
        QTest::newRow("padded already") << Bytes("127.000.000.001") << 65535 << "127.000.000.001"
                                        << "65535" << false;
    }

    void fillsAndLeaves() {
        QFETCH(Bytes, hostAddr);
        QFETCH(int, hostPort);
        QFETCH(QString, shownAddress);
        QFETCH(QString, shownPort);
        QFETCH(bool, escape);

        ScriptedPeer peer;
        peer.AnswerHandshake(80, Listing(CardNames(0)));
        FormFixture fixture(Settings(peer.Port()));
        MainWindow& form = fixture.Start();
        QVERIFY(fixture.WaitReady());
        AddressDialog& dialog = *fixture.form3;
        // Changed after the link is up, so the dialog has new values to show while the existing
        // connection stays with the peer.
        form.Settings().HostAddr = hostAddr;
        form.Settings().HostPort = hostPort;
        // Drops the handshake's bytes, so that anything received later was caused by the dialog.
        peer.ClearReceived();

        QString address, port;
        WhenOpen(dialog, [&] {
            // Read first, because the lines below overwrite the fields.
            address = Find<MaskEdit>(dialog, "MaskEdit1")->Text();
            port = Find<MaskEdit>(dialog, "MaskEdit2")->Text();
            form.Settings().HostAddr = PaddedLoopback;
            form.Settings().HostPort = peer.Port();
            Find<MaskEdit>(dialog, "MaskEdit1")->SetText(QString::fromLatin1(PaddedLoopback));
            Find<MaskEdit>(dialog, "MaskEdit2")->SetText("1"); // a closed loopback port
            if (escape)
                QTest::keyClick(Find<MaskEdit>(dialog, "MaskEdit1"), Qt::Key_Escape);
            else
                dialog.close();
        });
        Find<QAction>(form, "N7")->trigger();
        QCOMPARE(address, shownAddress);
        QCOMPARE(port, shownPort);
        QCOMPARE(form.Settings().HostAddr, PaddedLoopback);
        QCOMPARE(form.Settings().HostPort, int32_t(peer.Port()));
        // Gives an unwanted reconnect or command time to reach the peer before its absence is
        // checked.
        QTest::qWait(200);
        QCOMPARE(peer.Connections(), 1);
        QCOMPARE(peer.Received(), QByteArray());
        QCOMPARE(CardList(form), CardNames(0));
        QVERIFY(fixture.dialogs.errors.isEmpty());
    }

    void savesNormalisedAddress_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<Bytes>("hostAddr");

        QTest::newRow("padding zeros") << "127.000.000.001" << Bytes("127.0.0.1");
        // A group left blank counts as 0, and blanks before a digit are ignored: "   " becomes 0
        // and "  1" becomes 1.
        QTest::newRow("blanks read as zeros") << "127.   .   .  1" << Bytes("127.0.0.1");
    }

    void savesNormalisedAddress() {
        QFETCH(QString, field);
        QFETCH(Bytes, hostAddr);

        ScriptedPeer peer;
        peer.AnswerHandshake(80);
        FormFixture fixture(Settings(peer.Port()));
        MainWindow& form = fixture.Start();
        QVERIFY(fixture.WaitReady());
        AddressDialog& dialog = *fixture.form3;
        WhenOpen(dialog, [&] {
            Find<MaskEdit>(dialog, "MaskEdit1")->SetText(field);
            Find<QPushButton>(dialog, "Button1")->click();
        });
        Find<QAction>(form, "N7")->trigger();
        // The port field was not touched, so the port has to come back from its text unchanged.
        QCOMPARE(form.Settings().HostAddr, hostAddr);
        QCOMPARE(form.Settings().HostPort, int32_t(peer.Port()));
        // The first {GN} came from the start, so the second proves that saving began a new
        // handshake. Waiting for it first keeps the old connection from satisfying WaitReady.
        QVERIFY(peer.WaitFor("{GN}", 2));
        QVERIFY(fixture.WaitReady());
        QVERIFY(fixture.dialogs.errors.isEmpty());
    }

    // Every "Сохранить" reconnects, runs the whole handshake on the new
    // connection with no listing mixed into it, and refills the card list.
    void restartsCleanly() {
        constexpr int kRounds = 50;
        ScriptedPeer peer;
        peer.AnswerHandshake(80, Listing(CardNames(0)));
        FormFixture fixture(Settings(peer.Port()));
        MainWindow& form = fixture.Start();
        QVERIFY(fixture.WaitReady());
        AddressDialog& dialog = *fixture.form3;
        for (int round = 1; round <= kRounds; ++round) {
            const QStringList names = CardNames(round);
            // The previous round's rules go first, so that its listing cannot answer for this
            // round.
            peer.ClearRules();
            peer.AnswerHandshake(80, Listing(names));
            // Done before the dialog opens; clearing later could lose the first bytes of the new
            // handshake.
            peer.ClearReceived();
            WhenOpen(dialog, [&dialog] { Find<QPushButton>(dialog, "Button1")->click(); });
            Find<QAction>(form, "N7")->trigger();
            QVERIFY2(peer.WaitFor("{GQ}"), qPrintable(QString("round %1").arg(round)));
            // Both conditions are needed: the link can be ready before the list is refilled, and a
            // list from the round before has different names.
            QVERIFY(QTest::qWaitFor([&] { return form.Link().Ready() && CardList(form) == names; },
                                    5000));
            QCOMPARE(peer.Received(), Handshake);
            // One connection from the start and one for each save so far, so 51 after the last
            // round. A second attempt within a round would be counted too.
            QCOMPARE(peer.Connections(), round + 1);
        }
        QCOMPARE(form.Settings().HostAddr, Bytes("127.0.0.1"));
        QVERIFY(fixture.dialogs.errors.isEmpty());
    }

    // A port the settings file gave as no number is saved back as it stands until the operator
    // confirms a port in the dialog; a port field that does not convert confirms none.
    void confirmedPortReplacesUnreadOne_data() {
        QTest::addColumn<QString>("portField"); // PORT stands for the peer's
        QTest::addColumn<Bytes>("savedPortLine");

        QTest::newRow("port confirmed") << "PORT" << Bytes("r=PORT");
        // An empty field confirms no port, so the unreadable text goes back to the file unchanged.
        QTest::newRow("port field empty") << "" << Bytes("r=35725x");
    }

    void confirmedPortReplacesUnreadOne() {
        QFETCH(QString, portField);
        QFETCH(Bytes, savedPortLine);

        ScriptedPeer peer;
        SettingsValues values = Settings(peer.Port());
        // The state after reading a file whose port was no number: the default is in use, and the
        // original text is kept beside it for saving.
        values.HostPort = DefaultHostPort;
        values.UnreadHostPort = "35725x";
        FormFixture fixture(values);
        // Not shown: it would connect to the default port before the dialog.
        MainWindow& form = fixture.Create();
        AddressDialog& dialog = *fixture.form3;
        const Bytes port = Bytes::number(peer.Port());
        WhenOpen(dialog, [&] {
            // The peer's port is known only at run time, so it replaces the placeholder here and
            // again in the expected line. The empty row has nothing to replace.
            Find<MaskEdit>(dialog, "MaskEdit2")->SetText(portField.replace("PORT", port));
            Find<QPushButton>(dialog, "Button1")->click();
        });
        Find<QAction>(form, "N7")->trigger();

        QFile file(fixture.SettingsPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Lines end in CR LF, so splitting at LF leaves the CR on each, and text that ends in a
        // line break yields one empty last element: twelve lines give thirteen parts.
        const QList<Bytes> saved = file.readAll().split('\n'); // saved at once
        QCOMPARE(saved.size(), 13);
        QCOMPARE(saved[9], Bytes("i=127.0.0.1\r")); // the address is taken over either way
        QCOMPARE(saved[11], savedPortLine.replace("PORT", port) + "\r");
    }

    // The address is taken over before the port fails; the port, the link
    // and the card list stay as they were.
    void emptyPortReported() {
        ScriptedPeer peer;
        peer.AnswerHandshake(80, Listing(CardNames(1)));
        FormFixture fixture(Settings(peer.Port()));
        MainWindow& form = fixture.Start();
        QVERIFY(fixture.WaitReady());
        AddressDialog& dialog = *fixture.form3;
        // From here on the peer should receive nothing, neither a new handshake nor a request for
        // the listing.
        peer.ClearReceived();
        WhenOpen(dialog, [&dialog] {
            Find<MaskEdit>(dialog, "MaskEdit2")->SetText("");
            Find<QPushButton>(dialog, "Button1")->click();
        });
        Find<QAction>(form, "N7")->trigger();
        // The quotes enclose the field's text, which is empty here.
        QCOMPARE(fixture.dialogs.errors, QStringList{"'' is not a valid integer value."});
        // The padding is gone, which shows that the address was stored although the port then
        // failed.
        QCOMPARE(form.Settings().HostAddr, Bytes("127.0.0.1"));
        QCOMPARE(form.Settings().HostPort, int32_t(peer.Port()));
        QTest::qWait(200);
        QCOMPARE(peer.Connections(), 1);
        QCOMPARE(peer.Received(), QByteArray());
        QVERIFY(form.Link().Ready());
        QCOMPARE(CardList(form), CardNames(1));
    }

    // Only 1 to 65535 is taken over. Another number is refused before the dialog closes, saying
    // why, with the field as typed; the link stays on its port. A minus cannot be typed.
    void portRange_data() {
        QTest::addColumn<QString>("typed");
        // Zero can mark a refusal because it is itself outside the accepted range.
        QTest::addColumn<int>("port"); // 0: refused

        QTest::newRow("0") << "0" << 0;
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("65535") << "65535" << 65535;
        QTest::newRow("65536") << "65536" << 0;
        QTest::newRow("99999") << "99999" << 0;
        // The minus is dropped while typing, so the field holds "1" and port 1 is accepted.
        QTest::newRow("-1") << "-1" << 1;
    }

    void portRange() {
        QFETCH(QString, typed);
        QFETCH(int, port);

        ScriptedPeer peer;
        peer.AnswerHandshake(80);
        FormFixture fixture(Settings(peer.Port()));
        MainWindow& form = fixture.Start();
        QVERIFY(fixture.WaitReady());
        AddressDialog& dialog = *fixture.form3;
        QString shownAfterRefusal;
        bool openAfterRefusal = false;
        WhenOpen(dialog, [&] {
            MaskEdit* portEdit = Find<MaskEdit>(dialog, "MaskEdit2");
            portEdit->SetText("");
            portEdit->setCursorPosition(0);
            // Typed key by key and not set with SetText, so that the field's own filtering takes
            // part; the "-1" row depends on it.
            QTest::keyClicks(portEdit, typed);
            Find<QPushButton>(dialog, "Button1")->click();
            // The click is handled before it returns, so the dialog has by now either closed or
            // refused.
            openAfterRefusal = dialog.isVisible();
            shownAfterRefusal = portEdit->Text();
            // A refused dialog stays open, and without this trigger() would not return.
            if (openAfterRefusal)
                dialog.reject();
        });
        Find<QAction>(form, "N7")->trigger();

        if (port == 0) {
            QCOMPARE(fixture.dialogs.messages, QStringList{PortRangeText()});
            QVERIFY(openAfterRefusal);
            QCOMPARE(shownAfterRefusal, typed);
            // Unlike an empty port, which fails after the address is stored, a port out of range
            // is caught before either value changes, so the address keeps its padding.
            QCOMPARE(form.Settings().HostAddr, PaddedLoopback); // nothing taken over
            QCOMPARE(form.Settings().HostPort, int32_t(peer.Port()));
            QTest::qWait(200);
            QCOMPARE(peer.Connections(), 1);
        } else {
            // The peer is not consulted here, since the settings now point at port 1 or 65535 and
            // no longer at its own.
            QVERIFY(fixture.dialogs.messages.isEmpty());
            QVERIFY(!openAfterRefusal);
            QCOMPARE(form.Settings().HostAddr, Bytes("127.0.0.1"));
            QCOMPARE(form.Settings().HostPort, port);
        }
        QVERIFY(fixture.dialogs.errors.isEmpty());
    }
};

// The dialog and the main window are widgets, so the tests need the QApplication this macro
// creates.
QTEST_MAIN(TestAddressDialog)
#include "test_address_dialog.moc"
