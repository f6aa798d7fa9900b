#pragma once
// The card session's rig (support/card_session_rig.h) with the window's
// words: its operator keeps every notice's texts as the window shows them,
// and Run words refusals as the window does. Its suites link the window's
// texts.
#include "app/transfer_texts.h"
#include "support/card_session_rig.h"
#include "support/fake_link.h"

// Refusals in the window's words.
struct WindowRefusals {
    static QString Refused(const TransferRefused& refused) { return TransferRefusedText(refused); }
    static QString FirmwareRefused() { return FirmwareTakesNoUploadsText(); }
};

class SessionRig : public BasicSessionRig<FakeOperator, WindowRefusals> {
  public:
    using BasicSessionRig::BasicSessionRig;
};
