#include "journal/journal_writer.h"

#include "common/lock_file.h"

#include "journal/journal_line.h"
#include "journal/journal_location.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <chrono>
#include <utility>

namespace {

// Another program holds the journal's lock for one line's write: a wait past
// this means it is stuck or died holding it, and the line goes all the same,
// appended whole in one write.
constexpr std::chrono::milliseconds LockWait{5000};

// A line torn by a power cut lacks its end: the next line must not join it.
bool EndsWithoutLineEnd(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0 || !file.seek(file.size() - 1))
        return false;
    char last = '\n';
    return file.getChar(&last) && last != '\n';
}

// Holds the journal's lock while it can: a line's write is a moment, so the
// lock is asked for again every millisecond.
bool TakeJournalLock(LockFile& lock, const QString& path) {
    LockFile::Opened opened = lock.Open(path);
    if (opened == LockFile::Opened::Missing) // made now, or by another program meanwhile
        opened = lock.Create(path) ? LockFile::Opened::Yes : lock.Open(path);
    if (opened != LockFile::Opened::Yes)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + LockWait;
    while (!lock.TryLock()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QThread::msleep(1);
    }
    return true;
}

} // namespace

JournalWriter::JournalWriter(QString folder) : folder_(std::move(folder)) {}

std::optional<JournalWriteFailure> JournalWriter::Append(const JournalEntry& entry) {
    if (!QDir().mkpath(folder_))
        return JournalWriteFailure{QDir::toNativeSeparators(folder_), {}};
    LockFile lock;
    TakeJournalLock(lock, QDir(folder_).filePath(QStringLiteral("journal.lock")));

    QFile file(JournalMonthFile(folder_, entry.time.date()));
    QByteArray line = JournalLine(entry);
    if (EndsWithoutLineEnd(file.fileName()))
        line.prepend('\n');
    if (!file.open(QIODevice::Append) || file.write(line) != line.size() || !file.flush())
        return JournalWriteFailure{QDir::toNativeSeparators(file.fileName()), file.errorString()};
    return std::nullopt;
}
