#pragma once
// An upload's body handed to the link in the pieces given, as a file's copy
// on disk hands it over.
#include "link/upload_body_pieces.h"

#include <QList>

class GivenPieces : public UploadBodyPieces {
  public:
    explicit GivenPieces(QList<Bytes> pieces) : pieces_(std::move(pieces)) {}
    Bytes Next() override { return pieces_.isEmpty() ? Bytes() : pieces_.takeFirst(); }

  private:
    QList<Bytes> pieces_;
};
