#pragma once
// katrel.ini beside nastr.dat: what the window keeps across starts that
// nastr.dat's twelve lines have no room for. nastr.dat stays as it is, so
// that an older program reading it meets what it knows.
#include <QString>

#include <chrono>

inline constexpr char WindowOptionsFileName[] = "katrel.ini";

// A file written is taken up once it has kept its size and time this long.
inline constexpr std::chrono::milliseconds DefaultAutoUploadSettle = std::chrono::seconds(2);

struct WindowOptions {
    bool autoUpload = false; // the card is fed from the source folder by itself
    std::chrono::milliseconds autoUploadSettle = DefaultAutoUploadSettle;
};

// katrel.ini in `folder` (the folder of nastr.dat).
QString WindowOptionsPath(const QString& folder);

// The options in the file at `path`; a value missing or not understood is
// its default.
WindowOptions LoadWindowOptions(const QString& path);

// Writes whether automatic upload is on, leaving the file's other values as
// they are. False when the file cannot be written.
bool SaveAutoUpload(const QString& path, bool on);
