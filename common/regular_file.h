#pragma once
// A file opened for reading only when it is a regular file: a folder, a pipe,
// a device or a socket named like a cut list is refused before anything opens
// it, so that no read can hang or run without end. While it is open other
// programs may read the file but, where the system allows it, not write it.
#include "common/errors.h"

#include <QString>

#include <cstdint>

// Which file this is on its disk, and as it stood when it was opened: a file
// renamed over it, rewritten or touched since is another.
struct FileIdentity {
    uint64_t device = 0; // the volume
    uint64_t index = 0;  // the inode, or the file ID on Windows
    int64_t size = 0;
    int64_t modifiedNs = 0; // since the epoch
    bool operator==(const FileIdentity&) const = default;
};

class RegularFile {
  public:
    // Throws CommandError naming the path and why it cannot be read.
    explicit RegularFile(const QString& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // Up to `max` bytes; 0 at the end of the file. Throws CommandError on a
    // read error.
    int64_t Read(char* data, int64_t max);

    const FileIdentity& Identity() const { return identity_; }

  private:
    friend class HeldFile; // reads the file it holds through one of these

#ifdef _WIN32
    using Native = void*; // the handle
#else
    using Native = int; // the descriptor
#endif
    // Takes over `opened`, a file opened for reading that `path` names to
    // the operator; closes it and throws CommandError unless it is a
    // regular file.
    RegularFile(const QString& path, Native opened);
    void Adopt(Native opened);

    QString path_;
    FileIdentity identity_;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// The errors a refused or failed read ends with: from the system's error
// number, or with a kind and reason of their own.
CommandError CannotOpen(const QString& path, unsigned long error);
CommandError CannotOpen(const QString& path, SystemFault kind, const QString& reason);
CommandError ReadError(const QString& path, unsigned long error);
CommandError ReadError(const QString& path, SystemFault kind, const QString& reason);
// The system's words for an error: errno's, or GetLastError()'s on Windows.
QString SystemReason(unsigned long error);
// What kind of refusal an error number is.
SystemFault SystemFaultOf(unsigned long error);
