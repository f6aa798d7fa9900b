// Each fault option of the controller emulator does what it says, and only that.

#include "emulator/raw_client.h"
#include "emulator/send_until_stalled.h"
#include "support/emulator_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Each test starts its own emulator with one fault switched on, provokes it through RawClient and
// compares what arrives, when it arrives or when the line closes. Where the fault leaves little to
// see on the line, the emulator's trace is checked as well. Several tests go through the fault
// twice, to tell what is counted per connection from what is counted over the whole run.
class TestEmulatorFaults : public QObject {
    Q_OBJECT

  private slots:
    void ackLimit();
    void ackDelay_data();
    void ackDelay();
    void closeAfter();
    void stopReadingAfter_data();
    void stopReadingAfter();
    void downAfterClosing_data();
    void downAfterClosing();
    void rebootWithoutDownTime();
    void badPayload_data();
    void badPayload();
    void split_data();
    void split();
    void noCrlfPair_data();
    void noCrlfPair();
    void pushAfter();
    void refuse();
};

// The limit counts over the whole run; the upload itself still completes.
void TestEmulatorFaults::ackLimit() {
    QTemporaryDir card;
    EmulatorProcess emulator({"--card", card.path(), "--ack-limit", "2"});
    QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
    RawClient client;
    QVERIFY(client.connectTo(emulator.port()));

    // Three lines against a limit of two: the client gets two acknowledgements, 8 bytes, and the
    // third is held back. The {GN} answer coming next shows that it was not sent.
    const QByteArray body("1 x 1\r\n2 x 2\r\n3 x 3\r\n");
    client.send("{<CUT\\" + QByteArray::number(body.size()) + "\\}" + body);
    QCOMPARE(client.read(8), QByteArray("E_\r\nE_\r\n"));
    QCOMPARE(client.ask("{GN}"), QByteArray("N1234_\r\n"));
    QVERIFY(emulator.waitForTrace("hold E_"));
    // Read before the second connection deletes the file.
    QFile stored(card.filePath("CUT"));
    QVERIFY(stored.open(QIODevice::ReadOnly));
    QCOMPARE(stored.readAll(), body);

    RawClient again;
    QVERIFY(again.connectTo(emulator.port()));
    // The limit was used up on the first connection, so this delete goes unacknowledged and the
    // first reply to arrive is the one to {GN}.
    again.send("{/CUT\\}");
    QCOMPARE(again.ask("{GN}"), QByteArray("N1234_\r\n"));
}

void TestEmulatorFaults::ackDelay_data() {
    QTest::addColumn<int>("delayMs");
    QTest::newRow("none") << 0;
    QTest::newRow("400 ms") << 400;
}

// Only acknowledgements wait; a query asked before one is answered at once.
void TestEmulatorFaults::ackDelay() {
    constexpr int kPromptMs = 500; // a reply that is not held back comes well within this
    QFETCH(int, delayMs);
    EmulatorProcess emulator({"--ack-delay", QString::number(delayMs)});
    QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
    RawClient client;
    QVERIFY(client.connectTo(emulator.port()));

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(client.ask("{GN}"), QByteArray("N1234_\r\n"));
    QVERIFY(timer.elapsed() < kPromptMs);
    // Restarted so that the time of the query does not count towards the acknowledgement.
    timer.restart();
    // A delete is acknowledged even if the file is missing, so no card has to be prepared.
    QCOMPARE(client.ask("{/X\\}"), QByteArray("E_\r\n"));
    const auto elapsed = timer.elapsed();
    // The time must lie between the delay and 500 ms more: 0 to 499 ms in the first row, 400 to
    // 899 ms in the second.
    QVERIFY2(elapsed >= delayMs && elapsed < delayMs + kPromptMs,
             qPrintable(QString::number(elapsed)));
}

