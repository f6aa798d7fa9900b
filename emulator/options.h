#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>

// What the controller reports about itself.
struct ControllerSetup {
    std::string serial = "1234";
    std::string minimum = "0.5";
    std::string maximum = "6000";
    std::int32_t accuracy = 1;
    std::int64_t firmware = 80;
    std::string mode = "1";
    std::int64_t freeBytes = -1;          // fixed free-space figure, -1 = no figure
    std::optional<std::int64_t> capacity; // when set, free space follows the card's contents
    bool keepsBodies = true;              // false: cut lists are acknowledged, never stored
    bool keepsBrokenUploads = false;      // true: a cut list broken off is stored as far as it came
};

struct CardSetup {
    std::filesystem::path folder;    // empty: a temporary folder, removed at exit
    std::filesystem::path labelFile; // empty: etik.eti in the card folder
    int defaultStatus = 200;
    std::map<std::string, int> fileStatuses; // by file name in the card folder
};

// Misbehaviour on request, to see how the program copes with a faulty controller or line.
struct Faults {
    std::optional<std::int64_t> ackLimit;
    std::chrono::milliseconds ackDelay{0};
    std::optional<std::int64_t> closeAfter;
    std::optional<std::int64_t> stopReadingAfter; // bytes of a connection
    std::chrono::milliseconds downFor{0};         // after the emulator closed a connection itself
    std::map<char, std::string> badPayloads;      // by reply letter
    std::set<char> withheld;                      // reply letters never sent
    bool split = false;
    bool noCrlfPair = false;
    std::optional<std::chrono::milliseconds> pushAfter;
    int pushesAfterListing = 0; // after the first listing a connection asked for
    bool refuse = false;
};

struct Options {
    std::uint16_t port = 0;
    bool quiet = false;
    bool help = false;
    ControllerSetup controller;
    CardSetup card;
    Faults faults;
};

struct OptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads the command line (without the program name); throws OptionError on anything it cannot use.
Options parseOptions(std::span<char* const> args);

std::string helpText();
