// Sending to the controller: whole texts, bounded in time, and harmless
// when the controller has gone.
#include "socket/client_fixture.h"

#include <algorithm>
#include <thread>

using namespace std::chrono;

// Sending on a connection the controller has closed must not raise SIGPIPE,
// which would end the program; the send that meets the closed connection
// fails and breaks it.
TEST_CASE(sendAfterControllerClosedIsHarmless) {
    TcpClient never;
    CHECK_EQ(never.SendText("{GN}"), SendResult::NotConnected); // never activated
    CHECK_EQ(never.ReceiveLine(), ReceiveResult::Idle);

    LoopbackPeer peer;
    REQUIRE(peer.Listening());
    TcpClient client;
    REQUIRE(ConnectTo(client, peer));
    peer.CloseConnection();
    std::this_thread::sleep_for(50ms);
    std::vector<SendResult> results;
    for (int i = 0; i < 5; ++i) {
        results.push_back(client.SendText("{GN}"));
        std::this_thread::sleep_for(10ms);
    }
    const auto failed = std::find(results.begin(), results.end(), SendResult::Failed);
    CHECK(failed != results.end());
    if (failed != results.end())
        CHECK(std::all_of(failed + 1, results.end(),
                          [](SendResult r) { return r == SendResult::NotConnected; }));
    CHECK(!client.Connected());
    CHECK(client.Active());
}

// Texts larger than the socket buffers, from two threads at once: each must
// arrive as one run of its own bytes.
TEST_CASE(sendsWholeTextsWithoutInterleaving) {
    LoopbackPeer peer;
    REQUIRE(peer.Listening());
    TcpClient client;
    REQUIRE(ConnectTo(client, peer));
    constexpr size_t kTextSize = 4 << 20;
    constexpr int kTextsPerThread = 3;
    std::vector<SendResult> results[2];
    const auto sender = [&](char fill, std::vector<SendResult>& out) {
        const std::string text(kTextSize, fill);
        for (int i = 0; i < kTextsPerThread; ++i)
            out.push_back(client.SendText(text));
    };
    std::thread a(sender, 'A', std::ref(results[0])), b(sender, 'B', std::ref(results[1]));
    a.join();
    b.join();
    const std::vector<SendResult> allSent(kTextsPerThread, SendResult::Sent);
    CHECK_EQ(results[0], allSent);
    CHECK_EQ(results[1], allSent);

    const size_t total = 2 * kTextsPerThread * kTextSize;
    CHECK(peer.WaitForReceived(total, 10s));
    const std::string received = peer.Received();
    REQUIRE(received.size() == total);
    for (size_t at = 0; at < total; at += kTextSize) {
        const std::string_view text(received.data() + at, kTextSize);
        harness::Row name("text at " + std::to_string(at));
        CHECK(size_t(std::count(text.begin(), text.end(), text[0])) == kTextSize);
    }
}

// A controller whose network side lives on but that stopped reading: once
// the buffers are full a send gives up within SendBound, the connection is
// broken, and the waiting reader learns it at once.
TEST_CASE(sendToControllerThatStoppedReadingTimesOut) {
    LoopbackPeer peer({.reads = false, .receiveBuffer = 4096});
    REQUIRE(peer.Listening());
    TcpClient client;
    client.SendBound = 300ms;
    REQUIRE(ConnectTo(client, peer));
    auto receive = std::async(std::launch::async, [&] { return client.ReceiveLine(); });

    const std::string block(64 * 1024, 'x');
    const auto start = steady_clock::now();
    SendResult result = SendResult::Sent;
    int sends = 0;
    while (result == SendResult::Sent && sends < 1000 && steady_clock::now() - start < 10s) {
        result = client.SendText(block);
        ++sends;
    }
    const auto took = steady_clock::now() - start;
    CHECK_EQ(result, SendResult::TimedOut);
    CHECK(took < 5s);
    CHECK(!client.Connected());

    const bool returned = receive.wait_for(1s) == std::future_status::ready;
    if (!returned)
        client.SetActive(false);
    REQUIRE(returned);
    CHECK_EQ(receive.get(), ReceiveResult::Ended);
    CHECK_EQ(client.SendText("{GN}"), SendResult::NotConnected);
}
