// The card list commands against a loopback controller: refresh, deleting
// one card file, deleting all of them, and the acknowledgement pacing.
#include "app/error_report.h"
#include "support/card_listing.h"
#include "support/emulator_process.h"
#include "support/form_fixture.h"
#include "support/scripted_peer.h"

#include <QAction>
#include <QPushButton>

#include <thread>

using namespace std::chrono_literals;

namespace {

// Serves both as the scripted reply to a delete and as the pattern deleteAllPacesByFirmware looks
// for among the replies the peer sent.
const QByteArray Ack = "E_\r\n";
// The order matters: the tests take item(1) to be B and expect "{/B\}" for it, and delete all has
// to go A, B, C.
const QList<ListedCardFile> ThreeFiles = {{"A", 45}, {"B", 150}, {"C", 200}};

// Starts the program and waits until the card list shows `lines` lines.
bool StartWithCardList(FormFixture& fixture, int lines) {
    MainWindow& form = fixture.Start();
    // With `lines` equal to 0 an empty list passes the count check at once, so the wait for
    // readiness is what makes that case meaningful.
    return fixture.WaitReady() &&
           QTest::qWaitFor([&] { return Find<PopupListBox>(form, "ListBox2")->count() == lines; });
}

QStringList LineTexts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());
    return texts;
}

// Lets the reader decode the reply to the last command while the window
// handles no events, so the lines it hands over stay queued.
bool WaitDecodedWithoutEvents(MainWindow& form, int lines) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        // The entry count tells the awaited listing from the one before it only if their sizes
        // differ, so callers need a new listing of another length.
        if (form.Link().Ready() && form.Link().Listing().entries.size() == lines)
            return true;
        // A plain thread sleep, because QTest::qWait would run the event loop and deliver the very
        // lines that have to stay queued.
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// Offsets in `commands` right after each delete command.
QList<qsizetype> DeleteEnds(const QByteArray& commands) {
    // For "{/A\}{/B\}{/C\}{>}" each delete takes five bytes, so the result is 5, 10, 15; the
    // closing "{>}" adds nothing, and a stream without deletes gives an empty list. Each "{/" must
    // have its "\}" behind it for the offset to mean anything.
    QList<qsizetype> ends;
    for (qsizetype at = commands.indexOf("{/"); at >= 0; at = commands.indexOf("{/", at + 1))
        ends.append(commands.indexOf("\\}", at) + 2);
    return ends;
}

} // namespace

// Each test scripts its controller before the form starts, since the handshake needs its answers
// ready, and waits for the list to fill before acting. Tests that compare commands clear the
// received bytes just before the action, so the handshake is not counted. Slots ending in _data
// supply the rows for the slot of the same name.
class TestCardList : public QObject {
    Q_OBJECT
  private slots:
    void refreshEmptiesAtOnceAndRefillsLater() {
        ScriptedPeer peer;
        peer.AnswerHandshake(80, CardListing({{"OLD1", 45}, {"OLD2", 200}}));
        FormFixture fixture(peer.Port());
        QVERIFY(StartWithCardList(fixture, 2));
        MainWindow& form = *fixture.form;

        peer.ClearRules();
        // The 300 ms delay holds the new listing back, so the list can be seen empty between the
        // click and the refill.
        peer.OnCommandDelayed("{>}", CardListing({{"NEW1", 150}, {"NEW2", 170}, {"NEW3", -1}}),
                              300ms);
        Find<QPushButton>(form, "Button3")->click();
        // No events are handled between the click and this check, so the click handler itself has
        // to empty the list, not a later reply.
        QCOMPARE(Find<PopupListBox>(form, "ListBox2")->count(), 0);
        QVERIFY(
            QTest::qWaitFor([&] { return Find<PopupListBox>(form, "ListBox2")->count() == 3; }));
        const QStringList texts = LineTexts(Find<PopupListBox>(form, "ListBox2"));
        for (int i = 0; i < 3; ++i)
            QVERIFY2(texts[i].startsWith(QString("NEW%1").arg(i + 1)), qPrintable(texts[i]));
    }

