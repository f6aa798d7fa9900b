/*
 * Queues an upload's pieces and decides which thread sends the next line. The operator takes a
 * line, sends it and reports OperatorSent; from then on each acknowledgement hands the reader
 * another line, until the queue runs dry and the turn goes back to the operator. Without
 * OperatorSent the phase would stay at OperatorSending and no further line would go out.
 */
#include "link/paced_body.h"

#include "link/upload_body_pieces.h"

void PacedBody::Add(const Bytes& piece) {
    // With no empty piece queued, queued_ is 0 exactly when pieces_ is empty.
    if (piece.isEmpty())
        return;
    pieces_.push_back(piece);
    queued_ += piece.size();
}

bool PacedBody::Done() const {
    // The second case covers NoMorePieces called after the last acknowledgement, when nothing more
    // arrives to set the phase to Done.
    return phase_ == Phase::Done ||
           (phase_ == Phase::OperatorTurn && queued_ == 0 && noMorePieces_);
}

std::optional<Bytes> PacedBody::TakeLine() {
    if (pieces_.empty())
        return std::nullopt;
    const Bytes& piece = pieces_.front();
    const std::string_view send = NextBodySend(piece, at_);
    // Copied before pop_front, which destroys the piece the view points into.
    Bytes line(send.data(), qsizetype(send.size()));
    at_ += line.size();
    queued_ -= line.size();
    if (at_ == piece.size()) {
        pieces_.pop_front();
        at_ = 0;
    }
    lineOut_ = line.size();
    return line;
}

std::optional<Bytes> PacedBody::TakeOperatorLine() {
    if (phase_ != Phase::OperatorTurn)
        return std::nullopt;
    std::optional<Bytes> line = TakeLine();
    if (line) {
        phase_ = Phase::OperatorSending;
        ackWhileSending_ = false;
    }
    return line;
}

void PacedBody::OperatorSent(Clock::time_point now) {
    lastProgress_ = now;
    // The acknowledgement came before the send returned; waiting for it now would last until the
    // bound.
    if (ackWhileSending_)
        LineAcknowledged(now);
    else
        phase_ = Phase::AwaitingAck;
}

void PacedBody::LineAcknowledged(Clock::time_point now) {
    acknowledged_ += lineOut_;
    lineOut_ = 0;
    lastProgress_ = now;
    phase_ = queued_ == 0 && noMorePieces_ ? Phase::Done : Phase::OperatorTurn;
}

PacedBody::Ack PacedBody::Acknowledge(Bytes& nextLine, Clock::time_point now) {
    switch (phase_) {
    case Phase::OperatorSending:
        ackWhileSending_ = true;
        return Ack::Kept;
    case Phase::AwaitingAck:
        LineAcknowledged(now);
        if (phase_ == Phase::OperatorTurn) {
            if (std::optional<Bytes> line = TakeLine()) {
                phase_ = Phase::AwaitingAck;
                nextLine = std::move(*line);
                return Ack::NextLine;
            }
        }
        // The last line is in, or the operator has not queued the next yet.
        attention_ = true;
        return Ack::OperatorNeeded;
    case Phase::OperatorTurn:
    case Phase::Done:
        break;
    }
    return Ack::NotOurs;
}
