// Sending to the controller: whole texts, bounded in time, and harmless
// when the controller has gone.
#include "socket/client_fixture.h"

#include <algorithm>
#include <iterator>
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

// A run of texts in one turn, from one thread, while another thread sends
// texts of its own: each run arrives whole and in order, with nothing of
// the other thread's between its texts, and each text of either whole.
TEST_CASE(runOfTextsArrivesWholeWithNothingBetween) {
    LoopbackPeer peer;
    REQUIRE(peer.Listening());
    TcpClient client;
    REQUIRE(ConnectTo(client, peer));
    constexpr size_t kTextSize = 1 << 20;
    constexpr int kRuns = 3;
    const std::string a(kTextSize, 'a'), b(kTextSize, 'b'), c(kTextSize, 'c');
    const std::string_view run[] = {a, b, c};
    std::vector<SendResult> runs, singles;
    std::thread runner([&] {
        for (int i = 0; i < kRuns; ++i)
            runs.push_back(client.SendEach(run));
    });
    std::thread single([&] {
        const std::string text(kTextSize, 'X');
        for (int i = 0; i < kRuns; ++i)
            singles.push_back(client.SendText(text));
    });
    runner.join();
    single.join();
    const std::vector<SendResult> allSent(kRuns, SendResult::Sent);
    CHECK_EQ(runs, allSent);
    CHECK_EQ(singles, allSent);

    const size_t total = (std::size(run) + 1) * kRuns * kTextSize;
    CHECK(peer.WaitForReceived(total, 10s));
    const std::string received = peer.Received();
    REQUIRE(received.size() == total);
    // Each text is one letter throughout; the letters read a, b, c for each
    // run, with X only before an a or after a c.
    std::string letters;
    for (size_t at = 0; at < total; at += kTextSize) {
        const std::string_view text(received.data() + at, kTextSize);
        harness::Row name("text at " + std::to_string(at));
        CHECK(size_t(std::count(text.begin(), text.end(), text[0])) == kTextSize);
        letters += text[0];
    }
    std::string withoutSingles;
    std::copy_if(letters.begin(), letters.end(), std::back_inserter(withoutSingles),
                 [](char l) { return l != 'X'; });
    CHECK_EQ(withoutSingles, std::string("abcabcabc"));
    CHECK(letters.find("aX") == std::string::npos);
    CHECK(letters.find("bX") == std::string::npos);
}

// A run to a controller that stopped reading: the run gives up within
// SendBound of the text that had to wait, breaks the connection, and the
// texts after it are not sent.
TEST_CASE(runToControllerThatStoppedReadingTimesOut) {
    LoopbackPeer peer({.reads = false, .receiveBuffer = 4096});
    REQUIRE(peer.Listening());
    TcpClient client;
    client.SendBound = 300ms;
    REQUIRE(ConnectTo(client, peer));
    const std::string block(64 * 1024, 'x');
    const std::vector<std::string_view> run(200, block); // far beyond every buffer
    const auto start = steady_clock::now();
    CHECK_EQ(client.SendEach(run), SendResult::TimedOut);
    const auto took = steady_clock::now() - start;
    CHECK(took >= 300ms);
    CHECK(took < 5s);
    CHECK(!client.Connected());
    CHECK_EQ(client.SendEach(run), SendResult::NotConnected);
}
