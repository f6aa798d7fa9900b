/*
 * Builds the commands that carry a name or a size, and tells which bytes open a reply.
 */
#include "link/protocol.h"

namespace Protocol {

Bytes DeleteCommand(const Bytes& name) {
    return "{/" + Trim(name) + "\\}";
}

Bytes CutUploadHeader(const Bytes& deviceName, int64_t size) {
    // Name "A1" and size 120 give {<A1\120\}.
    return "{<" + Trim(deviceName) + "\\" + Bytes::number(qint64(size)) + "\\}";
}

Bytes LabelUploadHeader(int64_t size) {
    return "{E" + Bytes::number(qint64(size)) + "\\}";
}

bool IsReplyStart(char b) {
    // While framing replies, the decoder drops what it has gathered and starts afresh at any of
    // these bytes.
    switch (b) {
    case '#':
    case 'B':
    case 'D':
    case 'E':
    case 'M':
    case 'N':
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
    case 'T':
    case 'V':
        return true;
    default:
        return false;
    }
}

} // namespace Protocol
