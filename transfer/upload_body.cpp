#include "transfer/upload_body.h"

#include "common/errors.h"
#include "common/text_line_reader.h"
#include "link/protocol.h"
#include "transfer/cut_line_check.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <algorithm>
#include <utility>

QList<LineFault> FailingLineFaults(const FailingLine& failing) {
    QList<LineFault> faults = CutLineFaults(failing.line);
    if (failing.tooLong)
        faults.append({LineFaultKind::TooLong});
    for (LineFault& fault : faults)
        fault.lineNumber = failing.number;
    return faults;
}

void BodyBytes::Reserve(int64_t bytes) {
    if (!spill_)
        memory_.reserve(qsizetype(std::min<int64_t>(bytes, BodyInMemoryLimit)));
}

void BodyBytes::Append(const Bytes& bytes) {
    if (!spill_ && memory_.size() + bytes.size() <= BodyInMemoryLimit) {
        memory_.append(bytes);
        return;
    }
    if (!spill_) {
        spill_ = std::make_unique<PrivateSpillFile>();
        spill_->Append(memory_);
        memory_ = Bytes();
    }
    spill_->Append(bytes);
}

namespace {

// A body in memory goes to the link as one piece, shared, not copied.
class MemoryPieces : public UploadBodyPieces {
  public:
    explicit MemoryPieces(const Bytes& body) : body_(body) {}
    Bytes Next() override { return std::exchange(body_, Bytes()); }

  private:
    Bytes body_;
};

} // namespace

// The temporary copy, read a piece at a time, each cut after its last line
// end; what follows goes with the next piece.
class BodyBytes::CopyPieces : public UploadBodyPieces {
  public:
    explicit CopyPieces(const PrivateSpillFile& copy) : copy_(copy) {}

    Bytes Next() override {
        Bytes piece = std::exchange(carried_, Bytes());
        const qsizetype carried = piece.size();
        piece.resize(carried + PieceSize);
        const int64_t got = copy_.ReadAt(offset_, piece.data() + carried, PieceSize);
        piece.truncate(carried + qsizetype(got));
        offset_ += got;
        const qsizetype lineEnd = piece.lastIndexOf('\n');
        if (offset_ < copy_.Size() && lineEnd >= 0) {
            carried_ = piece.mid(lineEnd + 1);
            piece.truncate(lineEnd + 1);
        }
        return piece;
    }

  private:
    static constexpr qsizetype PieceSize = 1024 * 1024;
    const PrivateSpillFile& copy_;
    int64_t offset_ = 0;
    Bytes carried_;
};

std::unique_ptr<UploadBodyPieces> BodyBytes::Pieces() const {
    if (!spill_)
        return std::make_unique<MemoryPieces>(memory_);
    return std::make_unique<CopyPieces>(*spill_);
}

CutFileSurvey SurveyCutFile(const QString& path, const BodyReading& reading) {
    return SurveyCutFile(std::make_unique<RegularFile>(path), reading);
}

CutFileSurvey SurveyCutFile(std::unique_ptr<RegularFile> file, const BodyReading& reading) {
    CutFileSurvey survey;
    TextLineReader reader(std::move(file));
    survey.Source = reader.Identity();
    survey.ReadAt = QDateTime::currentDateTime();
    // The body's digest, the journal's key to the body as sent.
    QCryptographicHash sha256(QCryptographicHash::Sha256);
    auto body = reading.keepBody ? std::make_shared<BodyBytes>() : nullptr;
    // Every CR is left out and every line gets CR LF: at most one byte more
    // than the file for each LF, and two for a last line without one. Room
    // reserved but never written takes no memory.
    if (body)
        body->Reserve(survey.Source.size * 2 + 2);
    const bool hash = reading.hashBody || reading.keepBody;
    // The body is hashed and kept a block at a time, not a line at a time;
    // the lines are read straight into the block.
    constexpr qsizetype Block = 64 * 1024;
    Bytes pending;
    pending.reserve(Block + MaxCutLineLength + Protocol::LineEnd.size());
    const auto takePending = [&] {
        survey.BodySize += pending.size();
        if (hash)
            sha256.addData(pending);
        if (body)
            body->Append(pending);
        pending.resize(0);
    };
    for (int64_t number = 1; !reader.AtEnd(); ++number) {
        // The first piece holds all a line the check can pass; a line that
        // needs a second one is too long for a cut list.
        const qsizetype start = pending.size();
        bool lineEnds = reader.AppendLinePiece(MaxCutLineLength, pending);
        if (reading.checkLines) {
            const QByteArrayView firstPiece(pending.constData() + start, pending.size() - start);
            if (!lineEnds || !CutLineFaults(firstPiece).isEmpty()) {
                ++survey.FailingLineCount;
                if (survey.FailingLines.size() < reading.failingLinesWanted)
                    survey.FailingLines.append(
                        {.number = number, .line = firstPiece.toByteArray(), .tooLong = !lineEnds});
            }
        }
        while (!lineEnds) {
            takePending();
            lineEnds = reader.AppendLinePiece(MaxCutLineLength, pending);
        }
        pending += Protocol::LineEnd;
        if (pending.size() >= Block)
            takePending();
    }
    takePending();
    if (hash)
        survey.BodySha256 = sha256.result();
    survey.Body = std::move(body);
    return survey;
}
