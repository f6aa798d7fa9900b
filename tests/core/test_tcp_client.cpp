/*
 * Runs TcpClient against listeners on the loopback address and checks the parsing of addresses and
 * ports by table. Address and ConnectTo prepare the client: host and port come first, then
 * activation, since a changed address ends a connection. The peer then sends or closes from its
 * end, and ReceiveWithin calls the blocking ReceiveLine on another thread, so a client that hangs
 * fails a test rather than stopping the run. Deactivating the client is what frees such a blocked
 * call.
 */
#include "link/inet_address.h"
#include "link/tcp_client.h"
#include "support/closed_port.h"
#include "support/scripted_peer.h"

#include <QTest>

#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Takes the address as a number with the first group in the highest byte: 0xC0A8006A gives
// 192.168.0.106. A missing address becomes a text, so the tables can expect it like any other
// result.
Bytes Dotted(std::optional<uint32_t> address) {
    if (!address)
        return "invalid";
    return Bytes::number(*address >> 24) + "." + Bytes::number((*address >> 16) & 255) + "." +
           Bytes::number((*address >> 8) & 255) + "." + Bytes::number(*address & 255);
}

void Address(TcpClient& client, uint16_t port) {
    client.SetRemoteHost("127.0.0.1");
    client.SetRemotePort(Bytes::number(port));
}

bool ConnectTo(TcpClient& client, ScriptedPeer& peer) {
    Address(client, peer.Port());
    client.SetActive(true);
    // The system can complete a connection before the peer has accepted it, so the client being
    // connected is not enough; the tests need the peer's side as well.
    return client.Connected() && QTest::qWaitFor([&] { return peer.Connections() == 1; }, 5000);
}

// ReceiveLine on another thread, waited for at most `bound`; empty when it
// is still blocked then (it is unblocked by closing the client).
std::optional<bool> ReceiveWithin(TcpClient& client, std::chrono::milliseconds bound) {
    auto receive = std::async(std::launch::async, [&] { return client.ReceiveLine(); });
    if (receive.wait_for(bound) == std::future_status::ready)
        return receive.get();
    // Must come before the return: the future's destructor waits for its thread, which also still
    // uses client.
    client.SetActive(false);
    receive.wait();
    return std::nullopt;
}

} // namespace

class TestTcpClient : public QObject {
    Q_OBJECT

  private slots:
    void receivesPieces_data();
    void receivesPieces();
    void closeUnblocksReceiveOnOtherThread();
    void portUsesLow16Bits();
    void refusedConnectStaysActive();
    void closedForGoodNeverConnectsAgain();
    void sendAfterPeerClosedIsHarmless();
    void sendsWholeTextsWithoutInterleaving();
    void addressChange_data();
    void addressChange();
    void parsesDottedAddress_data();
    void parsesDottedAddress();
    void resolvesAddress_data();
    void resolvesAddress();
    void parsesPort_data();
    void parsesPort();
};

// A piece holds at most 511 bytes, and one call may deliver several. A call ends with a piece that
// closes a line by CR LF, or with the connection.
void TestTcpClient::receivesPieces_data() {
    QTest::addColumn<Bytes>("sent");
    QTest::addColumn<QList<QByteArrayList>>("pieces"); // per ReceiveLine call

    const Bytes x510(510, 'x'), x511(511, 'x'), x89(89, 'x');
    QTest::newRow("two replies") << Bytes("N1234_\r\nM0.5_\r\n")
                                 << QList<QByteArrayList>{{"N1234_\r\n"}, {"M0.5_\r\n"}};
    QTest::newRow("600 bytes without CR LF") << x511 + x89 << QList<QByteArrayList>{{x511, x89}};
    QTest::newRow("line longer than a piece") << x511 + x89 + "\r\n"
                                              << QList<QByteArrayList>{{x511, x89 + "\r\n"}};
    // 510 x and the CR fill the first piece. The LF opens the second one, so this line end is not
    // seen and the call goes on to the next CR LF.
    QTest::newRow("CR LF across the piece limit")
        << x510 + "\r\nB6000_\r\n"
        << QList<QByteArrayList>{{x510 + "\r", "\nB6000_\r\n"}};
    // The length is given because a text taken from a pointer alone would end at the zero byte.
    // Both CR LF stand behind that byte, so neither cuts the bytes.
    const Bytes zeroFirst("ab\0cd\r\nef\r\n", 11);
    QTest::newRow("zero byte stops the search") << zeroFirst << QList<QByteArrayList>{{zeroFirst}};
    QTest::newRow("zero byte after the line")
        << Bytes("ab\r\n\0c\r\n", 8) << QList<QByteArrayList>{{"ab\r\n"}, {Bytes("\0c\r\n", 4)}};
    QTest::newRow("nothing before closing") << Bytes() << QList<QByteArrayList>{};
}

