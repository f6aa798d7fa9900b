// A command that waits for the link to become ready (the handshake over, a
// listing whole) goes on as soon as it is, and one whose link goes down
// meanwhile as soon as that happens: never at the end of its bound.
#include "support/card_listing.h"
#include "support/ready_link.h"

#include <QTest>

#include <thread>

using namespace std::chrono_literals;

namespace {

// Far above any answer time here, so that a wait that ran to its bound
// cannot pass for one that was woken.
constexpr auto Bound = 4000ms;

using Clock = std::chrono::steady_clock;

} // namespace

class TestLinkWaits : public QObject {
    Q_OBJECT

  private slots:
    void listingWaitEndsWithTheListing_data() {
        QTest::addColumn<int>("answerMs");
        QTest::addColumn<QByteArray>("listing");
        QTest::newRow("empty card, at once") << 0 << CardListing({});
        QTest::newRow("empty card, late") << 150 << CardListing({});
        QTest::newRow("two files, late") << 150 << CardListing({{"CUT1", 50}, {"OLD1", -1}});
    }
    void listingWaitEndsWithTheListing() {
        QFETCH(int, answerMs);
        QFETCH(QByteArray, listing);
        ReadyLink rig(Bound);
        QVERIFY(rig.ready);
        rig.peer.ClearRules();
        rig.peer.OnCommandDelayed("{>}", listing, std::chrono::milliseconds(answerMs));
        rig.peer.OnCommand("{GQ}", "Q-1_\r\n");

        rig.link.RequestListing();
        const auto start = Clock::now();
        const bool listed = rig.link.WaitForListing();
        const auto took = Clock::now() - start;
        rig.link.Shutdown();

        QVERIFY(listed);
        QVERIFY2(took < Bound / 2, "the wait ran on after the listing was whole");
    }

    void listingWaitEndsWhenTheLinkGoesDown() {
        ReadyLink rig(Bound);
        QVERIFY(rig.ready);
        rig.peer.ClearRules(); // the controller never lists its card
        std::thread hangUp([&] {
            if (rig.peer.WaitFor("{>}"))
                rig.peer.CloseConnection();
        });

        rig.link.RequestListing();
        const auto start = Clock::now();
        const bool listed = rig.link.WaitForListing();
        const auto took = Clock::now() - start;
        hangUp.join();
        rig.link.Shutdown();

        QVERIFY(!listed);
        QVERIFY2(took < Bound / 2, "the wait ran on after the link went down");
    }

    // What the command-line program does before its command: waits for the
    // handshake, the opening listing and, from firmware 80 on, the free-space
    // figure; one of them comes late.
    void changeWaitEndsWhenTheLinkBecomesReady_data() {
        QTest::addColumn<QByteArray>("lateCommand");
        QTest::addColumn<QByteArray>("lateReply");
        QTest::newRow("the listing") << QByteArray("{>}") << CardListing({});
        QTest::newRow("the free space") << QByteArray("{GQ}") << QByteArray("Q5000_\r\n");
    }
    void changeWaitEndsWhenTheLinkBecomesReady() {
        QFETCH(QByteArray, lateCommand);
        QFETCH(QByteArray, lateReply);
        ScriptedPeer peer;
        peer.OnCommandDelayed(lateCommand, lateReply, 150ms); // first: this rule answers
        peer.AnswerHandshake(80);
        DeviceLink link;
        link.SetAckBound(Bound);
        const auto whole = [&] { return link.Ready() && link.Report().freeSpaceAnswered; };
        const auto start = Clock::now();
        link.Open("127.0.0.1", peer.Port());
        for (uint64_t seen = link.Changes(); !whole() && Clock::now() - start < Bound;
             seen = link.Changes())
            link.WaitForChange(seen, std::chrono::duration_cast<std::chrono::milliseconds>(Bound));
        const auto took = Clock::now() - start;
        const bool ready = whole();
        link.Shutdown();

        QVERIFY(ready);
        QVERIFY2(took < Bound / 2, "the wait ran on after the link became ready");
    }
};

QTEST_GUILESS_MAIN(TestLinkWaits)
#include "test_link_waits.moc"
