#pragma once
// The operator's transfers with the controller's card: refreshing the card
// list, deleting card files, uploading cut lists and the label file. Runs on
// the user-interface thread; the link's reader receives meanwhile. What an
// upload pass may do to the card and the disk is UploadPass's.
#include "common/errors.h"
#include "common/owner_thread.h"
#include "common/text.h"
#include "link/link_port.h"
#include "transfer/card_eraser.h"
#include "transfer/card_record.h"
#include "transfer/file_outcome.h"
#include "transfer/operator_port.h"
#include "transfer/upload_pass.h"
#include "transfer/upload_sender.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

// Why the session refuses a transfer before anything goes out.
enum class TransferRefusal {
    SourceFolderMissing,     // upload all with "delete before": the source folder is not there
    NoCutListInSourceFolder, // or it holds no cut list to put in place of what it would delete
};

// A transfer refused before anything went out; the front end words it.
class TransferRefused : public std::exception {
  public:
    explicit TransferRefused(TransferRefusal why, QString folder = {})
        : why(why), folder(std::move(folder)) {}

    TransferRefusal why;
    QString folder; // the source folder, for the folder's refusals
};

class CardSession {
  public:
    CardSession(LinkPort& link, OperatorPort& window, const CardJournaling& journaling = {});

    // Where the link connects, as the journal names the controller.
    void SetAddress(const QString& host, int32_t port);
    // The controller as the journal names it.
    JournalController JournalName() const { return record_.Controller(); }

    // True while a transfer runs: the window handles input between the lines
    // of an upload, and a second transfer (or the address dialog) must wait.
    bool Busy() const { return busy_; }

    // Whether the card holds the very version of the cut list at `path`: the
    // journal's last delivery of its card name to this controller was proven,
    // from that path, with the body and time the file has now, and the
    // listing names it. False without a journal.
    bool HoldsVersionOf(const QString& path);

    // The operator's transfers. Each is refused while another runs, ends with
    // LinkFailure LinkLost when the link is down (uploads and deletions also
    // with an error when the firmware takes none), with the link's
    // LinkFailure as soon as the link fails on the way, and with
    // TransferCancelled within a pass of the window's events once the
    // operator closes it. When the controller stops acknowledging on a live
    // connection, the link is reconnected so that the controller reads afresh.
    // Deletes the card file of a list line, then refreshes the list.
    void DeleteListedFile(int index);
    // Deletes every listed card file, then refreshes the list.
    void DeleteAllFiles();
    // Asks for the card listing as a transfer: refused while another runs
    // and on a link that is down.
    void RefreshCardList();
    // Uploads one file listed in the source folder (none: nothing), then
    // refreshes the card list.
    void UploadListedFile(const QString& sourceFolder, const std::optional<QString>& listedName);
    // Uploads the cut lists of the source folder, which `sourceFolder` gives
    // as it is now (empty: none chosen).
    void UploadAll(const std::function<QString()>& sourceFolder, const UploadAllOptions& options);
    // Uploads the cut lists at `paths`, each from its own folder, in one pass
    // as upload all does a folder's; returns what became of each, in the
    // order given. An empty list leaves the card as it is.
    QList<FileOutcome> UploadFiles(const QStringList& paths, const UploadAllOptions& options);
    void UploadLabel(const QString& path);

  private:
    template <class Body> void RunTransfer(Body&& body);
    void RequireLink() const;
    void RequireUploadFirmware() const;
    QList<FileOutcome> RunPass(qsizetype count, const UploadPass::FileAt& fileAt,
                               const UploadAllOptions& options);

    LinkPort& link_;
    OperatorPort& window_;
    CardRecord record_;
    UploadSender sender_;
    CardEraser eraser_;
    OwnerThread owner_;
    bool busy_ = false;
};
