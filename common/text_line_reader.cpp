#include "common/text_line_reader.h"

#include "common/errors.h"

#include <QFileInfo>

namespace {
constexpr qint64 kChunk = 64 * 1024;
constexpr char kCtrlZ = 0x1A;
} // namespace

TextLineReader::TextLineReader(const QString& path) : file_(path), path_(path) {
    if (QFileInfo(path).isDir())
        throw CommandError(QStringLiteral("Cannot open file \"%1\". Is a directory").arg(path));
    if (!file_.open(QIODevice::ReadOnly))
        throw CommandError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, file_.errorString()));
}

bool TextLineReader::FillBuffer() {
    if (textEnded_)
        return false;
    buffer_ = file_.read(kChunk);
    pos_ = 0;
    if (buffer_.isEmpty()) {
        if (file_.error() != QFileDevice::NoError)
            throw CommandError(
                QStringLiteral("Read error in file \"%1\". %2").arg(path_, file_.errorString()));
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

Bytes TextLineReader::ReadTextLine() {
    Bytes line;
    for (;;) {
        if (pos_ >= buffer_.size() && !FillBuffer())
            break;
        const qsizetype lf = buffer_.indexOf('\n', pos_);
        const qsizetype stop = lf < 0 ? buffer_.size() : lf;
        line.append(buffer_.constData() + pos_, stop - pos_);
        pos_ = stop;
        if (lf >= 0) {
            ++pos_;
            break;
        }
    }
    line.removeIf([](char c) { return c == '\r'; });
    return line;
}

QList<Bytes> ReadTextLines(const QString& path) {
    TextLineReader reader(path);
    QList<Bytes> lines;
    while (!reader.AtEnd())
        lines.append(reader.ReadTextLine());
    return lines;
}
