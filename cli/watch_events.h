#pragma once
// What katrel-cli watch writes on standard output: one line per event, the
// local time first, or one JSON object per line. Made here from the watch's
// facts; written at once, so that a log or a pipe has each as it happens.
#include "transfer/watch_round.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The watch's own happenings beside the files' fates.
enum class WatchNotice {
    Watching,          // the watch is set up (detail: the folder)
    FolderUnreadable,  // the folder cannot be read: a share away (detail: the folder)
    LinkDown,          // once per outage (detail: why)
    LinkUp,            // after a LinkDown (detail: the address)
    ControllerInUse,   // another Katrel program has the controller (detail: which)
    JournalUnwritable, // once: the delivery journal cannot be written (detail: why)
    Stopped,           // the last line
};

class WatchLog {
  public:
    WatchLog(bool json, bool deleteAfter) : json_(json), deleteAfter_(deleteAfter) {}

    void Write(const WatchEvent& event) const;
    void Write(WatchNotice notice, const QString& detail = {}) const;

    // The lines as they are written, at `time`.
    QString Line(const WatchEvent& event, const QDateTime& time) const;
    QString Line(WatchNotice notice, const QString& detail, const QDateTime& time) const;

  private:
    bool json_;
    bool deleteAfter_;
};

// ISO 8601 local time with milliseconds and the offset from UTC.
QString LocalTimeText(const QDateTime& time);
