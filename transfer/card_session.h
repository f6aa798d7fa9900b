#pragma once
// The operator's transfers with the controller's card: refreshing the card
// list, deleting card files, uploading cut lists and the label file. Runs on
// the user-interface thread; the link's reader receives meanwhile.
#include "common/errors.h"
#include "common/owner_thread.h"
#include "common/text.h"
#include "link/link_port.h"
#include "transfer/delivery_journal.h"
#include "transfer/operator_port.h"
#include "transfer/upload_check.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

// The operator's two tick boxes of upload all.
struct UploadAllOptions {
    bool deleteBeforeUpload = false; // empty the card first
    bool deleteAfterUpload = false;  // remove from disk what reached the card
    // Replace a card file that another cut list, or one the journal does not
    // know, left under the same card name (katrel-cli --replace).
    bool replaceCardFiles = false;
};

// The journal a card session records every outcome in, and what the pass
// does with a card file the journal does not know. No journal: nothing is
// recorded, and card files are replaced as they were before it.
struct CardJournaling {
    DeliveryJournal* journal = nullptr;
    UnknownCardFile unknownCardFiles = UnknownCardFile::Replace;
};

// What became of one file of an upload pass.
struct PassFileResult {
    QString path;                       // as the caller gave it
    bool sent = false;                  // it went out whole
    bool confirmed = false;             // the card is known to have it: acknowledged, or listed
    std::optional<RefusalKind> refusal; // why it was not sent, when the pass refused it
    int64_t bodySize = 0;
    std::optional<int64_t> freeBytes; // the figure a file too large for the card was held against
    QString unreadableReason{};       // a file refused as Unreadable: why
    // It was to leave the disk, but the file there is no longer the version
    // the card got, which was read at this time: it was kept.
    std::optional<QDateTime> changedSince{};
    // It left the folder after the pass: removed by the pass, or gone before
    // the pass came to remove it.
    bool leftFolder = false;
    // It was to leave the disk, but the system refused to remove it: why.
    QString notRemovedReason{};
    Bytes cardName{}; // the name the card lists it by; empty when it has none
    // Refused as CardNameHeld: the journal's delivery of the card file; none
    // when the journal has no record of it.
    std::optional<JournalEntry> cardNameHeldBy{};
};