// The controller sends everything and closes before the client reads, so
// each piece is cut by the rules alone; after the close every receive
// returns at once without a piece.
void TestTcpClient::receivesPieces() {
    QFETCH(Bytes, sent);
    QFETCH(QList<QByteArrayList>, pieces);

    ScriptedPeer peer;
    TcpClient client;
    QVERIFY(ConnectTo(client, peer));
    std::mutex mutex;
    QByteArrayList received;
    // Called on the thread that runs ReceiveLine, hence the lock around received.
    client.OnReceive = [&](const char* bytes, int count) {
        std::lock_guard lock(mutex);
        received.append(Bytes(bytes, count));
    };
    peer.Send(sent);
    peer.CloseConnection();
    QTest::qWait(50);

    QList<QByteArrayList> calls;
    // Ten calls are more than any row needs; the bound stops a client that would deliver without
    // end.
    for (int call = 0; call < 10; ++call) {
        const auto delivered = ReceiveWithin(client, 2s);
        QVERIFY2(delivered, "ReceiveLine still blocked");
        std::lock_guard lock(mutex);
        // ReceiveLine must return true exactly when it delivered at least one piece.
        QCOMPARE(*delivered, !received.isEmpty());
        if (!*delivered)
            break;
        calls.append(received);
        received.clear();
    }
    QCOMPARE(calls, pieces);
    for (int again = 0; again < 2; ++again)
        QCOMPARE(ReceiveWithin(client, 2s), std::optional<bool>(false));
}

void TestTcpClient::closeUnblocksReceiveOnOtherThread() {
    ScriptedPeer peer;
    TcpClient client;
    QVERIFY(ConnectTo(client, peer));
    auto receive = std::async(std::launch::async, [&] { return client.ReceiveLine(); });
    QVERIFY(receive.wait_for(200ms) == std::future_status::timeout); // blocked: quiet peer

    client.SetActive(false);
    const bool returned = receive.wait_for(2s) == std::future_status::ready;
    if (!returned)
        peer.CloseConnection(); // lets the thread go before the test ends
    QVERIFY(returned);
    QCOMPARE(receive.get(), false);
    QVERIFY(!client.Active());
    QVERIFY(!client.Connected());
}

void TestTcpClient::portUsesLow16Bits() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // 34463 is 99999 - 65536, the low 16 bits of the port text given to the client below.
    address.sin_port = htons(34463);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0) {
        ::close(listener);
        QSKIP("127.0.0.1:34463 is taken");
    }
    TcpClient client;
    client.SetRemoteHost("127.0.0.1");
    client.SetRemotePort("99999");
    client.SetActive(true);
    // A waiting connection makes the listener readable, so poll proves the connect without
    // accepting it.
    pollfd fds{listener, POLLIN, 0};
    const bool pending = ::poll(&fds, 1, 2000) == 1;
    ::close(listener);
    // Checked only after the listener is closed, as a failing check returns at once and would
    // leave it open.
    QVERIFY(client.Connected());
    QVERIFY(pending);
}

// A controller that is off: the connect fails quietly and the client stays
// active, so a second activation tries nothing until it is deactivated.
void TestTcpClient::refusedConnectStaysActive() {
    ClosedPort closed;
    TcpClient client;
    Address(client, closed.Port());
    client.SetActive(true);
    QVERIFY(client.Active());
    QVERIFY(!client.Connected());
    client.SendText("{GN}");
    QCOMPARE(ReceiveWithin(client, 2s), std::optional<bool>(false));

    // The port accepts connections from here on, so a missing connection now comes from the client
    // still being active.
    closed.Listen();
    client.SetActive(true);
    QVERIFY(!client.Connected());
    QVERIFY(!closed.ConnectionPending(300ms));

    client.SetActive(false);
    client.SetActive(true);
    QVERIFY(client.Connected());
    QVERIFY(closed.ConnectionPending(2000ms));
}

