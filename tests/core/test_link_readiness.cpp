// When the link counts as ready for a transfer, step by step through a
// connection's life: a script of looks at the link, each at its time.
#include "transfer/link_readiness.h"

#include <QTest>

#include <vector>

Q_DECLARE_METATYPE(ReadinessState)

namespace {

using namespace std::chrono_literals;
using Clock = LinkReadiness::Clock;

constexpr auto HandshakeBound = 10s;
constexpr auto AckBound = 2s;

// One look: the link as it is `at` after the first look, and what the
// readiness must say of it.
struct Look {
    std::chrono::milliseconds at;
    LinkObservation link;
    ReadinessState expected;
    std::optional<LinkFaultKind> fault = std::nullopt;
};

LinkObservation Connecting() {
    return {.status = LinkStatus::Connecting, .ackBound = AckBound};
}

LinkObservation Up(uint64_t connection, bool ready, bool acknowledges = false,
                   bool spaceAnswered = false) {
    return {.status = LinkStatus::Up,
            .connections = connection,
            .ready = ready,
            .acknowledges = acknowledges,
            .freeSpaceAnswered = spaceAnswered,
            .ackBound = AckBound};
}

LinkObservation Down(std::optional<LinkFault> fault) {
    return {.status = LinkStatus::Down, .lastFault = fault, .ackBound = AckBound};
}

} // namespace

using Script = std::vector<Look>;
Q_DECLARE_METATYPE(Script)

class TestLinkReadiness : public QObject {
    Q_OBJECT

  private slots:
    void follows_data() {
        QTest::addColumn<Script>("script");
        using S = ReadinessState;
        const LinkFault refused{.kind = LinkFaultKind::ConnectionRefused};
        const LinkFault badReply{.kind = LinkFaultKind::BadReply,
                                 .badReply = BadReply{"Mabc", "not a number"}};

        QTest::newRow("connecting, then up and ready at firmware 79")
            << Script{{0ms, Connecting(), S::Waiting},
                      {100ms, Up(1, false), S::Waiting},
                      {200ms, Up(1, true), S::Ready}};
        QTest::newRow("a refused connect fails with its cause")
            << Script{{0ms, Connecting(), S::Waiting},
                      {50ms, Down(refused), S::Failed, LinkFaultKind::ConnectionRefused}};
        QTest::newRow("a reply that did not convert ends the wait")
            << Script{{0ms, Up(1, false), S::Waiting},
                      {50ms, Down(badReply), S::Failed, LinkFaultKind::BadReply}};
        QTest::newRow("closed without a cause counts as lost")
            << Script{{0ms, Up(1, false), S::Waiting},
                      {50ms, Down(std::nullopt), S::Failed, LinkFaultKind::LinkLost}};
        QTest::newRow("a handshake that does not end within its bound")
            << Script{{0ms, Up(1, false), S::Waiting},
                      {HandshakeBound - 1ms, Up(1, false), S::Waiting},
                      {HandshakeBound, Up(1, false), S::Failed, LinkFaultKind::NoAnswer}};
        QTest::newRow("a free-space figure that does not come within the ack bound")
            << Script{{0ms, Up(1, true, true), S::Waiting},
                      {AckBound - 1ms, Up(1, true, true), S::Waiting},
                      {AckBound, Up(1, true, true), S::Failed, LinkFaultKind::NoAnswer}};
        QTest::newRow("the figure in ends the wait at once") << Script{
            {0ms, Up(1, true, true), S::Waiting}, {10ms, Up(1, true, true, true), S::Ready}};
        QTest::newRow("the figure's wait ends with the handshake's bound")
            << Script{{0ms, Up(1, false, true), S::Waiting},
                      {HandshakeBound - 500ms, Up(1, true, true), S::Waiting},
                      {HandshakeBound, Up(1, true, true), S::Failed, LinkFaultKind::NoAnswer}};
        QTest::newRow("a new connection waits for its own figure")
            << Script{{0ms, Up(1, true, true), S::Waiting},
                      {AckBound - 1s, Up(2, true, true), S::Waiting},
                      {2 * AckBound - 1s - 1ms, Up(2, true, true), S::Waiting},
                      {2 * AckBound - 1s, Up(2, true, true, true), S::Ready}};
        QTest::newRow("a new connection starts the handshake's bound afresh") << Script{
            {0ms, Up(1, false), S::Waiting},
            {HandshakeBound - 1s, Connecting(), S::Waiting},
            {HandshakeBound - 500ms, Up(2, false), S::Waiting},
            {HandshakeBound + 1s, Up(2, false), S::Waiting},
            {2 * HandshakeBound - 500ms, Up(2, false), S::Failed, LinkFaultKind::NoAnswer}};
        QTest::newRow("a listing long after the connect has a bound of its own")
            << Script{{0ms, Up(1, true), S::Ready},
                      {HandshakeBound + 5s, Up(1, false), S::Waiting},
                      {2 * HandshakeBound + 5s - 1ms, Up(1, false), S::Waiting},
                      {2 * HandshakeBound + 5s, Up(1, false), S::Failed, LinkFaultKind::NoAnswer}};
        QTest::newRow("a listing arriving after the handshake is waited out")
            << Script{{0ms, Up(1, true), S::Ready},
                      {1s, Up(1, false), S::Waiting},
                      {2s, Up(1, true), S::Ready}};
    }
    void follows() {
        QFETCH(Script, script);
        LinkReadiness readiness(HandshakeBound);
        const auto start = Clock::now();
        for (const Look& look : script) {
            const Readiness seen = readiness.Look(look.link, start + look.at);
            const QByteArray step = QByteArray::number(qint64(look.at.count())) + " ms";
            QVERIFY2(seen.state == look.expected, step);
            QVERIFY2(seen.fault.has_value() == look.fault.has_value(), step);
            if (look.fault)
                QVERIFY2(seen.fault->kind == *look.fault, step);
        }
    }

    // The handshake that did not end asks for a fresh connection and says
    // that one was up; after a restart the bound counts from the next one.
    void handshakeTimeoutAsksForReconnect() {
        LinkReadiness readiness(HandshakeBound);
        const auto start = Clock::now();
        readiness.Look(Up(1, false), start);
        const Readiness failed = readiness.Look(Up(1, false), start + HandshakeBound);
        QVERIFY(failed.reconnect);
        QVERIFY(failed.fault->unanswered == Unanswered::Handshake);
        QCOMPARE(failed.fault->bound, std::chrono::milliseconds(HandshakeBound));

        readiness.StartOver();
        QVERIFY(readiness.Look(Up(1, false), start + HandshakeBound + 1s).state ==
                ReadinessState::Waiting);
        QVERIFY(!readiness.Look(Down(std::nullopt), start + HandshakeBound + 2s).reconnect);
    }

    // A firmware that reports free space and gives no figure: the wait
    // fails naming the figure and how long it waited, and a fresh connection
    // is asked for, as for a handshake that does not end.
    void freeSpaceThatDoesNotComeAsksForReconnect() {
        LinkReadiness readiness(HandshakeBound);
        const auto start = Clock::now();
        readiness.Look(Up(1, true, true), start);
        const Readiness failed = readiness.Look(Up(1, true, true), start + AckBound);
        QVERIFY(failed.state == ReadinessState::Failed);
        QVERIFY(failed.reconnect);
        QVERIFY(failed.fault->unanswered == Unanswered::FreeSpace);
        QCOMPARE(failed.fault->bound, std::chrono::milliseconds(AckBound));
    }
};

QTEST_APPLESS_MAIN(TestLinkReadiness)
#include "test_link_readiness.moc"
