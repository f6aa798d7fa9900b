#include "transfer/link_readiness.h"

#include <algorithm>

namespace {

LinkFault DownFault(const LinkObservation& link) {
    if (link.lastFault)
        return *link.lastFault;
    // Gone before the link could say why: the controller closed it.
    return {.kind = LinkFaultKind::LinkLost};
}

} // namespace

void LinkReadiness::StartOver() {
    connection_ = 0;
    waitingSince_.reset();
    readySince_.reset();
    spaceWaitOver_ = false;
}

Readiness LinkReadiness::Look(const LinkObservation& link, Clock::time_point now) {
    if (link.status != LinkStatus::Up) {
        waitingSince_.reset();
        readySince_.reset();
        if (link.status == LinkStatus::Down)
            return {.state = ReadinessState::Failed, .fault = DownFault(link)};
        return {};
    }
    if (link.connections != connection_) {
        connection_ = link.connections;
        waitingSince_.reset();
        readySince_.reset();
        spaceWaitOver_ = false;
    }
    // The bound counts from the start of this wait: a connection up for
    // hours is given as long for a listing arriving now as a new one.
    if (!waitingSince_)
        waitingSince_ = now;
    const auto waitEnd = *waitingSince_ + handshakeBound_;
    if (!link.ready) {
        readySince_.reset();
        if (now < waitEnd)
            return {};
        // A handshake, or a listing of the controller's own, that does not end.
        return {.state = ReadinessState::Failed,
                .fault = LinkFault{.kind = LinkFaultKind::NoAnswer,
                                   .bound = handshakeBound_,
                                   .connected = true},
                .reconnect = true};
    }
    if (!readySince_)
        readySince_ = now;
    // The free-space figure gates the uploads, but it may never come: it is
    // waited for once a connection, within the acknowledgement bound.
    if (link.acknowledges && !link.freeSpaceAnswered && !spaceWaitOver_) {
        if (now < std::min(waitEnd, *readySince_ + link.ackBound))
            return {};
        spaceWaitOver_ = true;
    }
    waitingSince_.reset();
    readySince_.reset();
    return {.state = ReadinessState::Ready};
}
