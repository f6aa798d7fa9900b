#pragma once
// Where a cut list of the source folder stands with the controller's card, by
// the delivery journal and the card's last listing: what the window marks
// each file of its source list with.
#include "journal/journal_entry.h"
#include "link/link_port.h"
#include "transfer/delivery_journal.h"
#include "transfer/watched_files.h"

#include <QList>
#include <QString>

#include <optional>

enum class SourceFileState {
    OnCard,       // the card lists its card name, and the journal has this very version there
    ChangedSince, // the card name on the card came from this file, but another version of it
    Refused,      // the journal's last word on the file is a refusal
    Waiting,      // automatic upload has it still to go: settling, or for the controller
    NotOnCard,    // never sent, or no longer on the card
};

struct SourceFileStanding {
    SourceFileState state = SourceFileState::NotOnCard;
    // The journal's entry the state came from: the delivery standing on the
    // card, the refusal, or the file's last entry when it is not on the card.
    std::optional<JournalEntry> entry{};
    std::optional<WaitingFor> waitingFor{}; // Waiting: what for
    // The delivery of another cut list that the card holds under its card name.
    std::optional<JournalEntry> cardNameHeldBy{};
};

// The state of the cut list at `path` on the controller's card as `listing`
// shows it; `waiting` says what automatic upload still has it wait for, if
// it does. Reads the file only when the card holds a delivery of it, to tell
// its version.
SourceFileStanding StateOf(const QString& path, const DeliveryJournal& journal,
                           const QList<CardEntry>& listing, const JournalController& controller,
                           std::optional<WaitingFor> waiting);
