#pragma once
// What the card session needs of the operator's front end: its notices, the
// progress of an upload, a pass of the event loop between the lines of an
// upload, and word that the source files have changed.
#include "transfer/transfer_notice.h"

#include <QString>

#include <cstdint>
#include <exception>

// How far the upload of one file has come, as numbers; each front end makes
// its own text of it.
struct UploadProgress {
    QString name; // as the operator knows the file
    int64_t sentBytes = 0;
    int64_t bodySize = 0;
};

class OperatorPort {
  public:
    virtual ~OperatorPort() = default;
    // Tells the operator; returns once the operator has seen it (the window's
    // boxes are modal).
    virtual void Tell(const TransferNotice& notice) = 0;
    // The progress of an upload, shown as it changes.
    virtual void ShowProgress(const UploadProgress& progress) = 0;
    // No upload runs any more: the progress goes away.
    virtual void EndProgress() = 0;
    // Lets the window handle its waiting messages (repaint, input) once.
    virtual void HandleEvents() = 0;
    // Whether the operator has asked to close the window meanwhile.
    virtual bool CloseRequested() const = 0;
    // Files of the source folder were added or removed.
    virtual void SourceFilesChanged() = 0;
};

// The operator closed the window during a transfer: it ends without a report.
class TransferCancelled : public std::exception {};

// The operator's turn in the middle of a transfer: the window handles its
// waiting messages once. Throws TransferCancelled when the operator has asked
// to close it, so that nothing more goes to the controller.
void GiveOperatorTurn(OperatorPort& window);
