// Receiving the controller's replies piece by piece, and the end of the
// connection as the reader sees it.
#include "socket/client_fixture.h"

#include <thread>

using namespace std::chrono;

// The controller sends everything and closes before the client reads, so
// each piece is cut by the rules alone; after the close every receive
// returns Ended at once.
TEST_CASE(receivesPieces) {
    const std::string x510(510, 'x'), x511(511, 'x'), x89(89, 'x');
    const std::string zeroFirst("ab\0cd\r\nef\r\n", 11);
    const struct {
        const char* name;
        std::string sent;
        std::vector<std::string> pieces;
    } rows[] = {
        {"two replies in one segment", "N1234_\r\nM0.5_\r\n", {"N1234_\r\n", "M0.5_\r\n"}},
        {"600 bytes without CR LF", x511 + x89, {x511, x89}},
        {"line longer than a piece", x511 + x89 + "\r\n", {x511, x89 + "\r\n"}},
        {"CR LF across the piece limit", x510 + "\r\nB6000_\r\n", {x510 + "\r", "\nB6000_\r\n"}},
        {"zero byte stops the search", zeroFirst, {zeroFirst}},
        {"zero byte after the line",
         std::string("ab\r\n\0c\r\n", 8),
         {"ab\r\n", std::string("\0c\r\n", 4)}},
        {"nothing before closing", "", {}},
    };
    for (const auto& row : rows) {
        harness::Row name(row.name);
        LoopbackPeer peer;
        REQUIRE(peer.Listening());
        TcpClient client;
        PieceLog log(client);
        REQUIRE(ConnectTo(client, peer));
        CHECK(peer.Send(row.sent));
        peer.CloseConnection();
        std::this_thread::sleep_for(50ms);

        for (size_t piece = 0; piece < row.pieces.size(); ++piece)
            CHECK_EQ(ReceiveWithin(client, 2s), std::optional(ReceiveResult::Piece));
        CHECK_EQ(log.Pieces(), row.pieces);
        for (int again = 0; again < 2; ++again)
            CHECK_EQ(ReceiveWithin(client, 2s), std::optional(ReceiveResult::Ended));
        CHECK(!client.Connected());
    }
}

TEST_CASE(closeUnblocksReceiveOnOtherThread) {
    LoopbackPeer peer;
    REQUIRE(peer.Listening());
    TcpClient client;
    REQUIRE(ConnectTo(client, peer));
    auto receive = std::async(std::launch::async, [&] { return client.ReceiveLine(); });
    CHECK(receive.wait_for(200ms) == std::future_status::timeout); // blocked: quiet controller

    client.SetActive(false);
    const bool returned = receive.wait_for(1s) == std::future_status::ready;
    if (!returned)
        peer.CloseConnection(); // lets the thread go before the test ends
    REQUIRE(returned);
    CHECK_EQ(receive.get(), ReceiveResult::Idle);
    CHECK(!client.Active());
    CHECK(!client.Connected());
}

// A controller that switches off or reboots: the waiting reader learns it at
// once, sends are refused, and only a deactivation lets the client connect
// again.
TEST_CASE(controllerEndsConnection) {
    const struct {
        const char* name;
        bool reset;
    } rows[] = {{"closed", false}, {"reset", true}};
    for (const auto& row : rows) {
        harness::Row name(row.name);
        LoopbackPeer peer;
        REQUIRE(peer.Listening());
        TcpClient client;
        REQUIRE(ConnectTo(client, peer));
        auto receive = std::async(std::launch::async, [&] { return client.ReceiveLine(); });
        std::this_thread::sleep_for(100ms);
        if (row.reset)
            peer.ResetConnection();
        else
            peer.CloseConnection();
        const bool returned = receive.wait_for(2s) == std::future_status::ready;
        if (!returned)
            client.SetActive(false);
        REQUIRE(returned);
        CHECK_EQ(receive.get(), ReceiveResult::Ended);
        CHECK(!client.Connected());
        CHECK(client.Active());
        CHECK_EQ(ReceiveWithin(client, 1s), std::optional(ReceiveResult::Ended));
        const SendResult late = client.SendText("{GN}");
        CHECK(late == SendResult::NotConnected || late == SendResult::Failed);

        client.SetActive(true); // still active: nothing happens
        CHECK(!client.Connected());
        client.SetActive(false);
        client.SetActive(true);
        CHECK(client.Connected());
        CHECK(peer.WaitForConnections(2, 2s));
        CHECK_EQ(client.SendText("{GN}"), SendResult::Sent);
        CHECK(peer.WaitFor("{GN}", 2s));
    }
}
