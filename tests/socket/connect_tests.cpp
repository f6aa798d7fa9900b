// Opening and closing the connection to the controller.
#include "socket/client_fixture.h"

#include <thread>

using namespace std::chrono;

// The main path: the client connects, its command arrives, and the reply
// reaches a reader that was already waiting for it.
TEST_CASE(connectsSendsAndReceives) {
    LoopbackPeer peer;
    REQUIRE(peer.Listening());
    TcpClient client;
    PieceLog log(client);
    REQUIRE(ConnectTo(client, peer));
    CHECK(client.Active());

    CHECK_EQ(client.SendText("{GN}"), SendResult::Sent);
    CHECK(peer.WaitFor("{GN}", 2s));
    auto receive = std::async(std::launch::async, [&] { return client.ReceiveLine(); });
    std::this_thread::sleep_for(100ms);
    CHECK(peer.Send("N1234_\r\n"));
    const bool returned = receive.wait_for(2s) == std::future_status::ready;
    if (!returned)
        client.SetActive(false);
    REQUIRE(returned);
    CHECK_EQ(receive.get(), ReceiveResult::Piece);
    CHECK_EQ(log.Pieces(), std::vector<std::string>{"N1234_\r\n"});
    CHECK(client.Connected());
}

// A controller that is off: the connect fails quietly and the client stays
// active, so a second activation tries nothing until it is deactivated.
TEST_CASE(refusedConnectStaysActive) {
    TcpSocket closed; // bound, so nobody else takes the port, but not listening
    REQUIRE(closed.Valid() && closed.BindLoopback(0));
    TcpClient client;
    Address(client, closed.LocalPort());
    client.SetActive(true);
    CHECK(client.Active());
    CHECK(!client.Connected());
    CHECK(client.ConnectOutcome() == ConnectResult::Refused);
    CHECK_EQ(client.SendText("{GN}"), SendResult::NotConnected);
    CHECK_EQ(ReceiveWithin(client, 2s), std::optional(ReceiveResult::Idle));

    REQUIRE(closed.Listen(4));
    client.SetActive(true);
    CHECK(!client.Connected());
    CHECK_EQ(closed.WaitReadable(300ms), TcpSocket::Wait::TimedOut);

    client.SetActive(false);
    client.SetActive(true);
    CHECK(client.Connected());
    CHECK(client.ConnectOutcome() == ConnectResult::Connected);
    CHECK_EQ(closed.WaitReadable(2s), TcpSocket::Wait::Ready);
}

// Texts the operator may have mistyped: nothing is connected, nothing
// waits, and the client stays usable for the next address.
TEST_CASE(invalidAddressConnectsNothing) {
    const struct {
        const char* name;
        const char* host;
        const char* port;
    } rows[] = {
        {"octal group with 8", "1.2.3.08", "23"},
        {"group above 255", "256.0.0.1", "23"},
        {"empty host", "", "23"},
        {"letters for a port", "127.0.0.1", "abc"},
        {"empty port", "127.0.0.1", ""},
    };
    for (const auto& row : rows) {
        harness::Row name(row.name);
        TcpClient client;
        client.SetRemoteHost(row.host);
        client.SetRemotePort(row.port);
        const auto start = steady_clock::now();
        client.SetActive(true);
        CHECK(steady_clock::now() - start < 1s);
        CHECK(client.Active());
        CHECK(!client.Connected());
        CHECK(client.ConnectOutcome() == ConnectResult::Refused);
        CHECK_EQ(client.SendText("{GN}"), SendResult::NotConnected);
        CHECK_EQ(ReceiveWithin(client, 1s), std::optional(ReceiveResult::Idle));
    }
}

TEST_CASE(portUsesLow16Bits) {
    LoopbackPeer peer({.port = 34463});
    if (!peer.Listening())
        throw harness::Skip{"127.0.0.1:34463 is taken"};
    TcpClient client;
    client.SetRemoteHost("127.0.0.1");
    client.SetRemotePort("99999");
    client.SetActive(true);
    CHECK(client.Connected());
    CHECK(peer.WaitForConnections(1, 2s));
}

