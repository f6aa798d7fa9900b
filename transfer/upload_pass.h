#pragma once
// One upload pass: the operator's "upload all", one file of the source list,
// katrel-cli's files and each file of the watch. Every rule of what the pass
// may do to the card and to the disk is a method of its own here:
//   - whether the card is emptied first (EmptiesCardFirst, EmptyCard),
//   - whether a file fits the card (SpaceLeft),
//   - whether a file may take a card name the card holds (KeepHeldCardFile),
//   - whether a file the card already has goes again (OnCardByJournal),
//   - whether a source leaves the disk (RemoveSource).
#include "link/link_port.h"
#include "transfer/card_eraser.h"
#include "transfer/card_record.h"
#include "transfer/file_outcome.h"
#include "transfer/operator_port.h"
#include "transfer/upload_check.h"
#include "transfer/upload_sender.h"

#include <QList>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

// The operator's two tick boxes of upload all.
struct UploadAllOptions {
    bool deleteBeforeUpload = false; // empty the card first
    bool deleteAfterUpload = false;  // remove from disk what reached the card
    // Replace a card file that another cut list, or one the journal does not
    // know, left under the same card name (katrel-cli --replace).
    bool replaceCardFiles = false;
};

// What a pass works with: the card session's parts.
struct PassParts {
    LinkPort& link;
    OperatorPort& window;
    CardRecord& record;
    UploadSender& sender;
    CardEraser& eraser;
};

class UploadPass {
  public:
    // The file of each turn, read from its folder as it is when the turn comes.
    using FileAt = std::function<PassFile(qsizetype turn)>;

    UploadPass(const PassParts& parts, const UploadAllOptions& options);

    // Uploads the `count` files, in turn; returns what became of each.
    // Throws LinkFailure when the link fails on the way, TransferCancelled
    // when the operator closes the window.
    QList<FileOutcome> Run(qsizetype count, const FileAt& fileAt);

  private:
    // Upload all with "delete before" empties the card only when at least
    // one file of the pass will go. Its own room is no reason: emptying the
    // card makes it. The files that will not go are told here, once.
    bool EmptiesCardFirst(const QList<PassFile>& files);
    // Deletes every card file, then reads the card afresh: the files left,
    // and the emptied card's free space.
    void EmptyCard();
    // The card's free space less what this pass has sent since the
    // controller reported it; none without a figure.
    std::optional<int64_t> SpaceLeft() const;
    // Refuses the checked file as CardNameHeld when it would replace a card
    // file that came from another cut list, by the journal: another file,
    // also one of the same name in another folder.
    void KeepHeldCardFile(FileCheck& check) const;
    // With "delete after" a file whose very version the card holds, by the
    // journal's proven delivery, is on the card without being sent again: the
    // point is to take it off the disk. A plain upload sends it all the same,
    // as the operator may mean to.
    bool OnCardByJournal(const FileCheck& check) const;
    // A source leaves the disk only when the card is known to have it and
    // the file on disk is still the very version sent.
    void RemoveSource(FileOutcome& outcome);

    FileOutcome UploadFile(const PassFile& file);
    void Refuse(FileOutcome& outcome);
    // Records a file that went out: proven where the firmware acknowledged
    // it, sent where the link held to its end, else failed. Returns how far it got.
    Delivery RecordDelivery(const JournalAttempt& attempt, uint64_t connection);
    // How the journal keeps a proof that the card has a file.
    Durability ProofDurability() const;
    // The names the card holds before the first file; none when not known.
    std::optional<QList<Bytes>> CardNamesNow();
    // Below firmware 80 nothing acknowledges a file: it counts as on the card
    // once the listing that follows the pass names it, and the card did not
    // hold that name before the pass. Whether a listing was asked for.
    bool ConfirmByListing(QList<FileOutcome>& outcomes);

    PassParts parts_;
    UploadAllOptions options_;
    bool acknowledged_ = false;
    CardNamesTaken passNames_;
    QStringList toldBeforeEmptying_;     // the paths of the files told before the card was emptied
    std::optional<int64_t> spaceFigure_; // the card's free space as the pass began
    int64_t sentBytes_ = 0;              // sent since that figure
    std::optional<QList<Bytes>> namesBefore_;
};
