#pragma once
// What an upload sends after its header: every line of the file as the line
// reader gives it, each followed by CR LF. The file is read once, whole, into
// a snapshot before its header goes out, and the header's size and the body
// both come from that snapshot: the controller gets exactly the bytes
// announced, whatever the file on disk does meanwhile (rewritten, cut short,
// grown), and no byte of a file is ever read by the controller as a command.
#include "common/private_spill_file.h"
#include "common/regular_file.h"
#include "common/text.h"
#include "link/upload_body_pieces.h"
#include "transfer/cut_line_check.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

// No cut line the controller reads comes near this; a longer one fails the
// line check, and no more of it than this is ever held in memory.
inline constexpr qsizetype MaxCutLineLength = 8192;

// A line of a cut list that fails the line check, and where it stands.
struct FailingLine {
    int64_t number = 0; // counted from 1
    Bytes line;         // at most MaxCutLineLength bytes of it
    bool tooLong = false;
};

// The line check's faults of a failing line, in the order the operator reads them.
QList<LineFault> FailingLineFaults(const FailingLine& failing);

// A snapshot's body: in memory up to BodyInMemoryLimit, beyond that in a
// private temporary copy that goes away with the snapshot, and with the
// program however it ends.
class BodyBytes {
  public:
    static constexpr qsizetype BodyInMemoryLimit = 16 * 1024 * 1024;

    // Room in memory for a body of up to `bytes` (at most the limit), so
    // that it is not copied again each time it outgrows its room.
    void Reserve(int64_t bytes);
    // Throws CommandError when the temporary copy cannot be written.
    void Append(const Bytes& bytes);
    // The body from its start, as the link takes it: in memory, all at once;
    // from the temporary copy, whole lines at a time. Throws CommandError
    // when the copy cannot be read. The body outlives what this returns.
    std::unique_ptr<UploadBodyPieces> Pieces() const;
    bool InMemory() const { return !spill_; }
    // The body while it is held in memory; empty once it went to the copy.
    Bytes MemoryBytes() const { return spill_ ? Bytes() : memory_; }

  private:
    class CopyPieces;

    Bytes memory_;
    std::unique_ptr<PrivateSpillFile> spill_;
};

struct CutFileSurvey {
    int64_t BodySize = 0;
    // The first lines that fail the line check, in file order, and how many fail in all.
    QList<FailingLine> FailingLines;
    int64_t FailingLineCount = 0;
    Bytes BodySha256;                      // of the body as it goes out, when asked for
    FileIdentity Source;                   // the file as it stood when it was read
    QDateTime ReadAt;                      // local time
    std::shared_ptr<const BodyBytes> Body; // none unless asked for
};

// How a file is to be read.
struct BodyReading {
    bool keepBody = false;  // for sending: the snapshot keeps the body
    bool checkLines = true; // cut lists get the line check; the label file does not
    qsizetype failingLinesWanted = 1;
    bool hashBody = false; // BodySha256 (always with keepBody)
};

// One streaming pass over the file. Throws CommandError naming the path and
// the reason when the file cannot be opened or read (also when it is not a
// regular file).
CutFileSurvey SurveyCutFile(const QString& path, const BodyReading& reading = {});
// The same pass over a file already open, from its start.
CutFileSurvey SurveyCutFile(std::unique_ptr<RegularFile> file, const BodyReading& reading = {});
