#pragma once
// The operator's transfers with the controller's card: refreshing the card
// list, deleting card files, uploading cut lists and the label file. Runs on
// the user-interface thread; the reader thread fills the state record.
#include "common/text.h"
#include "link/link_port.h"
#include "link/state_record.h"
#include "transfer/operator_port.h"

#include <QString>

#include <cstdint>
#include <optional>

// The operator's two tick boxes of upload all.
struct UploadAllOptions {
    bool deleteBeforeUpload = false; // empty the card first
    bool deleteAfterUpload = false;  // remove from disk what reached the card
};

class CardSession {
  public:
    CardSession(StateRecord& state, LinkPort& link, OperatorPort& window);

    // The folder of the operator's cut lists; empty until one is chosen.
    const QString& SourceFolder() const { return sourceFolder_; }
    void SetSourceFolder(const QString& folder) { sourceFolder_ = folder; }

    // True while a transfer runs: the window handles input between the lines
    // of an upload, and a second transfer (or the address dialog) must wait.
    bool Busy() const { return busy_; }

    // Empties the list and asks the controller for a new listing.
    void RequestCardList();
    // Sends the delete command after the previous command's acknowledgement;
    // false when the link was not ready and nothing was sent.
    bool DeleteCardFile(const Bytes& name);
    // Deletes the card file of a list line, then refreshes the list.
    void DeleteListedFile(int index);
    // Deletes every listed card file, then refreshes the list.
    void DeleteAllFiles();
    void RefreshCardList();

    // True when the whole file reached the card: every line sent and, from
    // firmware 80 on, the last acknowledgement received.
    bool UploadCutFile(const QString& listedName);
    // Uploads one listed file (none: nothing), then refreshes the card list.
    void UploadListedFile(const std::optional<QString>& listedName);
    void UploadAll(const UploadAllOptions& options);
    void UploadLabel(const QString& path);

    // Shows the line check's messages, one modal box each; true when none.
    bool CheckCutLine(const Bytes& line);

  private:
    bool LinkReady();
    // Deletes every listed card file by its stored name, each paced by the
    // acknowledgement of the one before; no wait after the last.
    void DeleteEveryCardFile();
    // Sends the lines of a file after its header, showing the progress.
    void SendUploadLines(const QString& path, const QString& progressName, int64_t bodySize,
                         bool paced);

    StateRecord& state_;
    LinkPort& link_;
    OperatorPort& window_;
    QString sourceFolder_;
    bool busy_ = false;
};
