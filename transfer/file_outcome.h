#pragma once
// What became of one cut list of an upload pass: the one record of it that
// the watch's events, katrel-cli's report and the window's texts are made
// from. Why a file did not go lives in its check, with the facts of that
// refusal, and nowhere else.
#include "transfer/upload_check.h"

#include <QString>

// How far the file got.
enum class Delivery {
    NotSent, // refused (the check says why), or the link was not ready for it
    Sent,    // went out whole; the card is not known to have it
    OnCard,  // the card is known to have it: acknowledged, or listed after the pass
};

// What became of the source file on disk.
enum class SourceFate {
    Kept,             // not to be removed, or not known to be on the card
    Removed,          // it left the disk: the card has it
    LeftFolder,       // someone took it away before the pass came to remove it
    ChangedSinceRead, // a newer version stands there: kept (the card has the one read)
    NotRemoved,       // the system would not remove it (notRemovedReason)
};

struct FileOutcome {
    QString path;    // as the caller gave it
    FileCheck check; // its card name, size, refusal and the version read, without its body
    Delivery delivery = Delivery::NotSent;
    SourceFate source = SourceFate::Kept;
    QString notRemovedReason{};

    bool Sent() const { return delivery != Delivery::NotSent; }
    bool OnCard() const { return delivery == Delivery::OnCard; }
    // The card name the card lists it by; empty when it has none.
    Bytes CardName() const { return ListedCardName(check.name.deviceName); }
};
