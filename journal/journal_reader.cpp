#include "journal/journal_reader.h"

#include "journal/journal_line.h"

#include <QDir>
#include <QFile>

namespace {

// Read a piece at a time: a month of a busy shop is megabytes.
constexpr qint64 PieceSize = 1 << 20;
// No entry comes near this: a longer "line" (a file without line ends) is
// damage, skipped to its end without being held.
constexpr qsizetype LongestLine = 64 * 1024;

// Hands on the whole lines of `text`, and the last one too when `last`;
// how many bytes it used.
qsizetype TakeLines(const QByteArray& text, bool last,
                    const std::function<void(const JournalEntry&)>& take, JournalReading& reading) {
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf('\n', start);
        if (end < 0 && !last)
            break; // the rest comes with the next piece
        const qsizetype stop = end < 0 ? text.size() : end;
        const QByteArrayView line(text.constData() + start, stop - start);
        if (!line.trimmed().isEmpty()) {
            if (const auto entry = ParseJournalLine(line)) {
                ++reading.entries;
                take(*entry);
            } else {
                ++reading.tornLines;
            }
        }
        start = stop + 1;
    }
    return std::min(start, text.size());
}

} // namespace

JournalReading ReadMonthlyFile(const QString& path,
                               const std::function<void(const JournalEntry&)>& take) {
    JournalReading reading;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reading.unreadable = file.errorString();
        return reading;
    }
    // One piece's room, read into again and again.
    QByteArray piece(PieceSize, Qt::Uninitialized);
    QByteArray text;
    bool skipping = false; // through a line too long to be an entry
    for (;;) {
        const qint64 read = file.read(piece.data(), PieceSize);
        const bool last = read <= 0;
        QByteArrayView fresh(piece.constData(), std::max<qint64>(read, 0));
        if (skipping) {
            const qsizetype end = fresh.indexOf('\n');
            if (end < 0 && !last)
                continue;
            skipping = false;
            fresh = fresh.sliced(end < 0 ? fresh.size() : end + 1);
        }
        text.append(fresh);
        text.remove(0, TakeLines(text, last, take, reading));
        if (text.size() > LongestLine) {
            ++reading.tornLines;
            text.resize(0);
            skipping = true;
        }
        if (last)
            return reading;
    }
}
