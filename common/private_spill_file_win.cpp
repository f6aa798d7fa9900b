/*
 * Keeps spilled bytes in a file that lives as long as its one handle. Append writes at size_ and
 * ReadAt reads at the offset given, each passing its place through At and moving no more than
 * MostInOneCall at a time. A failed call becomes a CommandError with the system's reason, but
 * reaching the end of the file just ends the read.
 */
#include "common/private_spill_file.h"

#include "common/errors.h"
#include "common/regular_file.h"

#include <QDir>
#include <QRandomGenerator>

#include <algorithm>

#include <windows.h>

namespace {

HANDLE Handle(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// At `offset`, so that neither reads nor writes move a position of the file's.
OVERLAPPED At(int64_t offset) {
    // The offset goes in as two 32-bit halves: 5 GiB, 0x140000000, gives Offset 0x40000000 and
    // OffsetHigh 1.
    OVERLAPPED at{};
    at.Offset = DWORD(uint64_t(offset) & 0xffffffffu);
    at.OffsetHigh = DWORD(uint64_t(offset) >> 32);
    return at;
}

// ReadFile and WriteFile count bytes in a 32-bit DWORD: a length of 4 GiB would be cut to 0, so
// longer runs go in pieces of at most 1 GiB.
constexpr int64_t MostInOneCall = 1 << 30;

} // namespace

PrivateSpillFile::PrivateSpillFile() {
    const QString name = QDir::toNativeSeparators(
        QDir::tempPath() +
        QStringLiteral("/katrel-body-%1.tmp").arg(QRandomGenerator::system()->generate64(), 0, 36));
    // Shared with nobody, and deleted as its handle closes, by the system
    // also when the program is killed.
    const HANDLE handle = CreateFileW(
        name.toStdWString().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
        CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw CommandError(SpillWriteErrorText(SystemReason(GetLastError())));
    handle_ = reinterpret_cast<intptr_t>(handle);
}

PrivateSpillFile::~PrivateSpillFile() {
    CloseHandle(Handle(handle_));
}

void PrivateSpillFile::Append(QByteArrayView bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const DWORD wanted = DWORD(std::min<int64_t>(bytes.size() - done, MostInOneCall));
        DWORD wrote = 0;
        OVERLAPPED at = At(size_);
        if (!WriteFile(Handle(handle_), bytes.data() + done, wanted, &wrote, &at) || wrote == 0)
            throw CommandError(SpillWriteErrorText(SystemReason(GetLastError())));
        done += wrote;
        size_ += wrote;
    }
}

int64_t PrivateSpillFile::ReadAt(int64_t offset, char* data, int64_t max) const {
    int64_t done = 0;
    while (done < max) {
        const DWORD wanted = DWORD(std::min<int64_t>(max - done, MostInOneCall));
        DWORD got = 0;
        OVERLAPPED at = At(offset + done);
        if (!ReadFile(Handle(handle_), data + done, wanted, &got, &at)) {
            const DWORD error = GetLastError();
            // With an offset given, a read that starts at the end fails with this error instead of
            // succeeding with 0 bytes; the bytes gathered before it are still returned.
            if (error == ERROR_HANDLE_EOF)
                break;
            throw CommandError(SpillReadErrorText(SystemReason(error)));
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}
