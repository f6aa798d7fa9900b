#include "common/text_line_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
constexpr qsizetype kChunk = 64 * 1024;
constexpr char kCtrlZ = 0x1A;
} // namespace

TextLineReader::TextLineReader(const QString& path)
    : TextLineReader(std::make_unique<RegularFile>(path)) {}

TextLineReader::TextLineReader(std::unique_ptr<RegularFile> file) : file_(std::move(file)) {}

bool TextLineReader::FillBuffer() {
    if (textEnded_)
        return false;
    buffer_.resize(kChunk);
    buffer_.resize(qsizetype(file_->Read(buffer_.data(), kChunk)));
    pos_ = 0;
    if (buffer_.isEmpty()) {
        textEnded_ = true;
        return false;
    }
    const qsizetype ctrlZ = buffer_.indexOf(kCtrlZ);
    if (ctrlZ >= 0) {
        buffer_.truncate(ctrlZ);
        textEnded_ = true;
        return !buffer_.isEmpty();
    }
    return true;
}

bool TextLineReader::AtEnd() {
    if (pos_ < buffer_.size())
        return false;
    return !FillBuffer();
}

void TextLineReader::TakeUpTo(qsizetype end, Bytes& line) {
    while (pos_ < end) {
        const char* from = buffer_.constData() + pos_;
        const auto* cr = static_cast<const char*>(std::memchr(from, '\r', size_t(end - pos_)));
        const qsizetype stop = cr ? cr - buffer_.constData() : end;
        line.append(from, stop - pos_);
        pos_ = cr ? stop + 1 : end;
    }
}

TextLineReader::LinePiece TextLineReader::ReadLinePiece(qsizetype limit) {
    LinePiece piece;
    piece.lineEnds = AppendLinePiece(limit, piece.bytes);
    return piece;
}

bool TextLineReader::AppendLinePiece(qsizetype limit, Bytes& into) {
    const qsizetype full = into.size() + limit;
    while (into.size() < full) {
        if (pos_ >= buffer_.size() && !FillBuffer())
            return true; // the text ended
        const qsizetype end = std::min(buffer_.size(), pos_ + (full - into.size()));
        const qsizetype lf = buffer_.indexOf('\n', pos_);
        if (lf >= 0 && lf < end) {
            TakeUpTo(lf, into);
            ++pos_;
            return true;
        }
        TakeUpTo(end, into);
    }
    // Full: the line may still end right here, a CR before its LF or not.
    while (!AtEnd() && buffer_[pos_] == '\r')
        ++pos_;
    if (AtEnd())
        return true;
    if (buffer_[pos_] == '\n') {
        ++pos_;
        return true;
    }
    return false;
}

Bytes TextLineReader::ReadTextLine() {
    Bytes line;
    for (;;) {
        LinePiece piece = ReadLinePiece(kChunk);
        line.append(piece.bytes);
        if (piece.lineEnds)
            return line;
    }
}

QList<Bytes> ReadTextLines(const QString& path) {
    TextLineReader reader(path);
    QList<Bytes> lines;
    while (!reader.AtEnd())
        lines.append(reader.ReadTextLine());
    return lines;
}
