#pragma once
// An upload's body that the reader paces: as the controller's acknowledgement
// of a line arrives, the reader sends the next line itself, with no other
// thread woken in between. The operator's thread hands over the pieces, sends
// a line where it is its turn (the first, or when the reader found nothing
// queued), and looks at the progress. Private to link/; every call under
// StateLock.
#include "common/text.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <optional>

class PacedBody {
  public:
    using Clock = std::chrono::steady_clock;

    // What an acknowledgement was to the body.
    enum class Ack {
        NotOurs,        // no line of the body awaits one: the link's own flag takes it
        Kept,           // the operator's line is still going out: it counts once it is out
        NextLine,       // the reader sends the line handed out
        OperatorNeeded, // the last line is in, or nothing is queued: wake the operator
    };

    // The operator's thread.
    void Add(const Bytes& piece);
    void NoMorePieces() { noMorePieces_ = true; }
    // Bytes queued and not yet sent.
    qsizetype Queued() const { return queued_; }
    // The next line to send when it is the operator's turn and one is queued;
    // it is out from now on, so an acknowledgement during its send is kept.
    std::optional<Bytes> TakeOperatorLine();
    // The operator's send of its line has returned.
    void OperatorSent(Clock::time_point now);
    // Every line is out and acknowledged.
    bool Done() const;
    // Bytes of the lines gone out so far, the one awaiting its
    // acknowledgement included.
    int64_t Sent() const { return acknowledged_ + lineOut_; }
    // When the controller last acknowledged, or the operator last sent.
    Clock::time_point LastProgress() const { return lastProgress_; }
    // Set when the operator has something to do; read without the lock.
    const std::atomic<bool>& Attention() const { return attention_; }
    void AttentionSeen() { attention_ = false; }

    // The reader: an acknowledgement arrived. `nextLine` gets the line to
    // send with NextLine.
    Ack Acknowledge(Bytes& nextLine, Clock::time_point now);

  private:
    enum class Phase {
        OperatorTurn,    // no line out: the operator sends the next one
        OperatorSending, // the operator's line is going out
        AwaitingAck,     // a line is out; its acknowledgement lets the next go
        Done,            // the last line is acknowledged
    };

    std::optional<Bytes> TakeLine();
    // The line out is acknowledged: the next phase, with nothing sent yet.
    void LineAcknowledged(Clock::time_point now);

    std::deque<Bytes> pieces_;
    qsizetype at_ = 0; // in the first piece
    qsizetype queued_ = 0;
    bool noMorePieces_ = false;
    Phase phase_ = Phase::OperatorTurn;
    bool ackWhileSending_ = false;
    qsizetype lineOut_ = 0;
    int64_t acknowledged_ = 0;
    Clock::time_point lastProgress_ = Clock::now();
    std::atomic<bool> attention_{false};
};
