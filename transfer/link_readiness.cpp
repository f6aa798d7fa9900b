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
                                   .unanswered = Unanswered::Handshake},
                .reconnect = true};
    }
    if (!readySince_)
        readySince_ = now;
    // The free-space figure gates the uploads: a firmware that reports one
    // and gives none within the acknowledgement bound is asked afresh.
    if (link.acknowledges && !link.freeSpaceAnswered) {
        // Whichever bound ends first is the one it did not come within.
        const bool ackBoundFirst = *readySince_ + link.ackBound < waitEnd;
        if (now < (ackBoundFirst ? *readySince_ + link.ackBound : waitEnd))
            return {};
        return {.state = ReadinessState::Failed,
                .fault = LinkFault{.kind = LinkFaultKind::NoAnswer,
                                   .bound = ackBoundFirst ? link.ackBound : handshakeBound_,
                                   .unanswered = Unanswered::FreeSpace},
                .reconnect = true};
    }
    waitingSince_.reset();
    readySince_.reset();
    return {.state = ReadinessState::Ready};
}
