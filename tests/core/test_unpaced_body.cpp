// The real link sends an unpaced body (firmware 79, the label) over
// loopback back to back: whole and in order, whatever its lines, with the
// window called back as it goes; a lost connection or the operator's stop
// ends it at once.
#include "support/given_pieces.h"
#include "support/ready_link.h"

#include <QTest>

#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace {

struct Stopped : std::runtime_error {
    Stopped() : std::runtime_error("stopped") {}
};

QByteArray ShortLines(int count) {
    QByteArray lines;
    for (int line = 1; line <= count; ++line)
        lines += QByteArray::number(line) + " 1200,5 x\r\n";
    return lines;
}

} // namespace

class TestUnpacedBody : public QObject {
    Q_OBJECT

  private slots:
    void wholeAndInOrder_data() {
        QTest::addColumn<QList<Bytes>>("pieces");
        QTest::newRow("many short lines") << QList<Bytes>{ShortLines(2000)};
        QTest::newRow("pieces of whole lines") << QList<Bytes>{ShortLines(300), ShortLines(7)};
        // A line longer than a run's bytes goes alone; one longer than a
        // send (a label's) goes in several sends, in order.
        QTest::newRow("long lines among short ones") << QList<Bytes>{
            ShortLines(50) + Bytes(BodyRunBytes + 100, 'L') + "\r\n" + ShortLines(50) +
            Bytes(MaxBodySend * 2 + 7, 'M') + "\r\n" + ShortLines(3)};
        QTest::newRow("last line without its end") << QList<Bytes>{ShortLines(100) + "tail"};
    }
    void wholeAndInOrder() {
        QFETCH(QList<Bytes>, pieces);
        ReadyLink rig;
        QVERIFY(rig.ready);
        const QByteArray wire = pieces.join();
        GivenPieces body(pieces);
        QList<int64_t> progress;
        rig.link.SendBody(body, /*paced=*/false, [&](int64_t sent) { progress.append(sent); });
        QVERIFY(rig.peer.WaitFor(wire.right(16)));
        QTRY_COMPARE(rig.peer.Received().size(), wire.size());
        rig.link.Shutdown();

        QCOMPARE(rig.peer.Received(), wire);
        // Called back as the body goes, never more than a run and its last
        // send apart, and last with the whole body.
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), int64_t(wire.size()));
        int64_t before = 0;
        for (const int64_t sent : progress) {
            QVERIFY2(sent > before && sent - before <= BodyRunBytes + MaxBodySend,
                     qPrintable(QStringLiteral("%1 after %2").arg(sent).arg(before)));
            before = sent;
        }
    }

    // The controller hangs up early in a body far larger than every buffer
    // between: the body ends with a failure, at once, and not as sent.
    void hangUpEndsTheBody() {
        ReadyLink rig;
        QVERIFY(rig.ready);
        std::thread hangUp([&] {
            if (rig.peer.WaitFor("100 1200,5 x\r\n"))
                rig.peer.CloseConnection();
        });
        GivenPieces body({ShortLines(400000)});
        int64_t lastSent = 0;
        std::optional<LinkFaultKind> fault;
        const auto start = std::chrono::steady_clock::now();
        try {
            rig.link.SendBody(body, false, [&](int64_t sent) { lastSent = sent; });
        } catch (const LinkFailure& failure) {
            fault = failure.Kind();
        }
        const auto took = std::chrono::steady_clock::now() - start;
        hangUp.join();
        rig.link.Shutdown();

        QVERIFY(fault == LinkFaultKind::LinkLost || fault == LinkFaultKind::SendIncomplete);
        QVERIFY(lastSent < ShortLines(400000).size());
        QVERIFY(took < 3s);
    }

    // The operator's side stops the body (the window closes): nothing of it
    // goes after the run that was called back for.
    void stoppedBodySendsNoMore() {
        ReadyLink rig;
        QVERIFY(rig.ready);
        const QByteArray wire = ShortLines(5000);
        GivenPieces body({wire});
        int64_t sentAtStop = 0;
        try {
            rig.link.SendBody(body, false, [&](int64_t sent) {
                if (sent >= 10000) {
                    sentAtStop = sent;
                    throw Stopped();
                }
            });
            QFAIL("the body was not stopped");
        } catch (const Stopped&) {
        }
        QTRY_COMPARE(rig.peer.Received().size(), sentAtStop);
        QTest::qWait(50);
        const QByteArray received = rig.peer.Received();
        rig.link.Shutdown();
        QCOMPARE(received, wire.left(sentAtStop));
    }
};

QTEST_GUILESS_MAIN(TestUnpacedBody)
#include "test_unpaced_body.moc"
