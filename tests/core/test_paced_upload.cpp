// The real link paces an upload's body over loopback: each line leaves only
// after the controller acknowledged the one before, however the controller
// acknowledges (late, twice, or not at all), and nothing more of the body
// goes once the operator's side has stopped it.
#include "support/given_pieces.h"
#include "support/ready_link.h"

#include <QTest>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Where in the received bytes each line of `body` ends.
QList<qsizetype> LineEnds(qsizetype before, const QByteArray& body) {
    QList<qsizetype> ends;
    for (qsizetype at = body.indexOf('\n'); at >= 0; at = body.indexOf('\n', at + 1))
        ends.append(before + at + 1);
    return ends;
}

struct Stopped : std::runtime_error {
    Stopped() : std::runtime_error("stopped") {}
};

} // namespace

class TestPacedUpload : public QObject {
    Q_OBJECT

  private slots:
    void eachLineAfterTheAcknowledgementOfTheOneBefore_data() {
        QTest::addColumn<QByteArray>("acknowledgement");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("at once") << QByteArray("E_\r\n") << 0;
        QTest::newRow("late") << QByteArray("E_\r\n") << 15;
        // A controller that acknowledges every line twice lets the next line
        // go early, as any acknowledgement does; the body still goes whole,
        // in order.
        QTest::newRow("twice") << QByteArray("E_\r\nE_\r\n") << 0;
        QTest::newRow("in pieces of its own") << QByteArray("E_") << 0;
    }
    void eachLineAfterTheAcknowledgementOfTheOneBefore() {
        QFETCH(QByteArray, acknowledgement);
        QFETCH(int, delayMs);
        ReadyLink rig(3000ms);
        QVERIFY(rig.ready);
        ScriptedPeer& peer = rig.peer;
        DeviceLink& link = rig.link;
        peer.OnCommandDelayed("\r\n", acknowledgement, std::chrono::milliseconds(delayMs));

        // Pieces of whole lines, as a file's copy on disk hands them over.
        const QList<Bytes> pieces{"1 a\r\n2 b\r\n", "3 c\r\n",
                                  "4 " + Bytes(200, 'x') + "\r\n5 e\r\n"};
        GivenPieces body(pieces);
        QList<int64_t> progress;
        link.SendBody(body, /*paced=*/true, [&](int64_t sent) { progress.append(sent); });
        const QByteArray wire = pieces.join();
        QVERIFY(peer.WaitFor("5 e\r\n"));
        link.Shutdown();

        QCOMPARE(peer.Received(), wire);
        QList<qsizetype> acknowledgedAt;
        for (const auto& [received, bytes] : peer.Sent())
            if (bytes.startsWith("E_"))
                acknowledgedAt.append(received);
        const QList<qsizetype> lineEnds = LineEnds(0, wire);
        // The first acknowledgements went out when exactly their lines had
        // arrived: no line left before the one before it was acknowledged.
        if (acknowledgement != "E_\r\nE_\r\n")
            QCOMPARE(acknowledgedAt, lineEnds);
        else
            QCOMPARE(acknowledgedAt.first(), lineEnds.first());
        // The first share counts the first line as soon as it is out, however
        // fast the controller answers.
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.first(), int64_t(lineEnds.first()));
        QCOMPARE(progress.last(), int64_t(wire.size()));
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    }

    // Silent after the second line: the body ends with NoAcknowledgement
    // once the bound has passed since the last acknowledgement, and the
    // window is called back meanwhile.
    void silentControllerEndsTheBodyAtTheBound() {
        ReadyLink rig(300ms);
        QVERIFY(rig.ready);
        ScriptedPeer& peer = rig.peer;
        DeviceLink& link = rig.link;
        peer.OnCommand("1 a\r\n", "E_\r\n");

        GivenPieces body({"1 a\r\n2 b\r\n3 c\r\n"});
        int callbacks = 0;
        std::optional<LinkFault> fault;
        const auto start = std::chrono::steady_clock::now();
        try {
            link.SendBody(body, true, [&](int64_t) { ++callbacks; });
        } catch (const LinkFailure& failure) {
            fault = failure.Fault();
        }
        const auto took = std::chrono::steady_clock::now() - start;
        link.Shutdown();

        QVERIFY(fault.has_value());
        QCOMPARE(fault->kind, LinkFaultKind::NoAcknowledgement);
        QCOMPARE(fault->bound, 300ms);
        QVERIFY(took >= 300ms);
        QVERIFY(took < 3s);
        QCOMPARE(peer.Received(), QByteArray("1 a\r\n2 b\r\n"));
        QVERIFY2(callbacks >= 10, qPrintable(QString::number(callbacks))); // every 10 ms or so
    }

    // The controller hangs up while a line awaits its acknowledgement: the
    // body ends at once as a lost link.
    void hangUpEndsTheBodyAtOnce() {
        ReadyLink rig;
        QVERIFY(rig.ready);
        ScriptedPeer& peer = rig.peer;
        DeviceLink& link = rig.link;
        peer.OnCommand("1 a\r\n", "E_\r\n");

        std::thread hangUp([&] {
            if (peer.WaitFor("2 b\r\n"))
                peer.CloseConnection();
        });
        GivenPieces body({"1 a\r\n2 b\r\n3 c\r\n"});
        std::optional<LinkFaultKind> fault;
        const auto start = std::chrono::steady_clock::now();
        try {
            link.SendBody(body, true, [](int64_t) {});
        } catch (const LinkFailure& failure) {
            fault = failure.Kind();
        }
        const auto took = std::chrono::steady_clock::now() - start;
        hangUp.join();
        link.Shutdown();

        QCOMPARE(fault, std::optional(LinkFaultKind::LinkLost));
        QVERIFY(took < 3s);
    }

    // The operator's side stops the body (the window closes): the reader
    // sends no further line on the acknowledgements still coming.
    void stoppedBodySendsNoMore() {
        ReadyLink rig;
        QVERIFY(rig.ready);
        ScriptedPeer& peer = rig.peer;
        DeviceLink& link = rig.link;
        peer.OnCommandDelayed("\r\n", "E_\r\n", 20ms);

        QByteArray wire;
        for (int line = 1; line <= 50; ++line)
            wire += QByteArray::number(line) + " a\r\n";
        GivenPieces body({wire});
        int64_t sentAtStop = 0;
        try {
            link.SendBody(body, true, [&](int64_t sent) {
                if (sent >= 20) {
                    sentAtStop = sent;
                    throw Stopped();
                }
            });
            QFAIL("the body was not stopped");
        } catch (const Stopped&) {
        }
        QTest::qWait(200); // ten acknowledgement times
        const QByteArray received = peer.Received();
        link.Shutdown();

        // The line whose acknowledgement crossed the stop may still have
        // gone; none after it, of the ten acknowledgement times waited.
        QVERIFY(wire.startsWith(received));
        QVERIFY2(received.size() <= sentAtStop + qsizetype(sizeof "10 a\r\n") - 1,
                 qPrintable(QStringLiteral("%1 of %2").arg(received.size()).arg(sentAtStop)));
    }
};

QTEST_GUILESS_MAIN(TestPacedUpload)
#include "test_paced_upload.moc"
