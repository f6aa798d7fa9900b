// The pacing of an upload's body between the operator's thread and the
// reader: whichever order the acknowledgements, the operator's sends and the
// pieces of the file come in, each line goes out once, in order, and only
// after the acknowledgement of the line before.
#include "link/paced_body.h"

#include <QTest>

namespace {

// Runs a script of steps on a body and logs what each one gave:
//   "add TEXT"  the operator queues a piece ("|" stands for CR LF)
//   "end"       the operator has queued the whole body
//   "take"      the operator looks for a line of its own to send
//   "sent"      the operator's send has returned
//   "ack"       the reader gets an acknowledgement
QStringList Run(const QStringList& steps, PacedBody& body) {
    QStringList log;
    const auto shown = [](const Bytes& line) {
        return QString::fromLatin1(line).replace(QStringLiteral("\r\n"), QStringLiteral("|"));
    };
    for (const QString& step : steps) {
        if (step.startsWith(QStringLiteral("add "))) {
            body.Add(step.mid(4).replace(QLatin1Char('|'), QStringLiteral("\r\n")).toLatin1());
        } else if (step == QStringLiteral("end")) {
            body.NoMorePieces();
        } else if (step == QStringLiteral("take")) {
            const std::optional<Bytes> line = body.TakeOperatorLine();
            log.append(line ? QStringLiteral("operator sends ") + shown(*line)
                            : QStringLiteral("operator has none"));
        } else if (step == QStringLiteral("sent")) {
            body.OperatorSent(PacedBody::Clock::now());
        } else if (step == QStringLiteral("ack")) {
            Bytes next;
            switch (body.Acknowledge(next, PacedBody::Clock::now())) {
            case PacedBody::Ack::NotOurs:
                log.append(QStringLiteral("not ours"));
                break;
            case PacedBody::Ack::Kept:
                log.append(QStringLiteral("kept"));
                break;
            case PacedBody::Ack::NextLine:
                log.append(QStringLiteral("reader sends ") + shown(next));
                break;
            case PacedBody::Ack::OperatorNeeded:
                log.append(QStringLiteral("operator needed"));
                break;
            }
        }
    }
    return log;
}

} // namespace

class TestPacedBody : public QObject {
    Q_OBJECT

  private slots:
    void linesGoOnceInOrder_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<bool>("done");
        QTest::addColumn<int>("sent"); // bytes gone out at the end

        QTest::newRow("each acknowledgement lets the reader send the next line")
            << QStringList{"add 1 a|2 b|3 c|", "end", "take", "sent", "ack", "ack", "ack"}
            << QStringList{"operator sends 1 a|", "reader sends 2 b|", "reader sends 3 c|",
                           "operator needed"}
            << true << 15;
        QTest::newRow("lines of several pieces, the last without a line end")
            << QStringList{"add 1 a|", "add 2 b|3 c", "end", "take", "sent", "ack", "ack", "ack"}
            << QStringList{"operator sends 1 a|", "reader sends 2 b|", "reader sends 3 c",
                           "operator needed"}
            << true << 13;
        // The acknowledgement of the operator's line came before its send
        // returned: it counts, and the operator sends the next line itself.
        QTest::newRow("acknowledged during the operator's send")
            << QStringList{"add 1 a|2 b|", "end", "take", "ack", "sent", "take", "sent", "ack"}
            << QStringList{"operator sends 1 a|", "kept", "operator sends 2 b|", "operator needed"}
            << true << 10;
        QTest::newRow("the last line acknowledged during its send")
            << QStringList{"add 1 a|", "end", "take", "ack", "sent", "take"}
            << QStringList{"operator sends 1 a|", "kept", "operator has none"} << true << 5;
        // The operator had not queued the next piece yet: the reader wakes
        // it, and it sends the next line once it has queued one.
        QTest::newRow("the reader runs dry")
            << QStringList{"add 1 a|", "take", "sent", "ack",  "take",
                           "add 2 b|", "end",  "take", "sent", "ack"}
            << QStringList{"operator sends 1 a|", "operator needed", "operator has none",
                           "operator sends 2 b|", "operator needed"}
            << true << 10;
        // Nothing awaits an acknowledgement: it is not the body's, and no
        // line goes out on it.
        QTest::newRow("acknowledgements before the first line and after the last")
            << QStringList{"add 1 a|", "end", "ack", "take", "sent", "ack", "ack"}
            << QStringList{"not ours", "operator sends 1 a|", "operator needed", "not ours"} << true
            << 5;
        QTest::newRow("the operator's turn is taken once")
            << QStringList{"add 1 a|2 b|", "end", "take", "take", "sent", "take"}
            << QStringList{"operator sends 1 a|", "operator has none", "operator has none"} << false
            << 5;
        QTest::newRow("an unacknowledged line holds the rest back")
            << QStringList{"add 1 a|2 b|", "end", "take", "sent"}
            << QStringList{"operator sends 1 a|"} << false << 5;
        QTest::newRow("an empty body is done at once")
            << QStringList{"end", "take"} << QStringList{"operator has none"} << true << 0;
        QTest::newRow("a body still being queued is not done")
            << QStringList{"take"} << QStringList{"operator has none"} << false << 0;
    }
    void linesGoOnceInOrder() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, log);
        QFETCH(bool, done);
        QFETCH(int, sent);
        PacedBody body;
        QCOMPARE(Run(steps, body), log);
        QCOMPARE(body.Done(), done);
        QCOMPARE(body.Sent(), int64_t(sent));
        if (done)
            QCOMPARE(body.Queued(), 0);
    }

    // The operator is woken only when it has something to do: the last line
    // is in, or the reader found no line queued; never for a line the
    // reader could send itself.
    void operatorWokenOnlyWhenNeeded() {
        PacedBody body;
        Run({"add 1 a|2 b|", "take", "sent"}, body);
        QVERIFY(!body.Attention());
        Run({"ack"}, body);
        QVERIFY(!body.Attention());
        Run({"ack"}, body); // dry: the operator has not ended the body
        QVERIFY(body.Attention());
        body.AttentionSeen();
        Run({"end"}, body);
        QVERIFY(body.Done());
        QVERIFY(!body.Attention());
    }

    // The bound on an acknowledgement runs from the last one, or from the
    // operator's send.
    void progressTimeFollowsTheWire() {
        PacedBody body;
        Run({"add 1 a|2 b|", "end", "take"}, body);
        const auto sentAt = PacedBody::Clock::now() + std::chrono::seconds(1);
        body.OperatorSent(sentAt);
        QCOMPARE(body.LastProgress(), sentAt);
        Bytes next;
        const auto ackAt = sentAt + std::chrono::seconds(1);
        QCOMPARE(body.Acknowledge(next, ackAt), PacedBody::Ack::NextLine);
        QCOMPARE(body.LastProgress(), ackAt);
    }
};

QTEST_APPLESS_MAIN(TestPacedBody)
#include "test_paced_body.moc"
