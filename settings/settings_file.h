#pragma once
// The settings file "nastr.dat" (settings_location.h says in which folder): twelve lines, comment
// lines beginning with a space, "k=value" lines for the keys a, c, p, d, i, r.
#include "common/text.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

inline constexpr char SettingsFileName[] = "nastr.dat";
inline const Bytes DefaultHostAddr = "192.168.000.106";
inline constexpr int32_t DefaultHostPort = 23;

struct SettingsValues {
    Bytes SourceFolder;
    Bytes ComPortName;
    bool DeleteAfterUpload = true;
    bool DeleteBeforeUpload = true;
    Bytes HostAddr = DefaultHostAddr;
    int32_t HostPort = DefaultHostPort;
    // The port the file gave as a value that is no port: not an integer, or outside 1 to 65535
    // (IsHostPort). It is saved back as it stands
    // until a port is set, so that a mistyped port never turns into the default on disk;
    // meanwhile HostPort is the default.
    Bytes UnreadHostPort;
};

// The exact bytes of a saved file.
Bytes FormatSettings(const SettingsValues& values);

// Writes through a temporary file in the same folder renamed over the old
// one, so that a failed save never leaves a truncated file. False on failure.
bool WriteSettingsFile(const QString& path, const Bytes& content);

// Whether nothing at all is at `path`: no file, folder or link. A link that
// leads nowhere or round a loop is there: its read fails, naming why.
bool SettingsFileMissing(const QString& path);

// The ports a connect can use.
bool IsHostPort(int64_t port);

struct SkippedSettingsLines {
    // Lines whose value `apply` cannot use, in Windows-1251 as the file has them.
    QList<Bytes> notUnderstood;
    // Lines of a UTF-8 or UTF-16 file with characters Windows-1251 does not have, as the file
    // has them: no value of the program can hold them.
    QList<QString> notHeld;
};

// Calls `apply` with the key and trimmed value of every usable line, in file
// order, the file read in whatever encoding it was saved (settings_text.h). A
// line whose value `apply` cannot use (it returns false) is skipped and the
// reading goes on, as is a line Windows-1251 cannot hold. An exception thrown
// by `apply` (or a read error, CommandError, also for a text not valid in the
// encoding its byte-order mark names) ends the reading; the file is read and
// closed before the first line is applied. Does nothing when the file is
// missing (SettingsFileMissing).
SkippedSettingsLines
ReadSettingsFile(const QString& path,
                 const std::function<bool(char key, const Bytes& value)>& apply);

// The settings as the window and katrel-cli both read them.
struct LoadedSettings {
    SettingsValues values; // the defaults where the file says nothing
    // The lines whose value does not convert, as the file has them: each one
    // is skipped, the others are applied.
    QList<Bytes> skippedLines;
    // The lines Windows-1251 cannot hold (SkippedSettingsLines::notHeld): each one is skipped,
    // and a save would lose its value, so that the file is kept as it stands.
    QList<QString> unheldLines;
    // Why the file could not be read: the lines after the error are not read,
    // and none before it is told as skipped.
    std::optional<QString> readError;
};

// Reads the file at `path` over `start`: the COM port name, the address and
// the port start from their defaults, the source folder and the two ticks
// stay as given unless the file sets them. A missing file sets nothing. A
// key given twice ends with its last value; an r line that is no port from 1
// to 65535 leaves the port unread (UnreadHostPort), and a later one that is
// reads it.
LoadedSettings LoadSettingsFile(const QString& path, const SettingsValues& start = {});

// "-1" for a tick, "0" for none; a value ticks unless it is exactly "0".
Bytes TickText(bool ticked);
bool TickFromValue(const Bytes& value);
