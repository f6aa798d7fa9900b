#pragma once
// What the link tells the program about the controller: plain facts,
// delivered on the thread that created the link (the user-interface thread),
// in the order they happened. The reader never waits for them. Each front
// end makes its own texts from them and from the link's copies.
#include "link/controller_report.h"
#include "link/link_fault.h"

#include <cstdint>
#include <optional>

// The link as the operator sees it. Busy: another Katrel program of this
// machine has the controller, and the link stays closed until it is done.
enum class LinkStatus : uint8_t { Down, Connecting, Up, Busy };

class LinkEvents {
  public:
    virtual ~LinkEvents() = default;
    // `cause`: why the link went Down (DeviceLink::LastFault()); none for
    // the other statuses and when the program closed the link itself.
    virtual void StatusChanged(LinkStatus status, std::optional<LinkFault> cause) = 0;
    // Something the controller reported changed (DeviceLink::Report()).
    virtual void ReportChanged() = 0;
    // The card listing was emptied for a new listing.
    virtual void ListingCleared() = 0;
    // The listing's entry at `index` arrived (the entries before it have).
    virtual void EntryAdded(int index, const CardEntry& entry) = 0;
    // The controller answered the free-space query.
    virtual void FreeSpaceChanged() = 0;
};
