#pragma once
// The controller's wire protocol: commands and reply framing (what the
// firmware number allows is link/firmware.h).
#include "common/text.h"

#include <cstdint>

namespace Protocol {

inline const Bytes CmdSerial = "{GN}";
inline const Bytes CmdMin = "{GM}";
inline const Bytes CmdMax = "{GB}";
inline const Bytes CmdAccuracy = "{GD}";
inline const Bytes CmdVersion = "{GV}";
inline const Bytes CmdMode = "{GR}";
inline const Bytes CmdListing = "{>}";
inline const Bytes CmdFreeSpace = "{GQ}";
inline const Bytes LineEnd = "\r\n";

// "{/" name "\}": the name trimmed of bytes <= 32.
Bytes DeleteCommand(const Bytes& name);
// "{<" name "\" size "\}".
Bytes CutUploadHeader(const Bytes& deviceName, int64_t size);
// "{E" size "\}".
Bytes LabelUploadHeader(int64_t size);

constexpr char ReplyEnd = '_';
// "#", "B", "D", "E", "M", "N", "P", "Q", "R", "S", "T", "V".
bool IsReplyStart(char b);

constexpr int ListingEntrySize = 9; // status byte and 8 name bytes

// The longest reply kept, its letter included: one longer is a bad reply.
// The longest numbers the controller sends are the free-space figure (a
// 64-bit integer, 20 bytes with its sign) and the decimals of M, B and R
// (sign, 10 integer digits, separator, 11 fraction digits: 23 bytes); the
// serial number is the one text, of no fixed length. Ten times the longest
// number, rounded up, leaves the serial room while a reply that never ends
// costs no more than this.
constexpr int MaxReplySize = 256;

} // namespace Protocol