// The N-th command is answered, then the line closes; a new connection counts afresh.
void TestEmulatorFaults::closeAfter() {
    EmulatorProcess emulator({"--close-after", "2"});
    QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
    // The second round would fail at its first query if the count carried over from the first
    // connection.
    for (int connection = 0; connection < 2; ++connection) {
        RawClient client;
        QVERIFY(client.connectTo(emulator.port()));
        QCOMPARE(client.ask("{GN}"), QByteArray("N1234_\r\n"));
        // After one of two commands the line must still be open; the {GM} below is the one that
        // closes it, and its reply has to arrive first.
        QVERIFY(client.socket().state() == QAbstractSocket::ConnectedState);
        QCOMPARE(client.ask("{GM}"), QByteArray("M0.5_\r\n"));
        QVERIFY(client.waitForClosed());
    }
    // The 2 stands for the two connections of the loop, each closed once.
    QVERIFY(emulator.waitForTrace("close after 2 commands", 1000, 2));
}

void TestEmulatorFaults::stopReadingAfter_data() {
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QByteArray>("commands");
    QTest::addColumn<QByteArray>("replies");

    // With limit 0 even the first command goes unheard, so no reply is expected.
    QTest::newRow("at once") << "0" << QByteArray("{GN}") << QByteArray();
    // Six bytes are "{GN}{G": the first command is answered, the second is cut off before its
    // closing brace and stays without a reply.
    QTest::newRow("in the middle of a command")
        << "6" << QByteArray("{GN}{GM}") << QByteArray("N1234_\r\n");
}

// The controller hears exactly the first bytes, then the program's sends stall within a few
// hundred KiB while the connection stays open; the next connection is heard afresh.
void TestEmulatorFaults::stopReadingAfter() {
    using namespace std::chrono_literals;
    constexpr qint64 kFewHundredKiB = 512 * 1024;
    QFETCH(QString, limit);
    QFETCH(QByteArray, commands);
    QFETCH(QByteArray, replies);
    EmulatorProcess emulator({"--stop-reading-after", limit});
    QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));

    for (int connection = 1; connection <= 2; ++connection) {
        RawClient client;
        QVERIFY(client.connectTo(emulator.port()));
        client.send(commands);
        // Reads for the whole 300 ms rather than for a known length, so that a reply too many
        // shows up too.
        QCOMPARE(client.readFor(300), replies);
        QVERIFY(emulator.waitForTrace("stop reading after " + limit + " bytes", 5000, connection));

        // Sends on the bare descriptor, because QTcpSocket would take the filler into its own
        // buffer and never show the stall. The line counts as stalled when nothing goes out for
        // 500 ms; reaching 8 MiB or 10 s first leaves stalled false and fails the test.
        const auto outcome =
            sendUntilStalled(int(client.socket().socketDescriptor()), 8 * 1024 * 1024, 500ms, 10s);
        qInfo("connection %d stalled after %lld bytes", connection, outcome.sent);
        QVERIFY(outcome.stalled);
        // What still goes out after the reading stops is what the system's socket buffers hold, so
        // the amount varies from system to system and is given only an upper bound.
        QVERIFY2(outcome.sent < kFewHundredKiB, qPrintable(QString::number(outcome.sent)));
        // The filler must bring no reply, and the line must still be open after it.
        QCOMPARE(client.readFor(300), QByteArray());
        QCOMPARE(client.socket().state(), QAbstractSocket::ConnectedState);
    }
    // Closed only as the second connection replaced the first.
    QCOMPARE(emulator.trace().filter(QRegularExpression("^close ")).size(), 1);
}

void TestEmulatorFaults::downAfterClosing_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("byReboot");
    // Here the {GN} in the loop is itself the command that closes the line. In the other row the
    // line stays open until reboot() is called.
    QTest::newRow("after --close-after") << QStringList{"--close-after", "1"} << false;
    QTest::newRow("on SIGUSR1") << QStringList{} << true;
}

