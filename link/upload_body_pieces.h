#pragma once
// An upload's body as the link sends it after the header: lines, each ending
// in CR LF, handed over a piece at a time by the one who read the file, and
// cut into the sends the controller reads: one line per send.
#include "common/text.h"

#include <chrono>
#include <functional>
#include <string_view>

class UploadBodyPieces {
  public:
    virtual ~UploadBodyPieces() = default;
    // The next piece of the body, empty at its end. A piece ends at the end
    // of a line unless one line is longer than a whole piece. Called on the
    // operator's thread; throws CommandError when the body cannot be read.
    virtual Bytes Next() = 0;
};

// The most of a line one send takes: more than any cut line, so a cut line
// always goes in one; a longer line (a label's) goes in several.
inline constexpr qsizetype MaxBodySend = 64 * 1024;

// The next send of `piece` from `at`: the line up to and including its LF,
// at most MaxBodySend bytes, or what is left of the piece.
std::string_view NextBodySend(const Bytes& piece, qsizetype at);

// An unpaced body goes in runs of lines, each line still a send of its own:
// a run holds at most this many sends, and takes no further line once it
// holds this many bytes. Another send waits for the run's end at most.
inline constexpr size_t BodyRunSends = 64;
inline constexpr qsizetype BodyRunBytes = 4096;

// Called back on the operator's thread with the bytes of the body gone out
// so far: after each line, or run of lines, sent on that thread, and at
// least every ProgressInterval while the link waits for the controller to
// acknowledge.
// It may throw, which ends the body there.
using BodyProgress = std::function<void(int64_t sent)>;
inline constexpr std::chrono::milliseconds ProgressInterval{10};
