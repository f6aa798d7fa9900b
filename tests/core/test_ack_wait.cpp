#include "link/ack_wait.h"
#include "link/link_fault.h"

#include <QTest>

#include <thread>

using std::chrono::milliseconds;

class TestAckWait : public QObject {
    Q_OBJECT

  private slots:
    void waits_data();
    void waits();
};

// What arrives on the reader thread while the command waits: the
// acknowledgement (RaiseAck), a bare wake-up without it, the link going down,
// or nothing.
enum class Arrival { Ack, WakeOnly, Down, Nothing };
Q_DECLARE_METATYPE(Arrival)
using Fault = std::optional<LinkFaultKind>; // none: acknowledged
Q_DECLARE_METATYPE(Fault)

void TestAckWait::waits_data() {
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("flagBefore");
    QTest::addColumn<int>("connection"); // up when the wait begins; 0: down
    QTest::addColumn<Arrival>("arrival");
    QTest::addColumn<Fault>("error");

    const Fault noAck = LinkFaultKind::NoAcknowledgement;
    const Fault noLink = LinkFaultKind::LinkLost;
    QTest::newRow("acknowledgement arrives later") << 80 << 0 << 1 << Arrival::Ack << Fault();
    QTest::newRow("acknowledged before the wait") << 80 << 1 << 1 << Arrival::Nothing << Fault();
    QTest::newRow("below 80 nothing is waited for") << 79 << 0 << 1 << Arrival::Nothing << Fault();
    QTest::newRow("below 80 a down link is not waited for")
        << 79 << 0 << 0 << Arrival::Nothing << Fault();
    QTest::newRow("a wake-up alone is no acknowledgement")
        << 80 << 0 << 1 << Arrival::WakeOnly << noAck;
    QTest::newRow("nothing arrives") << 80 << 0 << 1 << Arrival::Nothing << noAck;
    QTest::newRow("the link goes down") << 80 << 0 << 1 << Arrival::Down << noLink;
    QTest::newRow("the link was down before the wait")
        << 80 << 0 << 0 << Arrival::Nothing << noLink;
}

void TestAckWait::waits() {
    QFETCH(int, firmware);
    QFETCH(int, flagBefore);
    QFETCH(int, connection);
    QFETCH(Arrival, arrival);
    QFETCH(Fault, error);

    StateRecord state;
    state.FirmwareNo = firmware;
    state.AckFlag = uint8_t(flagBefore);
    state.UpConnection = uint64_t(connection);
    // Waits that end early get a long bound, so that only a wait that wrongly
    // ignores what arrived reaches it; those that time out a short one.
    const bool timesOut = error == LinkFaultKind::NoAcknowledgement;
    const milliseconds bound(timesOut ? 100 : 5000);

    std::thread reader([&] {
        std::this_thread::sleep_for(milliseconds(30));
        if (arrival == Arrival::Ack) {
            RaiseAck(state);
        } else if (arrival == Arrival::WakeOnly) {
            std::lock_guard lock(state.AckMutex);
            state.AckChanged.notify_all();
        } else if (arrival == Arrival::Down) {
            MarkConnection(state, 0);
        }
    });

    Fault fault;
    milliseconds faultBound{0};
    const auto start = std::chrono::steady_clock::now();
    try {
        WaitForAck(state, bound);
    } catch (const LinkFailure& failure) {
        fault = failure.Kind();
        faultBound = failure.Fault().bound;
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    // Read at once: a wait that returned before the acknowledgement was
    // raised still sees the flag clear.
    const int flagAtReturn = state.AckFlag;
    reader.join();

    QCOMPARE(fault, error);
    QCOMPARE(faultBound, timesOut ? bound : milliseconds(0)); // the bound that passed
    QCOMPARE(flagAtReturn, !error && firmware >= 80 ? 1 : 0);
    if (!timesOut) // ended by what arrived, not by the bound
        QVERIFY(waited < bound);
}

QTEST_APPLESS_MAIN(TestAckWait)
#include "test_ack_wait.moc"