    void linesQueuedBeforeARefreshNeverShow() {
        ScriptedPeer peer;
        peer.AnswerHandshake(80, CardListing({{"FIRST", 45}}));
        FormFixture fixture(peer.Port());
        QVERIFY(StartWithCardList(fixture, 1));
        MainWindow& form = *fixture.form;

        // The operator refreshes twice in quick succession: the first listing
        // is decoded before the window has shown any of its lines.
        peer.ClearRules();
        // Two entries against the handshake's one, which lets WaitDecodedWithoutEvents(form, 2)
        // recognise this listing and not mistake the earlier one for it.
        peer.OnCommand("{>}", CardListing({{"STALE1", 45}, {"STALE2", 45}}));
        // Asked of the link directly and not through Button3, so the window's own refresh happens
        // only once, at the click below, when the stale lines are already waiting.
        form.Controller().TestLink().RequestListing(); // outside a transfer
        QVERIFY(WaitDecodedWithoutEvents(form, 2));
        peer.ClearRules();
        peer.OnCommand("{>}", CardListing({{"FRESH", 45}}));
        // No event loop has run since the stale listing was decoded, so its two lines are still
        // undelivered when this click empties the list.
        Find<QPushButton>(form, "Button3")->click();

        QVERIFY(QTest::qWaitFor([&] { return Find<PopupListBox>(form, "ListBox2")->count() > 0; }));
        // The first line to appear ends the wait above; this pause gives any stale line time to
        // turn up too, which would make the count more than one.
        QTest::qWait(100);
        QCOMPARE(Find<PopupListBox>(form, "ListBox2")->count(), 1);
        QVERIFY(Find<PopupListBox>(form, "ListBox2")->item(0)->text().startsWith("FRESH"));
    }

    void deleteOneSendsTheTrimmedNameThenRefreshes_data() {
        QTest::addColumn<QList<ListedCardFile>>("files");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QByteArray>("expected");
        // Between them the rows cover a name shorter than the field, a selection other than the
        // first line, a name that fills all eight bytes, and one ending in control bytes.
        QTest::newRow("padded name with a percent line")
            << QList<ListedCardFile>{{"AB", 45}, {"CD", 200}} << 0 << QByteArray("{/AB\\}");
        QTest::newRow("second line")
            << QList<ListedCardFile>{{"AB", 45}, {"CD", 200}} << 1 << QByteArray("{/CD\\}");
        QTest::newRow("all eight bytes")
            << QList<ListedCardFile>{{"ABCDEFGH", 150}} << 0 << QByteArray("{/ABCDEFGH\\}");
        // "A B" followed by the bytes 1 and 31 has to go out as "{/A B\}": the tail is cut, while
        // the space between the letters belongs to the name.
        QTest::newRow("control bytes trimmed, inner space kept")
            << QList<ListedCardFile>{{"A B\x01\x1F", 100}} << 0 << QByteArray("{/A B\\}");
    }
    void deleteOneSendsTheTrimmedNameThenRefreshes() {
        QFETCH(QList<ListedCardFile>, files);
        QFETCH(int, selected);
        QFETCH(QByteArray, expected);
        ScriptedPeer peer;
        peer.AnswerHandshake(80, CardListing(files));
        // The rule matches the opening of a delete command, so one rule acknowledges whatever name
        // the row selects.
        peer.OnCommand("{/", Ack);
        FormFixture fixture(peer.Port());
        QVERIFY(StartWithCardList(fixture, int(files.size())));
        MainWindow& form = *fixture.form;

        Find<PopupListBox>(form, "ListBox2")->item(selected)->setSelected(true);
        peer.ClearReceived();
        Find<QAction>(form, "N2")->trigger();
        QVERIFY(peer.WaitFor("{>}"));
        // Only the beginning is compared: the delete must come first with the refresh directly
        // behind it, and whatever follows the refresh is left open.
        QVERIFY2(peer.Received().startsWith(expected + "{>}"), peer.Received().constData());
        QVERIFY(fixture.dialogs.errors.isEmpty());
    }

