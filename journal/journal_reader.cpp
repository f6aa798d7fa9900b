#include "journal/journal_reader.h"

#include "journal/journal_line.h"

#include <QDir>
#include <QFile>

#include <utility>

namespace {

// Read a piece at a time: a journal of years is tens of megabytes.
constexpr qint64 PieceSize = 1 << 20;

} // namespace

JournalReader::JournalReader(QString folder) : folder_(std::move(folder)) {}

JournalReading JournalReader::ReadNew(const Take& take) {
    return Read(false, take);
}

JournalReading JournalReader::ReadAll(const Take& take) {
    return Read(true, take);
}

JournalReading JournalReader::Read(bool lastLineFinal, const Take& take) {
    JournalReading reading;
    const QDir folder(folder_);
    // The month in the name sorts the files oldest first.
    const QStringList names =
        folder.entryList({QStringLiteral("journal-*.jsonl")}, QDir::Files, QDir::Name);
    for (const QString& name : names)
        ReadFile(folder.filePath(name), lastLineFinal, take, reading);
    return reading;
}

void JournalReader::ReadFile(const QString& path, bool lastLineFinal, const Take& take,
                             JournalReading& reading) {
    QFile file(path);
    qint64& upTo = readUpTo_[path];
    if (file.size() <= upTo)
        return;
    if (!file.open(QIODevice::ReadOnly) || !file.seek(upTo)) {
        reading.unreadable.append(
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
        return;
    }
    QByteArray text;
    for (;;) {
        const QByteArray piece = file.read(PieceSize);
        const bool last = piece.isEmpty();
        text += piece;
        const qsizetype used = TakeLines(text, path, upTo, last && lastLineFinal, take, reading);
        upTo += used;
        text.remove(0, used);
        if (last)
            return;
    }
}

qsizetype JournalReader::TakeLines(const QByteArray& text, const QString& path, qint64 offset,
                                   bool lastLineFinal, const Take& take, JournalReading& reading) {
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf('\n', start);
        const bool finished = end >= 0;
        const QByteArrayView line(text.constData() + start, (finished ? end : text.size()) - start);
        const bool blank = line.trimmed().isEmpty();
        const auto entry = blank ? std::nullopt : ParseJournalLine(line);
        if (!finished && !entry && !lastLineFinal)
            break; // the rest of the piece, or a line perhaps still being written
        if (entry) {
            ++reading.entries;
            take(*entry);
        } else if (!blank) {
            const QString at = QStringLiteral("%1:%2").arg(path).arg(offset + start);
            if (!tornSeen_.contains(at)) {
                tornSeen_.insert(at);
                ++reading.tornLines;
            }
        }
        start = finished ? end + 1 : text.size();
    }
    return start;
}