// At the end of the program a reader that only now reaches its connect
// must not open a connection behind the closing.
void TestTcpClient::closedForGoodNeverConnectsAgain() {
    ScriptedPeer peer;
    TcpClient client;
    QVERIFY(ConnectTo(client, peer));
    client.CloseForGood();
    QVERIFY(!client.Active());
    client.SetActive(true);
    QVERIFY(!client.Active());
    QVERIFY(!client.Connected());
    // Leaves time for a wrongly opened connection to reach the peer; the count of 1 is the one
    // made by ConnectTo.
    QTest::qWait(200);
    QCOMPARE(peer.Connections(), 1);
}

// Sending on a connection the controller has closed must neither fail
// loudly nor raise SIGPIPE, which would end the program.
void TestTcpClient::sendAfterPeerClosedIsHarmless() {
    TcpClient never;
    never.SendText("{GN}"); // never activated

    ScriptedPeer peer;
    TcpClient client;
    QVERIFY(ConnectTo(client, peer));
    peer.CloseConnection();
    QCOMPARE(ReceiveWithin(client, 2s), std::optional<bool>(false)); // the close has arrived
    // The first send after the close can still succeed and draw a reset; the pauses let it arrive,
    // so later sends meet a broken connection.
    for (int i = 0; i < 5; ++i) {
        client.SendText("{GN}");
        QTest::qWait(10);
    }
    QVERIFY(client.Active());
}

// Texts larger than the socket buffers, from two threads at once: each must
// arrive as one run of its own bytes.
void TestTcpClient::sendsWholeTextsWithoutInterleaving() {
    ScriptedPeer peer;
    TcpClient client;
    QVERIFY(ConnectTo(client, peer));
    constexpr qsizetype kTextSize = 4 << 20;
    constexpr int kTextsPerThread = 3;
    const auto sender = [&](char fill) {
        const Bytes text(kTextSize, fill);
        for (int i = 0; i < kTextsPerThread; ++i)
            client.SendText(text);
    };
    std::thread a(sender, 'A'), b(sender, 'B');
    a.join();
    b.join();

    // 2 threads x 3 texts x 4 MiB = 25165824 bytes.
    const qsizetype total = 2 * kTextsPerThread * kTextSize;
    QVERIFY(QTest::qWaitFor([&] { return peer.Received().size() >= total; }, 10000));
    const Bytes received = peer.Received();
    QCOMPARE(received.size(), total);
    // The texts are equally long, so whole runs fall exactly on these steps, whichever thread went
    // first. One foreign byte makes the count too small.
    for (qsizetype at = 0; at < total; at += kTextSize) {
        const Bytes text = received.mid(at, kTextSize);
        QVERIFY2(text.count(text[0]) == kTextSize, qPrintable(QString("text at %1").arg(at)));
    }
}

void TestTcpClient::addressChange_data() {
    QTest::addColumn<bool>("changeHost");
    QTest::addColumn<bool>("sameValue");

    QTest::newRow("same port") << false << true;
    QTest::newRow("other port") << false << false;
    QTest::newRow("same host") << true << true;
    QTest::newRow("other host") << true << false;
}

void TestTcpClient::addressChange() {
    QFETCH(bool, changeHost);
    QFETCH(bool, sameValue);

    ScriptedPeer peer;
    TcpClient client;
    QVERIFY(ConnectTo(client, peer));
    // localhost leads to the same address but is another text, and that alone must end the
    // connection.
    if (changeHost)
        client.SetRemoteHost(sameValue ? "127.0.0.1" : "localhost");
    else
        client.SetRemotePort(sameValue ? Bytes::number(peer.Port()) : Bytes("1"));

    QCOMPARE(client.Active(), sameValue);
    QCOMPARE(client.Connected(), sameValue);
    client.SendText("{GN}");
    // The longer wait is for a text that must arrive; where none may arrive the full time passes,
    // so it is kept short.
    QCOMPARE(peer.WaitFor("{GN}", 1, sameValue ? 2000ms : 200ms), sameValue);
    QCOMPARE(peer.Connections(), 1);
}