    void deleteWithoutSelectionDoesNothing() {
        ScriptedPeer peer;
        peer.AnswerHandshake(80, CardListing(ThreeFiles));
        peer.OnCommand("{/", Ack);
        FormFixture fixture(peer.Port());
        QVERIFY(StartWithCardList(fixture, 3));
        MainWindow& form = *fixture.form;

        peer.ClearReceived();
        Find<QAction>(form, "N2")->trigger();
        // There is no event to wait for when nothing should happen, so a fixed 200 ms gives an
        // unwanted command time to reach the peer.
        QTest::qWait(200);
        QCOMPARE(peer.Received(), QByteArray());
        QCOMPARE(Find<PopupListBox>(form, "ListBox2")->count(), 3);
    }

    void deleteAllPacesByFirmware_data() {
        QTest::addColumn<int>("firmware");
        QTest::addColumn<QList<ListedCardFile>>("files");
        QTest::addColumn<QByteArray>("expected");
        // The same bytes are expected at firmware 80 and 79; the rows differ only in timing, which
        // the acknowledgement offsets check at 80.
        const QByteArray three = "{/A\\}{/B\\}{/C\\}{>}";
        QTest::newRow("80: each after the last one's acknowledgement") << 80 << ThreeFiles << three;
        QTest::newRow("79: back to back") << 79 << ThreeFiles << three;
        QTest::newRow("80: empty list still refreshes")
            << 80 << QList<ListedCardFile>{} << QByteArray("{>}");
        QTest::newRow("79: empty list still refreshes")
            << 79 << QList<ListedCardFile>{} << QByteArray("{>}");
    }
    void deleteAllPacesByFirmware() {
        QFETCH(int, firmware);
        QFETCH(QList<ListedCardFile>, files);
        QFETCH(QByteArray, expected);
        ScriptedPeer peer;
        peer.AnswerHandshake(firmware, CardListing(files));
        // At 79 no acknowledgement is scripted at all, so that row also shows that the deletes and
        // the refresh go out without waiting for one.
        const bool acknowledging = firmware >= 80;
        // The 100 ms delay leaves room for a delete sent too early to arrive before the
        // acknowledgement, where it would show up in the recorded offsets.
        if (acknowledging) // a controller that takes its time over each deletion
            peer.OnCommandDelayed("{/", Ack, 100ms);
        FormFixture fixture(peer.Port());
        QVERIFY(StartWithCardList(fixture, int(files.size())));
        MainWindow& form = *fixture.form;

        peer.ClearReceived();
        Find<QPushButton>(form, "Button2")->click();
        QVERIFY(peer.WaitFor("{>}"));
        QVERIFY2(peer.Received().startsWith(expected), peer.Received().constData());
        QVERIFY(fixture.dialogs.errors.isEmpty());
        if (!acknowledging)
            return;
        // Each acknowledgement went out while nothing had arrived after its
        // delete: the next delete, and the refresh, waited for it.
        QList<qsizetype> ackedAt;
        // Each record pairs a reply with the number of bytes received before it went out. For A, B
        // and C the acknowledgements must stand at 5, 10 and 15; had the second delete not waited,
        // the first would read 10. Replies other than acknowledgements are passed over, and the
        // empty list gives two empty lists to compare.
        for (const auto& [receivedBefore, bytes] : peer.Sent())
            if (bytes == Ack)
                ackedAt.append(receivedBefore);
        QCOMPARE(ackedAt, DeleteEnds(expected));
    }

