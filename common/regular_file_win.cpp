#include "common/errors.h"
#include "common/file_time.h"
#include "common/regular_file.h"

#include <QDir>

#include <algorithm>

#include <windows.h>

QString SystemReason(unsigned long error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const QString reason = QString::fromWCharArray(text, int(length)).trimmed();
    LocalFree(text);
    return reason;
}

SystemFault SystemFaultOf(unsigned long error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return SystemFault::NotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return SystemFault::AccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return SystemFault::SharingViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return SystemFault::DiskFull;
    default:
        return SystemFault::Other;
    }
}

namespace {

int64_t Combine(DWORD high, DWORD low) {
    return (int64_t(high) << 32) | int64_t(low);
}

} // namespace

RegularFile::RegularFile(const QString& path) : path_(path) {
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        throw CannotOpen(path, GetLastError());
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        throw CannotOpen(path, SystemFault::NotRegularFile, QStringLiteral("Is a directory"));
    // Others may read the file while it is read here, but not write it.
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw CannotOpen(path, GetLastError());
    Adopt(handle);
}

RegularFile::RegularFile(const QString& path, Native opened) : path_(path) {
    Adopt(opened);
}

void RegularFile::Adopt(Native opened) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(opened) != FILE_TYPE_DISK || !GetFileInformationByHandle(opened, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(opened);
        throw CannotOpen(path_, SystemFault::NotRegularFile,
                         QStringLiteral("Is not a regular file"));
    }
    handle_ = opened;
    identity_ = {.device = info.dwVolumeSerialNumber,
                 .index = uint64_t(Combine(info.nFileIndexHigh, info.nFileIndexLow)),
                 .size = Combine(info.nFileSizeHigh, info.nFileSizeLow),
                 .modifiedNs = NsSince1970FromFileTime(uint64_t(Combine(
                     info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)))};
}

RegularFile::~RegularFile() {
    CloseHandle(handle_);
}

int64_t RegularFile::Read(char* data, int64_t max) {
    DWORD got = 0;
    const DWORD wanted = DWORD(std::min<int64_t>(max, 1 << 30));
    if (!ReadFile(handle_, data, wanted, &got, nullptr))
        throw ReadError(path_, GetLastError());
    return int64_t(got);
}