// The last group fills all bytes the groups before it leave: in 10.1.258 it covers two, and 258 =
// 1 * 256 + 2 gives 10.1.1.2. A leading 0 makes a group octal, so 08 is invalid, and 0x makes it
// hexadecimal.
void TestTcpClient::parsesDottedAddress_data() {
    QTest::addColumn<Bytes>("text");
    QTest::addColumn<Bytes>("address");

    QTest::newRow("padded groups") << Bytes("192.168.000.106") << Bytes("192.168.0.106");
    QTest::newRow("leading 0 is octal") << Bytes("010.0.0.1") << Bytes("8.0.0.1");
    QTest::newRow("hexadecimal group") << Bytes("0x7f.1") << Bytes("127.0.0.1");
    QTest::newRow("two groups") << Bytes("127.1") << Bytes("127.0.0.1");
    QTest::newRow("three groups") << Bytes("10.1.258") << Bytes("10.1.1.2");
    QTest::newRow("one group") << Bytes("4294967295") << Bytes("255.255.255.255");
    QTest::newRow("group above 255") << Bytes("256.1.1.1") << Bytes("invalid");
    QTest::newRow("last group above 255") << Bytes("1.2.3.256") << Bytes("invalid");
    QTest::newRow("one group above 32 bits") << Bytes("4294967296") << Bytes("invalid");
    QTest::newRow("five groups") << Bytes("1.2.3.4.5") << Bytes("invalid");
    QTest::newRow("empty") << Bytes() << Bytes("invalid");
    QTest::newRow("empty group") << Bytes("1..2") << Bytes("invalid");
    QTest::newRow("8 in octal group") << Bytes("1.2.3.08") << Bytes("invalid");
    QTest::newRow("letter") << Bytes("1.2.3.4a") << Bytes("invalid");
}

void TestTcpClient::parsesDottedAddress() {
    QFETCH(Bytes, text);
    QFETCH(Bytes, address);
    QCOMPARE(Dotted(ParseDottedAddress(text)), address);
}

void TestTcpClient::resolvesAddress_data() {
    QTest::addColumn<Bytes>("host");
    QTest::addColumn<Bytes>("address");

    QTest::newRow("dotted") << Bytes("192.168.000.106") << Bytes("192.168.0.106");
    // Digits that fail as a dotted address must not be looked up as a host name.
    QTest::newRow("bad dotted is no name") << Bytes("1.2.3.08") << Bytes("invalid");
    QTest::newRow("host name") << Bytes("localhost") << Bytes("127.0.0.1");
    QTest::newRow("empty") << Bytes() << Bytes("invalid");
}

void TestTcpClient::resolvesAddress() {
    QFETCH(Bytes, host);
    QFETCH(Bytes, address);
    QCOMPARE(Dotted(ResolveAddress(host)), address);
}

// The number is cut to its low 16 bits: 99999 gives 34463, and -1 gives 65535. $ starts a
// hexadecimal number, $17 = 16 + 7 = 23.
void TestTcpClient::parsesPort_data() {
    QTest::addColumn<Bytes>("text");
    QTest::addColumn<int>("port"); // -1: no port

    QTest::newRow("telnet") << Bytes("23") << 23;
    QTest::newRow("low 16 bits") << Bytes("99999") << 34463;
    QTest::newRow("65536 wraps to 0") << Bytes("65536") << 0;
    QTest::newRow("hexadecimal") << Bytes("$17") << 23;
    QTest::newRow("negative") << Bytes("-1") << 65535;
    QTest::newRow("trailing letter") << Bytes("23x") << -1;
    QTest::newRow("empty") << Bytes() << -1;
}

void TestTcpClient::parsesPort() {
    QFETCH(Bytes, text);
    QFETCH(int, port);
    const auto parsed = ParsePort(text);
    // Widened to int so that -1 for no port stays distinct from the valid results 65535 and 0.
    QCOMPARE(parsed ? int(*parsed) : -1, port);
}

QTEST_GUILESS_MAIN(TestTcpClient)
#include "test_tcp_client.moc"
