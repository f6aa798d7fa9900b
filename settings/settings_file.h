#pragma once
// The settings file "nastr.dat" (settings_location.h says in which folder): twelve lines, comment
// lines beginning with a space, "k=value" lines for the keys a, c, p, d, i, r.
#include "common/text.h"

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
};

// The exact bytes of a saved file.
Bytes FormatSettings(const SettingsValues& values);

// Writes through a temporary file in the same folder renamed over the old
// one, so that a failed save never leaves a truncated file. False on failure.
bool WriteSettingsFile(const QString& path, const Bytes& content);

// Calls `apply` with the key and trimmed value of every usable line, in file
// order. An exception thrown by `apply` (or a read error) ends the reading;
// the file is closed however it ends. Does nothing when the file is missing.
void ReadSettingsFile(const QString& path,
                      const std::function<void(char key, const Bytes& value)>& apply);

// The settings as the window and katrel-cli both read them.
struct LoadedSettings {
    SettingsValues values; // the defaults where the file says nothing
    // The r value that is not an integer: the load stopped at its line.
    std::optional<Bytes> badPort;
    // Why the file could not be read: the load stopped there.
    std::optional<QString> readError;
};

// Reads the file at `path` over `start`: the COM port name, the address and
// the port start from their defaults, the source folder and the two ticks
// stay as given unless the file sets them. A missing file sets nothing. An
// error ends the load at its line: the lines before it have been applied,
// the rest are not read.
LoadedSettings LoadSettingsFile(const QString& path, const SettingsValues& start = {});

// "-1" for a tick, "0" for none; a value ticks unless it is exactly "0".
Bytes TickText(bool ticked);
bool TickFromValue(const Bytes& value);
