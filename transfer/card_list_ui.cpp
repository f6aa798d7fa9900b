// The card list: refresh, deleting one card file or all of them.
#include "app/form1.h"
#include "app/popup_list_box.h"
#include "app/transfer_scope.h"
#include "link/protocol.h"

void TForm1::RequestCardList() {
    {
        // The list, its line count and the decoder's listing state are reset
        // together, so the listing always meets the reset state.
        std::lock_guard lock(State.StateLock);
        ListBox2->clear();
        State.CardLineCount = 0;
        ++State.CardListGeneration;
        State.RxLine.clear();
        State.ListLeft = 0;
        State.Reply.clear();
        State.ProtoState = psListing;
    }
    TcpClient1.SendText(Protocol::CmdListing);
}

bool TForm1::DeleteCardFile(const Bytes& name) {
    {
        std::lock_guard lock(State.StateLock);
        if (State.ProtoState != psReady)
            return false;
    }
    WaitForAck();
    State.AckFlag = 0;
    TcpClient1.SendText(Protocol::DeleteCommand(name));
    return true;
}

void TForm1::DeleteEveryCardFile() {
    int count;
    {
        std::lock_guard lock(State.StateLock);
        count = State.CardLineCount; // taken once, before the loop
    }
    for (int i = 0; i < count; ++i) {
        Bytes name;
        {
            std::lock_guard lock(State.StateLock);
            name = State.CardEntries[size_t(i)].Name;
        }
        DeleteCardFile(name);
    }
}

int32_t TForm1::CardStatusOfLine(int index) {
    std::lock_guard lock(State.StateLock);
    if (index < 0 || index >= State.CardLineCount)
        return 0;
    return State.CardEntries[size_t(index)].Status;
}

void TForm1::N2Click() {
    TransferScope scope(transferRunning_);
    if (scope.Refused())
        return;
    const int selected = ListBox2->SelectedIndex();
    Bytes name;
    {
        std::lock_guard lock(State.StateLock);
        if (selected < 0 || selected >= State.CardLineCount)
            return;
        name = State.CardEntries[size_t(selected)].Name;
    }
    State.AckFlag = 1; // the delete goes out without waiting
    // DeleteCardFile clears the flag right before its send, so an
    // acknowledgement arriving at once is kept. A delete that was not sent
    // (a listing still arriving) has nothing to wait for.
    if (DeleteCardFile(name))
        WaitForAck();
    RequestCardList();
}

void TForm1::Button2Click() {
    TransferScope scope(transferRunning_);
    if (scope.Refused())
        return;
    State.AckFlag = 1;
    DeleteEveryCardFile();
    WaitForAck();
    RequestCardList();
}

void TForm1::Button3Click() {
    TransferScope scope(transferRunning_);
    if (!scope.Refused())
        RequestCardList();
}

void TForm1::N4Click() {
    Button3Click();
}

void TForm1::ListBox2DblClick() {
    Button3Click();
}
