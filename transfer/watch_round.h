#pragma once
// Takes the ready files of a watched folder to the card, one at a time, and
// tells what became of each as it is known: the card session's upload pass
// for a single file, so that its rules (the line check, the free space, no
// file off the disk unless the card is known to have it) hold for each.
#include "common/text.h"
#include "transfer/card_session.h"
#include "transfer/file_outcome.h"
#include "transfer/operator_port.h"
#include "transfer/watched_files.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

enum class WatchOutcome {
    Sent,      // went out whole; the card is not known to have it
    Confirmed, // the card is known to have it
    Deleted,   // the card is known to have it, and it left the folder
    Skipped,   // refused: not taken up again until it changes
    Retry,     // failed on the link: taken up again once the link is back
    OnCard,    // not sent: the journal proves the card holds this very version
    Held,      // a writer has kept it open for the held bound: it goes once let go
};

// Why a file failed on the link.
enum class RetryCause {
    LinkDown,          // the connection went down on the way, or was down
    NoAcknowledgement, // the controller stopped acknowledging
    NotReady,          // a listing of the controller's own was still arriving
};

struct WatchEvent {
    WatchOutcome outcome = WatchOutcome::Sent;
    // The file as the pass left it: its path, card name, size, why it was
    // refused, and what became of it on disk.
    FileOutcome file;
    RetryCause retryCause = RetryCause::LinkDown;
    // Skipped after the controller failed it this often in a row, for `retryCause`.
    int failures = 0;
};

// A file the controller fails this often in a row, the same way, on a link
// that stays up (it stops acknowledging the file), is taken for one the
// controller will not take: it is left until it changes. A link that goes
// down (another PC took the controller, a reboot, a cable) is no fault of the
// file's and does not count.
inline constexpr int FailuresBeforeGivingUp = 3;

using WatchReport = std::function<void(const WatchEvent&)>;
// Records a file refused without the controller (the card session records
// its own); none: not recorded.
using RefusalRecord = std::function<void(const FileCheck&)>;

// Checks the files WatchedFiles::Ready gives as an upload would, without the
// controller, so that a file the card must not get is told (the operator's
// message on `console`, and a Skipped event) and marked at once, whether the
// controller is there or not: a line the check rejects, no card name, or the
// card name of a file of the folder that went to the card and is still
// there. A file that cannot be opened, or changed since it settled, waits
// for its settle time again; one a writer keeps open that long is told once
// as held (HeldTooLong). An entry whose stamp cannot be taken (a device's name
// on Windows, a name the system refuses, a file gone) is left to the check,
// which refuses it with its reason. Returns the files left for the controller.
QList<SeenFile> CheckReadyFiles(WatchedFiles& watch, const QString& folder,
                                WatchedFiles::Clock::time_point now, OperatorPort& console,
                                const WatchReport& report, const RefusalRecord& record = {});

// Checks again and sends the files WatchedFiles::Ready gives, in order,
// marking each in the watch; a file whose very version the card holds by the
// journal (as after a restart) is marked sent without going again. Returns
// false when a file
// failed on the link, or the link was not ready for the next file within its
// bound: it and the rest wait for the link. TransferCancelled passes through.
bool SendReadyFiles(WatchedFiles& watch, CardSession& session, LinkPort& link,
                    const QString& folder, const UploadAllOptions& options,
                    WatchedFiles::Clock::time_point now, OperatorPort& console,
                    const WatchReport& report, const RefusalRecord& record = {});
