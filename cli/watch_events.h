#pragma once
// What katrel-cli watch writes on standard output: one line per event, the
// local time first, or one JSON object per line. Made here from the watch's
// facts; written at once, so that a log or a pipe has each as it happens.
// Names and the controller's bytes are escaped in the text (EscapedText), so
// that no name can break a line or act on a terminal; in the JSON they are
// exact, the JSON escapes doing that.
#include "transfer/watch_round.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The watch's own happenings beside the files' fates.
enum class WatchNotice {
    Watching,         // the watch is set up (detail: the folder)
    FolderUnreadable, // the folder cannot be read: a share away (detail: the folder)
    LinkDown,         // once per outage (detail: why, its names escaped)
    LinkUp,           // after a LinkDown (detail: the address, escaped)
    ControllerInUse,  // another Katrel program has the controller (detail: which, escaped)
    JournalFault, // once: the delivery journal cannot be used as it should (detail: what and why,
                  // escaped)
    ShopAway,     // once per outage: the shop's database is away (detail: what and why, escaped)
    ShopBack,     // after a ShopAway (detail: what, escaped)
    Stopped,      // the last line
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
