#pragma once
// What the link hands out about the controller: copies, taken under the
// link's own lock, that the caller may keep and read on any thread.
#include "common/text.h"
#include "link/firmware.h"

#include <QList>

#include <cstdint>
#include <optional>

// Where the link is in its talk with the controller: which handshake reply
// it waits for, a listing arriving, or ready.
enum TProtoState : uint8_t {
    psStart = 0,
    psSerial = 1,
    psMin = 2,
    psMax = 3,
    psAccuracy = 4,
    psVersion = 5,
    psMode = 6,
    psListing = 7,
    psReady = 8,
};

// What the controller reported about itself during its handshake.
struct ControllerReport {
    Bytes serial;
    double minimum = 0;
    double maximum = 0;
    double mode = 0;
    int32_t state = 0; // no reply sets it
    int32_t accuracy = 0;
    Bytes firmwareText;
    Firmware firmware;
    // Every value of this connection's handshake is in, from the serial
    // number to the mode.
    bool complete = false;
    // The controller's last free-space figure as it gave it; none when it
    // gave none (-1).
    std::optional<int64_t> freeBytes;
    // The controller has answered the free-space query, with a figure or without.
    bool freeSpaceAnswered = false;
};

// The most card entries the link keeps; further ones are read and dropped.
constexpr int CardEntryCapacity = 1001;

// A reply of the controller whose value did not convert: the program ends
// the connection over it.
struct BadReply {
    Bytes reply;     // the reply as received, its letter first
    QString problem; // what the conversion found wrong
};

// One file of the card listing.
struct CardEntry {
    Bytes name;         // the 8 name bytes exactly as received
    int32_t status = 0; // status byte minus 1: -1..254
};

// The card listing as received so far.
struct CardListingSnapshot {
    QList<CardEntry> entries;
    // Counts the clearings of the listing: entries of an older generation
    // belong to a listing that has since been started afresh.
    uint32_t generation = 0;
    // A controller may push listings of its own below the first: where the
    // last one it sent begins, and how many of its entries found no room.
    int lastStart = 0;
    int lastDropped = 0;
    // No listing is arriving: the link is ready.
    bool complete = false;
};