    void missingAcknowledgementEndsTheCommand_data() {
        QTest::addColumn<bool>("deleteAll");
        QTest::addColumn<QByteArray>("expected");
        // Delete all starts with A and must stop there, while delete one acts on the selected
        // second line, B.
        QTest::newRow("delete all: no second delete") << true << QByteArray("{/A\\}");
        QTest::newRow("delete one") << false << QByteArray("{/B\\}");
    }
    void missingAcknowledgementEndsTheCommand() {
        QFETCH(bool, deleteAll);
        QFETCH(QByteArray, expected);
        ScriptedPeer peer; // never acknowledges a delete
        peer.AnswerHandshake(80, CardListing(ThreeFiles));
        FormFixture fixture(peer.Port());
        QVERIFY(StartWithCardList(fixture, 3));
        MainWindow& form = *fixture.form;
        // Shortens the wait for an acknowledgement that will not come, so the test reaches the
        // failure quickly.
        form.Controller().TestLink().SetAckBound(300ms);

        peer.ClearReceived();
        if (deleteAll) {
            Find<QPushButton>(form, "Button2")->click();
        } else {
            Find<PopupListBox>(form, "ListBox2")->item(1)->setSelected(true);
            Find<QAction>(form, "N2")->trigger();
        }
        // No further delete and no refresh: the link is opened afresh, and
        // the new connection's handshake follows.
        const QByteArray handshake = "{GN}{GM}{GB}{GD}{GV}{GR}{>}{GQ}";
        // "{GQ}" closes the handshake, so once it is in, the whole stream can be compared exactly.
        // The "{>}" inside belongs to the handshake; a second delete or a separate refresh before
        // it would break the equality.
        QVERIFY(peer.WaitFor("{GQ}"));
        QCOMPARE(peer.Received(), expected + handshake);
        // Exactly one message, saying that the roller conveyor gave no acknowledgement; delete all
        // must not report once per remaining file.
        QCOMPARE(fixture.dialogs.errors, QStringList{"Нет подтверждения от рольганга."});
        QCOMPARE(fixture.dialogs.errorCaptions, QStringList{ApplicationTitle()});

        // The window goes on working: a refresh gets a new listing.
        Find<QPushButton>(form, "Button3")->click();
        QVERIFY(peer.WaitFor("{>}"));
        QVERIFY(
            QTest::qWaitFor([&] { return Find<PopupListBox>(form, "ListBox2")->count() == 3; }));
        // Still the one error from the failed delete: neither the new connection nor the refresh
        // adds another.
        QCOMPARE(fixture.dialogs.errors.size(), 1);
    }

    void deleteWhileAListingArrivesSendsNothing_data() {
        QTest::addColumn<bool>("deleteAll");
        QTest::newRow("delete one") << false;
        QTest::newRow("delete all") << true;
    }
    void deleteWhileAListingArrivesSendsNothing() {
        QFETCH(bool, deleteAll);
        ScriptedPeer peer;
        peer.AnswerHandshake(80, CardListing(ThreeFiles));
        FormFixture fixture(peer.Port());
        QVERIFY(StartWithCardList(fixture, 3));
        MainWindow& form = *fixture.form;
        form.Controller().TestLink().SetAckBound(300ms);

        // A listing that announces three files and never sends the last two.
        peer.ClearRules();
        // One leading byte plus one nine-byte record: the peer sends ten bytes, enough for the
        // line A, and the transfer stays unfinished.
        peer.OnCommand("{>}", CardListing(ThreeFiles).left(1 + 9));
        Find<QPushButton>(form, "Button3")->click();
        QVERIFY(
            QTest::qWaitFor([&] { return Find<PopupListBox>(form, "ListBox2")->count() == 1; }));

        // With a line selected, delete one has a target, so the missing delete cannot be put down
        // to an empty selection.
        Find<PopupListBox>(form, "ListBox2")->item(0)->setSelected(true);
        peer.ClearReceived();
        if (deleteAll)
            Find<QPushButton>(form, "Button2")->click();
        else
            Find<QAction>(form, "N2")->trigger();
        QVERIFY(peer.WaitFor("{>}"));
        QTest::qWait(50);
        // A listing request is the only command allowed out; neither way of deleting may send a
        // "{/" while the list is incomplete. The 50 ms before this leaves time for a stray command
        // behind the request.
        QCOMPARE(peer.Received(), QByteArray("{>}"));
        QVERIFY2(fixture.dialogs.errors.isEmpty(), qPrintable(fixture.dialogs.errors.join('|')));
    }

