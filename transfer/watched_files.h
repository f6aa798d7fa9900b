#pragma once
// Which cut lists of a watched folder are ready to go to the card: a file is
// taken up once it has stopped changing for the settle time, and only again
// when it changes. The front end looks at the folder (notifications, a
// rescan) and hands each look over; no file system and no clock in here.
#include <QList>
#include <QString>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>

// A cut list as one look at the folder found it.
struct FileStamp {
    int64_t size = 0;
    int64_t modifiedMs = 0; // since the epoch
    bool operator==(const FileStamp&) const = default;
};

struct SeenFile {
    QString name; // in the folder
    FileStamp stamp;
};

// What a file of the folder not yet handled in its version waits for.
enum class WaitingFor {
    Settling,   // it changed within the settle time
    Controller, // settled: its round has not come, or the controller cannot take it yet
};

struct WaitingFile {
    QString name; // in the folder
    WaitingFor waitingFor = WaitingFor::Settling;
    bool operator==(const WaitingFile&) const = default;
};

// A file a writer keeps open this long without a change is told as held, once.
inline constexpr std::chrono::milliseconds HeldTooLong = std::chrono::minutes(10);

class WatchedFiles {
  public:
    using Clock = std::chrono::steady_clock;

    explicit WatchedFiles(std::chrono::milliseconds settle,
                          std::chrono::milliseconds heldTooLong = HeldTooLong)
        : settle_(settle), heldTooLong_(heldTooLong) {}

    // A look at the folder at `now`: every cut list in it, in the folder's
    // order. A file that is gone is forgotten, so that one put back is new.
    void Observe(const QList<SeenFile>& files, Clock::time_point now);

    // The files that have kept their stamp for the settle time and were
    // neither sent nor skipped with it, in the folder's order.
    QList<SeenFile> Ready(Clock::time_point now) const;
    // When the next file still changing may be ready; none when none is.
    std::optional<Clock::time_point> NextSettle() const;

    // The file went to the card with this stamp: not again until it changes.
    void MarkSent(const SeenFile& file);
    // The file was refused with this stamp (and told once): not again until
    // it changes.
    void MarkSkipped(const SeenFile& file);
    // The file failed on the link with this stamp, for a reason that
    // `cause` stands for: how often in a row it has failed that way.
    int MarkFailed(const SeenFile& file, int cause);
    // The file could not be opened, or changed just before its send: its
    // settle time starts again.
    void RestartSettle(const QString& name, Clock::time_point now);
    // A writer keeps the file open at `now`: its settle time starts again.
    // True once per version, when it has been kept since it was first found
    // so for the held bound: then it is to be told.
    bool KeptByWriter(const SeenFile& file, Clock::time_point now);

    // The files neither sent nor skipped with their stamp, at `now`.
    QList<WaitingFile> Waiting(Clock::time_point now) const;

    // The files of the folder that went to the card and have not changed since.
    QList<SeenFile> SentFiles() const;

  private:
    enum class Handled { No, Sent, Skipped };
    struct Entry {
        qsizetype order = 0;
        FileStamp stamp;
        Clock::time_point since; // when this stamp was first seen
        Handled handled = Handled::No;
        int failures = 0; // in a row, for the same cause
        int failureCause = 0;
        std::optional<Clock::time_point> keptSince{}; // by a writer, since
        bool keptTold = false;
    };

    std::chrono::milliseconds settle_;
    std::chrono::milliseconds heldTooLong_;
    std::map<QString, Entry> files_;
};
