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

} // namespace Protocol
