#pragma once
// A controller of firmware 80 on loopback and the real link to it, ready,
// with nothing of the handshake left in what the controller received.
#include "link/device_link.h"
#include "support/scripted_peer.h"

#include <QTest>

struct ReadyLink {
    explicit ReadyLink(std::chrono::milliseconds ackBound = DefaultAckBound) {
        peer.AnswerHandshake(80);
        link.SetAckBound(ackBound);
        link.Open("127.0.0.1", peer.Port());
        ready = QTest::qWaitFor([&] { return link.Ready(); }, 5000);
        peer.ClearReceived();
    }
    ScriptedPeer peer;
    DeviceLink link;
    bool ready = false;
};
