#pragma once
// The main window's state record: protocol state, the reply being framed,
// what the controller reported and the entries behind the card list. Two
// threads use it: fields marked "StateLock" only under that lock, the
// atomics anywhere.
#include "common/text.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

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

struct CardEntry {
    Bytes Name;         // the 8 name bytes exactly as received
    int32_t Status = 0; // status byte minus 1: -1..254
};

constexpr int CardEntryCapacity = 1001;

struct StateRecord {
    // StateLock
    std::array<CardEntry, CardEntryCapacity> CardEntries;
    int CardLineCount = 0; // lines added since the list was last cleared
    // Counts the clearings of the card list, so that a line still on its way
    // to the window from before a clearing is not shown after it.
    uint32_t CardListGeneration = 0;
    // The last listing to arrive, among the lines: the card as it is now,
    // also when the controller pushed it below an earlier one; and how many
    // of its entries found no room within the capacity.
    int LastListingStart = 0;
    int LastListingDropped = 0;
    Bytes RxLine;
    Bytes Reply;
    TProtoState ProtoState = psStart;
    double MinValue = 0;
    double MaxValue = 0;
    double ModeValue = 0;
    int32_t Accuracy = 0;
    Bytes FirmwareText;
    int32_t DevState = 0; // no reply sets it
    Bytes SerialNo;
    uint8_t ListLeft = 0;
    int64_t FreeBytes = 0; // -1: the controller has reported no figure

    // Atomics: read afresh on every check by the acknowledgement wait.
    std::atomic<uint8_t> AckFlag{0};
    std::atomic<int32_t> FirmwareNo{0};

    std::mutex StateLock;

    // Wakes the acknowledgement wait; AckFlag stays the truth.
    std::mutex AckMutex;
    std::condition_variable AckChanged;
};
