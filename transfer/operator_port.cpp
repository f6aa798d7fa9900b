/*
 * Lets the window handle its events first, so that a close request among them ends the transfer at
 * once.
 */
#include "transfer/operator_port.h"

void GiveOperatorTurn(OperatorPort& window) {
    window.HandleEvents();
    if (window.CloseRequested())
        throw TransferCancelled();
}