    // Against our controller emulator: what the commands leave on the card.
    void deletingOnTheEmulatorCard_data() {
        QTest::addColumn<int>("firmware");
        QTest::addColumn<bool>("deleteAll");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("all at 80") << 80 << true << QStringList{};
        QTest::newRow("all at 79") << 79 << true << QStringList{};
        // Delete one takes the second line, B, so A and C remain.
        QTest::newRow("one at 80") << 80 << false << QStringList{"A", "C"};
    }
    void deletingOnTheEmulatorCard() {
        QFETCH(int, firmware);
        QFETCH(bool, deleteAll);
        QFETCH(QStringList, left);
        // The directory stands for the card, each file in it being one card file; empty files will
        // do, since only their names are checked.
        QTemporaryDir card;
        for (const char* name : {"A", "B", "C"}) {
            QFile file(card.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        EmulatorProcess emulator(
            {"--firmware", QString::number(firmware), "--card", card.path(), "--ack-delay", "30"});
        QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
        FormFixture fixture(emulator.port());
        QVERIFY(StartWithCardList(fixture, 3));
        MainWindow& form = *fixture.form;

        if (deleteAll) {
            Find<QPushButton>(form, "Button2")->click();
        } else {
            Find<PopupListBox>(form, "ListBox2")->item(1)->setSelected(true);
            Find<QAction>(form, "N2")->trigger();
        }
        QVERIFY(fixture.WaitReady());
        QVERIFY(QTest::qWaitFor(
            [&] { return Find<PopupListBox>(form, "ListBox2")->count() == left.size(); }));
        // QDir sorts by name by default, so the result can be compared with `left` directly,
        // without depending on the order of creation.
        QCOMPARE(QDir(card.path()).entryList(QDir::Files), left);
        QVERIFY(fixture.dialogs.errors.isEmpty());
    }

    void rightClickKeepsTheSelection() {
        ScriptedPeer peer;
        peer.AnswerHandshake(80, CardListing(ThreeFiles));
        peer.OnCommand("{/", Ack);
        FormFixture fixture(peer.Port());
        QVERIFY(StartWithCardList(fixture, 3));
        MainWindow& form = *fixture.form;
        QWidget* viewport = Find<PopupListBox>(form, "ListBox2")->viewport();
        // visualItemRect gives viewport coordinates, which is why the clicks below are sent to the
        // viewport and not to the list box itself.
        const QPoint firstLine = Find<PopupListBox>(form, "ListBox2")
                                     ->visualItemRect(Find<PopupListBox>(form, "ListBox2")->item(0))
                                     .center();

        // The selection is put on a different line from the one clicked, so a right click that
        // moved it would change the index from 1 to 0.
        Find<PopupListBox>(form, "ListBox2")->item(1)->setSelected(true);
        QTest::mouseClick(viewport, Qt::RightButton, {}, firstLine);
        QCOMPARE(Find<PopupListBox>(form, "ListBox2")->SelectedIndex(), 1);

        peer.ClearReceived();
        // Also checks the outcome that matters to the operator: the delete goes to the selected B,
        // not to A under the pointer.
        Find<QAction>(form, "N2")->trigger();
        QVERIFY(peer.WaitFor("{>}"));
        QVERIFY2(peer.Received().startsWith("{/B\\}{>}"), peer.Received().constData());

        // The same point with the left button does select the first line.
        QVERIFY(
            QTest::qWaitFor([&] { return Find<PopupListBox>(form, "ListBox2")->count() == 3; }));
        // Shows that the point really lies on the first line; without this, a right click that
        // missed every line would pass the check above too.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, firstLine);
        QCOMPARE(Find<PopupListBox>(form, "ListBox2")->SelectedIndex(), 0);
    }
};

// Supplies main() with the application object and runs the slots; the moc include after it is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestCardList)
#include "test_card_list.moc"