// The operator closed the window during a transfer: it ends without a report.
class TransferCancelled : public std::exception {};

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

    // True while a transfer runs: the window handles input between the lines
    // of an upload, and a second transfer (or the address dialog) must wait.
    bool Busy() const { return busy_; }

    // Sends the delete command and waits for its acknowledgement; false when
    // the link was not ready and nothing was sent. The journal records it
    // with `why`: "one", "all" or "before".
    bool DeleteCardFile(const Bytes& name, const QString& why = QStringLiteral("one"));

    // Whether the card holds the very version of the cut list at `path`: the
    // journal's last delivery of its card name to this controller was proven,
    // from that path, with the body and time the file has now, and the
    // listing names it. False without a journal.
    bool HoldsVersionOf(const QString& path);

    // The operator's transfers. Each is refused while another runs, ends with
    // LinkFailure LinkLost when the link is down (uploads and deletions also
    // with an error when the firmware takes none), and with the link's
    // LinkFailure as soon as the link fails on the way. When the controller
    // stops acknowledging on a live connection, the link is reconnected so that
    // the controller reads afresh.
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
    QList<PassFileResult> UploadFiles(const QStringList& paths, const UploadAllOptions& options);
    void UploadLabel(const QString& path);

  private:
    // What one cut-list upload left behind.
    struct UploadOutcome {
        bool sent = false;
        Bytes deviceName{};
        std::optional<RefusalKind> refusal{};
        int64_t bodySize = 0;
        std::optional<int64_t> freeBytes{};
        QString unreadableReason{};
        std::optional<JournalEntry> cardNameHeldBy{};
        CutFileSurvey read{}; // the version sent, without its body
    };
    // A file of an upload pass that went out whole, its turn in the pass,
    // and whether the card is already known to have it.
    struct SentFile {
        PassFile file;
        qsizetype turn = 0;
        Bytes deviceName;
        bool onCard = false;
        CutFileSurvey read; // the version sent
    };

    template <class Body> void RunTransfer(Body&& body);
    void RequireLink() const;
    void RequireUploadFirmware() const;
    // What the free-space gate holds each file against: the figure last
    // reported, which the pass does not ask for again.
    CardSpace CurrentCardSpace() const;
    // Uploads one file; `replaceCardFiles`: no card file it would replace is kept.
    UploadOutcome UploadFile(const PassFile& file, CardNamesTaken& passNames,
                             bool replaceCardFiles);
    // Refuses the checked file as CardNameHeld when it would replace a card
    // file that the rule keeps.
    void KeepHeldCardFile(FileCheck& check) const;
    // Sends the checked file's header and body.
    void SendCutList(const FileCheck& check, const QString& progressName);
    // The controller as the journal names it, with the serial number it reported.
    JournalController Controller() const;
    // Appends to the journal, if any; a journal that cannot be written is told once.
    void Record(JournalEntry entry);
    // Takes in what other programs appended to the journal: before each decision.
    void RefreshJournal();
    // Records a file that went out: proven where the firmware acknowledged
    // it, sent where the link held to its end, else failed; whether it
    // counts as sent whole.
    bool RecordDelivery(const PassFile& file, const UploadOutcome& outcome, uint64_t connection);
    // Uploads the `count` files that `fileAt(turn)` gives, emptying the card
    // first and removing from disk what reached it afterwards as the options
    // say; returns what became of each file, by turn.
    template <class FileAt>
    QList<PassFileResult> UploadPass(qsizetype count, FileAt&& fileAt,
                                     const UploadAllOptions& options);
    // "Delete before": empties the card when at least one file of the pass
    // will go; whether it did.
    template <class FileAt> bool EmptyCardForPass(qsizetype count, FileAt& fileAt);
    // Uploads each file in its turn; returns what became of each, and adds to
    // `sent` the files that went out whole: acknowledged, or else on a
    // connection that held to the end.
    template <class FileAt>
    QList<PassFileResult> SendPassFiles(qsizetype count, FileAt& fileAt, bool acknowledged,
                                        bool replaceCardFiles, QList<SentFile>& sent);
    // Records in `results` what reached the card and, where asked, removes
    // it from the disk; a file the card is not known to have stays.
    void RecordSentFiles(const QList<SentFile>& sent, bool removeFromDisk,
                         QList<PassFileResult>& results);
    // Checks every file of the pass before the card is emptied for it: tells
    // the operator which will not go; true when at least one will.
    bool AnyFileWillGo(const QList<PassFile>& files);
    // The names the card held before the pass, which a listing after it
    // cannot prove; none when they are not known. After the card was emptied
    // a listing shows what is left.
    std::optional<QList<Bytes>> CardNamesBeforePass(bool emptied);
    // Deletes every listed card file by its stored name, each paced by the
    // acknowledgement of the one before, and waits for the last.
    void DeleteEveryCardFile(const QString& why);
    // Sends the body after its header, line by line, showing the progress.
    void SendUploadLines(const BodyBytes& body, const QString& progressName, int64_t bodySize,
                         bool paced);
    // Shows why the pass does not send the file.
    void TellRefusal(const FileCheck& check);
    // Removes a sent file from the disk when it is still the version the
    // card got; tells the operator when it is not.
    void RemoveSentFile(const SentFile& file, PassFileResult& result);
    // Below firmware 80 nothing acknowledges a file: it counts as on the card
    // once the listing that follows the pass names it, and the card did not
    // hold that name before the pass.
    void ConfirmByListing(QList<SentFile>& files, const std::optional<QList<Bytes>>& namesBefore);

    LinkPort& link_;
    OperatorPort& window_;
    CardJournaling journaling_;
    QString host_;
    int32_t port_ = 0;
    OwnerThread owner_;
    bool busy_ = false;
    // A header went out and not yet every byte it announced: the controller
    // would read the next command as file content.
    bool midBody_ = false;
};
