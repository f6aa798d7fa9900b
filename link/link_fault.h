#pragma once
// Why the link to the controller failed, as a fact: each front end says it
// in its own words. Carried by the link's status change, by its waits and by
// every transfer the link ends.
#include "link/controller_lock.h"
#include "link/controller_report.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

enum class LinkFaultKind : uint8_t {
    ConnectionRefused, // the connect was refused, or the address is unreachable
    NoAnswer,          // what `unanswered` names did not come within its bound
    BadReply,          // a reply did not convert, and the program ended the connection
    NoAcknowledgement, // the controller did not acknowledge within the bound
    LinkLost,          // the connection went down; `drop` says how, where the link could tell
    SendIncomplete,  // a send failed, or did not finish within its bound: the connection was ended
    InUse,           // another Katrel program of this machine has the controller
    LockUnavailable, // the controllers' lock cannot be made here (`lock`): no program takes it
};

// NoAnswer: what the controller did not give within the bound.
enum class Unanswered : uint8_t {
    Connect,   // the connect itself
    Handshake, // a connection was up, and its handshake (or a listing) did not end
    FreeSpace, // the handshake ended, and the free-space figure its firmware reports did not come
};

// LinkLost: how the connection went.
enum class LinkDrop : uint8_t {
    Unknown,      // down before the command came, or the system did not say
    Closed,       // the controller ended it: it restarted, or took a newer connection
    Reset,        // the controller or the network reset it
    NoKeepAlive,  // keep-alive probes went unanswered: a pulled cable, a controller off
    TakenByOther, // another Katrel program of this machine took the controller (`holder`)
};

struct LinkFault {
    LinkFaultKind kind = LinkFaultKind::LinkLost;
    std::optional<BadReply> badReply{}; // BadReply: the reply and what was wrong with it
    std::chrono::milliseconds bound{
        0}; // NoAnswer, NoAcknowledgement, SendIncomplete (0: it failed)
    std::optional<LockHolder> holder{}; // InUse, TakenByOther: who, when the lock says
    Unanswered unanswered = Unanswered::Connect;
    LinkDrop drop = LinkDrop::Unknown;
    std::optional<LockProblem> lock{}; // LockUnavailable
};

// A command or a wait that the link ended; the front end words it.
class LinkFailure : public std::exception {
  public:
    explicit LinkFailure(LinkFault fault) : fault_(std::move(fault)) {}
    const LinkFault& Fault() const { return fault_; }
    LinkFaultKind Kind() const { return fault_.kind; }
    const char* what() const noexcept override { return "the link to the controller failed"; }

  private:
    LinkFault fault_;
};
