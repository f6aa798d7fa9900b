#pragma once
// What info and list print: the controller's handshake values and the card's
// files, as "name: value" lines and name/status lines, or as JSON.
#include "common/text.h"
#include "link/controller_report.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

struct CardFileReport {
    Bytes name; // without the card's padding
    int32_t status = 0;
};

// The card as its last listing shows it, also when the controller pushed that
// listing below an earlier one, and how many of its entries found no room.
struct CardListing {
    QList<CardFileReport> files{};
    int dropped = 0;
};

// None while a listing is still arriving.
std::optional<CardListing> MakeLastListing(const CardListingSnapshot& listing);

// Scripts read no negative free space: such a figure is printed as none. The
// controller's texts are escaped in the text (EscapedText), exact in the JSON.
QString FormatDeviceReport(const ControllerReport& report, bool json);
// The free space follows the files in the text only: the JSON array holds
// the files alone (info --json has the figure); a negative one as none. A name is escaped in the
// text, so that each file keeps its one line, and exact in the JSON.
QString FormatCardFiles(const QList<CardFileReport>& files, std::optional<int64_t> freeBytes,
                        bool json);
