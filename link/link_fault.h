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
    NoAnswer,          // the connect got no answer within its bound
    BadReply,          // a reply did not convert, and the program ended the connection
    NoAcknowledgement, // the controller did not acknowledge within the bound
    LinkLost,          // the connection went down: the controller closed it, or the cable
    SendIncomplete, // a send failed, or did not finish within its bound: the connection was ended
    InUse,          // another Katrel program of this machine has the controller
};

struct LinkFault {
    LinkFaultKind kind = LinkFaultKind::LinkLost;
    std::optional<BadReply> badReply{}; // BadReply: the reply and what was wrong with it
    std::chrono::milliseconds bound{
        0}; // NoAnswer, NoAcknowledgement, SendIncomplete (0: it failed)
    std::optional<LockHolder> holder{}; // InUse: who, when the lock says
    // NoAnswer: a connection was up, and its handshake did not end within
    // the bound.
    bool connected = false;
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