// A controller that does not answer the connect (its queue of connections
// is full): the connect says so once its bound has passed, and closing the
// client cuts it short.
TEST_CASE(closeCutsConnectShort) {
    TcpSocket listener;
    REQUIRE(listener.Valid() && listener.BindLoopback(0) && listener.Listen(0));
    std::vector<std::unique_ptr<TcpSocket>> waiting;
    bool queueFull = false;
    for (int i = 0; i < 8 && !queueFull; ++i) {
        waiting.push_back(std::make_unique<TcpSocket>());
        queueFull = waiting.back()->Connect(0x7F000001, listener.LocalPort(), 300ms) !=
                    ConnectResult::Connected;
    }
    if (!queueFull)
        throw harness::Skip{"the system answers every connect at once"};

    TcpClient client;
    Address(client, listener.LocalPort());
    auto connect = std::async(std::launch::async, [&] { client.SetActive(true); });
    CHECK(connect.wait_for(300ms) == std::future_status::timeout);
    const auto start = steady_clock::now();
    client.SetActive(false);
    CHECK(connect.wait_for(1s) == std::future_status::ready);
    connect.wait();
    CHECK(steady_clock::now() - start < 1s);
    CHECK(!client.Active());
    CHECK(!client.Connected());

    client.ConnectTimeout = 200ms;
    client.SetActive(true);
    CHECK(!client.Connected());
    CHECK(client.ConnectOutcome() == ConnectResult::NoAnswer);
}

// At the end of the program a reader that only now reaches its connect
// must not open a connection behind the closing.
TEST_CASE(closedForGoodNeverConnectsAgain) {
    LoopbackPeer peer;
    REQUIRE(peer.Listening());
    TcpClient client;
    REQUIRE(ConnectTo(client, peer));
    client.CloseForGood();
    CHECK(!client.Active());
    client.SetActive(true);
    CHECK(!client.Active());
    CHECK(!client.Connected());
    std::this_thread::sleep_for(200ms);
    CHECK_EQ(peer.Connections(), 1);
}

TEST_CASE(addressChange) {
    const struct {
        const char* name;
        bool changeHost;
        bool sameValue;
    } rows[] = {
        {"same port", false, true},
        {"other port", false, false},
        {"same host", true, true},
        {"other host", true, false},
    };
    for (const auto& row : rows) {
        harness::Row name(row.name);
        LoopbackPeer peer;
        REQUIRE(peer.Listening());
        TcpClient client;
        REQUIRE(ConnectTo(client, peer));
        if (row.changeHost)
            client.SetRemoteHost(row.sameValue ? "127.0.0.1" : "localhost");
        else
            client.SetRemotePort(row.sameValue ? std::to_string(peer.Port()) : "1");

        CHECK_EQ(client.Active(), row.sameValue);
        CHECK_EQ(client.Connected(), row.sameValue);
        CHECK_EQ(client.SendText("{GN}"),
                 row.sameValue ? SendResult::Sent : SendResult::NotConnected);
        CHECK_EQ(peer.WaitFor("{GN}", row.sameValue ? 2000ms : 200ms), row.sameValue);
        CHECK_EQ(peer.Connections(), 1);
    }
}

// The controller's connection probes itself when idle, so that a pulled
// cable is noticed; a socket that has not connected does not.
TEST_CASE(connectionKeepsItselfAlive) {
    LoopbackPeer peer;
    REQUIRE(peer.Listening());
    TcpSocket unconnected;
    REQUIRE(unconnected.Valid());
    CHECK(!unconnected.KeepAliveNow().on);

    TcpSocket socket;
    REQUIRE(socket.Valid() &&
            socket.Connect(0x7f000001, peer.Port(), 2s) == ConnectResult::Connected);
    const TcpSocket::KeepAliveState state = socket.KeepAliveNow();
    CHECK(state.on);
#ifdef _WIN32
    // Older systems and Wine may not tell the timing; when told, it is ours.
    if (state.timing)
        CHECK(*state.timing == ControllerKeepAlive);
#else
    REQUIRE(state.timing.has_value());
    CHECK_EQ(state.timing->idle.count(), 5);
    CHECK_EQ(state.timing->interval.count(), 1);
    CHECK_EQ(state.timing->probes, 3);
#endif
}