// A controller that reboots: the connection closes, connects are refused for the down time, then
// it answers again on the same port. Twice, to show that it comes back each time.
void TestEmulatorFaults::downAfterClosing() {
    constexpr int kDownMs = 1000;
    constexpr int kLagMs = 250; // between the emulator closing and the client noticing
    QFETCH(QStringList, arguments);
    QFETCH(bool, byReboot);
    EmulatorProcess emulator(arguments + QStringList{"--down-for", QString::number(kDownMs)});
    QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));

    for (int cycle = 1; cycle <= 2; ++cycle) {
        RawClient client;
        QVERIFY(client.connectTo(emulator.port()));
        // The answer shows that the emulator has taken the connection before it is told to reboot.
        QCOMPARE(client.ask("{GN}"), QByteArray("N1234_\r\n"));
        if (byReboot)
            QVERIFY(emulator.reboot());
        QVERIFY(client.waitForClosed());
        QElapsedTimer down;
        // Started when the client notices the close, which may be a little after the down time
        // began. The check below therefore allows for the lag and asks for 750 ms, not 1000.
        down.start();

        RawClient refused;
        QVERIFY(!refused.connectTo(emulator.port(), 1000));
        // Tells a refused connect from one that merely ran out of time.
        QCOMPARE(refused.socket().error(), QAbstractSocket::ConnectionRefusedError);
        // The cycle number goes along so that the second round waits for the second return, not
        // for the first one already in the trace.
        QVERIFY(emulator.waitUntilUp(kDownMs + 5000, cycle));
        QVERIFY2(down.elapsed() >= kDownMs - kLagMs, qPrintable(QString::number(down.elapsed())));
    }
    // Counted before the last client connects: with --close-after 1 its query closes the line once
    // more and would bring a third down time.
    QCOMPARE(emulator.countTrace(QString("down %1 ms").arg(kDownMs)), 2);
    RawClient after;
    QVERIFY(after.connectTo(emulator.port()));
    QCOMPARE(after.ask("{GN}"), QByteArray("N1234_\r\n"));
}

// SIGUSR1 alone drops the connection, an unfinished upload with it, and the next connect is
// taken at once.
void TestEmulatorFaults::rebootWithoutDownTime() {
    QTemporaryDir card;
    EmulatorProcess emulator({"--card", card.path()});
    QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
    RawClient client;
    QVERIFY(client.connectTo(emulator.port()));
    // Seven of 100 bytes. The acknowledgement shows that the upload is under way when the reboot
    // comes.
    client.send("{<CUT\\100\\}1 x 1\r\n");
    QCOMPARE(client.readReply(), QByteArray("E_\r\n"));

    QVERIFY(emulator.reboot());
    QVERIFY(client.waitForClosed());
    QVERIFY(emulator.waitForTrace("close as the controller reboots"));
    RawClient again;
    // Connects without waiting for the emulator to come up, since no down time was asked for.
    QVERIFY(again.connectTo(emulator.port()));
    QCOMPARE(again.ask("{GN}"), QByteArray("N1234_\r\n"));
    // The bytes already received must not be left behind as a file.
    QVERIFY(!QFile::exists(card.filePath("CUT")));
    QVERIFY(emulator.trace().filter(QRegularExpression("^down ")).isEmpty());
}

// The option takes a reply letter, an equals sign and the payload to send under that letter. The
// closing underscore and CR LF stay, so an empty payload gives "N_", and "x_y" gives "Ex_y_" with
// an underscore of its own inside.
void TestEmulatorFaults::badPayload_data() {
    QTest::addColumn<QString>("bad");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("minimum") << "M=abc" << QByteArray("{GM}") << QByteArray("Mabc_\r\n");
    QTest::newRow("empty serial") << "N=" << QByteArray("{GN}") << QByteArray("N_\r\n");
    QTest::newRow("acknowledgement") << "E=x_y" << QByteArray("{/X\\}") << QByteArray("Ex_y_\r\n");
}

void TestEmulatorFaults::badPayload() {
    QFETCH(QString, bad);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);
    EmulatorProcess emulator({"--bad", bad});
    QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
    RawClient client;
    QVERIFY(client.connectTo(emulator.port()));

    QCOMPARE(client.ask(command), reply);
    QCOMPARE(client.ask("{GB}"), QByteArray("B6000_\r\n")); // other letters untouched
}

