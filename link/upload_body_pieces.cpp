#include "link/upload_body_pieces.h"

#include <algorithm>
#include <cstring>

std::string_view NextBodySend(const Bytes& piece, qsizetype at) {
    const qsizetype room = std::min(piece.size() - at, MaxBodySend);
    const char* from = piece.constData() + at;
    const auto* lf = static_cast<const char*>(std::memchr(from, '\n', size_t(room)));
    return {from, lf ? size_t(lf - from + 1) : size_t(room)};
}
