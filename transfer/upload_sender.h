#pragma once
// Sends an upload to the controller: the header, then the body as the
// snapshot holds it, showing the operator how far it has come and giving the
// window its turn every few milliseconds, so that a close ends it at once.
#include "common/text.h"
#include "link/link_port.h"
#include "transfer/operator_port.h"
#include "transfer/upload_body.h"

#include <QString>

class UploadSender {
  public:
    UploadSender(LinkPort& link, OperatorPort& window) : link_(link), window_(window) {}

    // A cut list under `deviceName`: the header of an empty file is
    // acknowledged once; that of a file with lines is not, each of its lines is.
    void SendCutList(const Bytes& deviceName, const CutFileSurvey& read,
                     const QString& progressName);
    // The label file, back to back: nothing acknowledges it.
    void SendLabel(const CutFileSurvey& label, const QString& progressName);

    // A header went out and not yet every byte it announced: the controller
    // would read the next command as file content.
    bool MidBody() const { return midBody_; }
    void Forget() { midBody_ = false; }

  private:
    void SendLines(const BodyBytes& body, const QString& progressName, int64_t bodySize,
                   bool paced);

    LinkPort& link_;
    OperatorPort& window_;
    bool midBody_ = false;
};