void TestEmulatorFaults::split_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("framed reply") << QByteArray("{GN}") << QByteArray("N1234_\r\n");
    // One empty file gives count 2, status 201 and the padded name, ten bytes without CR LF. The
    // literal is broken after \xC9 because the C of CUT01 would be read as another hex digit.
    QTest::newRow("listing") << QByteArray("{>}")
                             << QByteArray("\x02\xC9"
                                           "CUT01   ");
}

// Two arrivals a pause apart, neither of them empty, together the whole reply.
void TestEmulatorFaults::split() {
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);
    QTemporaryDir card;
    QFile file(card.filePath("CUT01"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    EmulatorProcess emulator({"--card", card.path(), "--split"});
    QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
    RawClient client;
    QVERIFY(client.connectTo(emulator.port()));

    client.send(command);
    // readArrival() hands over what has come so far without waiting for a full reply, which is
    // what makes the split visible.
    const QByteArray first = client.readArrival();
    QElapsedTimer gap;
    gap.start();
    QVERIFY(!first.isEmpty());
    // A first arrival as long as the reply would mean that nothing was split.
    QVERIFY2(first.size() < reply.size(), first.constData());
    QCOMPARE(first + client.read(reply.size() - first.size()), reply);
    // The clock starts when the client has the first part, not when the emulator sent it, so half
    // of the pause is accepted.
    QVERIFY2(gap.elapsed() >= 25, qPrintable(QString::number(gap.elapsed()))); // pause 50 ms
}

void TestEmulatorFaults::noCrlfPair_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("query") << QByteArray("{GN}") << QByteArray("#_N1234_\r\n");
    QTest::newRow("acknowledgement") << QByteArray("{/X\\}") << QByteArray("#_E_\r\n");
}

// Both replies in one arrival, with no CR LF between them.
void TestEmulatorFaults::noCrlfPair() {
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);
    EmulatorProcess emulator({"--no-crlf-pair"});
    QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
    RawClient client;
    QVERIFY(client.connectTo(emulator.port()));

    client.send(command);
    // readArrival() is used on purpose: readReply() would go on collecting until the CR LF and so
    // hide a pair that came in two arrivals.
    QCOMPARE(client.readArrival(), reply);
}

// Unasked, after the given time: "P_" and then the listing, once per connection.
void TestEmulatorFaults::pushAfter() {
    QTemporaryDir card;
    QFile file(card.filePath("CUT01"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    EmulatorProcess emulator({"--card", card.path(), "--push-after", "300"});
    QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
    RawClient client;
    QElapsedTimer timer;
    // Started before connecting, so that the measured time includes all of the emulator's wait and
    // cannot fall short of it.
    timer.start();
    QVERIFY(client.connectTo(emulator.port()));

    // The client has sent nothing, so whatever arrives is the push: first the framed part, then
    // ten raw bytes of listing for the one file.
    QCOMPARE(client.readReply(), QByteArray("P_\r\n"));
    QVERIFY2(timer.elapsed() >= 300, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(client.read(10), QByteArray("\x02\xC9"
                                         "CUT01   "));
    // 500 ms is longer than the push time of 300 ms, so a push that repeated itself would be seen.
    QCOMPARE(client.readFor(500), QByteArray());
}

void TestEmulatorFaults::refuse() {
    EmulatorProcess emulator({"--refuse"});
    QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorText()));
    for (int attempt = 0; attempt < 2; ++attempt) {
        RawClient client;
        // The connect itself succeeds; the refusal shows as a line that closes without answering.
        QVERIFY(client.connectTo(emulator.port()));
        client.send("{GN}");
        QVERIFY(client.waitForClosed());
        // waitForClosed() has already moved any last bytes into the client's buffer, so a wait of
        // 0 ms is enough to see them.
        QCOMPARE(client.readFor(0), QByteArray());
    }
    // One trace line for each of the two attempts, so the emulator went on listening after the
    // first.
    QVERIFY(emulator.waitForTrace("refuse", 1000, 2));
}

// This class gets a main() of its own, so it is built as a separate program from the other
// emulator tests.
QTEST_GUILESS_MAIN(TestEmulatorFaults)
#include "test_emulator_faults.moc"
