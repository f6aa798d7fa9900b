#pragma once
// Deletes files on the card, each once the controller acknowledged the one
// before, and records each in the journal. The operator's window keeps its
// turn while the controller takes its time, and a close stops the deletes.
#include "common/text.h"
#include "link/link_port.h"
#include "transfer/card_record.h"
#include "transfer/operator_port.h"

#include <QString>

class CardEraser {
  public:
    CardEraser(LinkPort& link, OperatorPort& window, CardRecord& record)
        : link_(link), window_(window), record_(record) {}

    // Sends the delete command and waits for its acknowledgement; false when
    // the link was not ready (a listing arriving) and nothing was sent. The
    // journal records it with `why`: "one", "all" or "before".
    bool Delete(const Bytes& name, const QString& why);
    // Deletes every file the listing shows, by its stored name; true when
    // every delete went out.
    bool DeleteEvery(const QString& why);

  private:
    LinkPort& link_;
    OperatorPort& window_;
    CardRecord& record_;
};
