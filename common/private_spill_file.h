#pragma once
// A private file in the temporary folder for bytes too many to keep in
// memory, which the system itself takes away when it is closed, also when
// the program is killed or crashes: no copy of an operator's file outlives
// its program. Linux makes it without a name (O_TMPFILE, else made and
// unlinked at once); Windows deletes it as its handle closes. Readable by
// this user only. One source per system (private_spill_file_posix.cpp,
// private_spill_file_win.cpp).
#include <QByteArrayView>
#include <QString>

#include <cstdint>

class PrivateSpillFile {
  public:
    // Throws CommandError when no such file can be made.
    PrivateSpillFile();
    ~PrivateSpillFile();
    PrivateSpillFile(const PrivateSpillFile&) = delete;
    PrivateSpillFile& operator=(const PrivateSpillFile&) = delete;

    // Adds the bytes at its end; throws CommandError when they cannot be written.
    void Append(QByteArrayView bytes);
    // Up to `max` bytes from `offset`; fewer only at its end. Throws
    // CommandError on a read error. Reads do not move what Append writes.
    int64_t ReadAt(int64_t offset, char* data, int64_t max) const;
    int64_t Size() const { return size_; }

  private:
    int64_t size_ = 0;
    intptr_t handle_ = -1; // the file descriptor, or the Windows handle
};

// The texts a copy that cannot be kept or read back ends with.
QString SpillWriteErrorText(const QString& reason);
QString SpillReadErrorText(const QString& reason);
