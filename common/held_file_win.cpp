#include "common/held_file.h"

#include "common/errors.h"

#include <QDir>

#include <windows.h>

HeldFile::HeldFile(const QString& path) : path_(path) {
    // Shared for reading only: a save that renames over the file or writes it
    // is refused as long as it is held (editors try again a moment later).
    HANDLE handle =
        CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), GENERIC_READ | DELETE,
                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        handle_ = handle;
        state_ = Taking::Held;
        held_ = true;
        return;
    }
    const DWORD error = GetLastError();
    state_ = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Taking::Gone
                                                                            : Taking::Refused;
    reason_ = SystemReason(error);
}

HeldFile::~HeldFile() {
    PutBack();
}

std::unique_ptr<RegularFile> HeldFile::Open() const {
    HANDLE copy = nullptr;
    const HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, handle_, process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        throw CannotOpen(path_, GetLastError());
    // The copy shares the held handle's position.
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(copy, start, nullptr, FILE_BEGIN)) {
        const DWORD error = GetLastError();
        CloseHandle(copy);
        throw CannotOpen(path_, error);
    }
    return std::unique_ptr<RegularFile>(new RegularFile(path_, copy));
}

bool HeldFile::Remove() {
    // Deleted as the last handle closes: no other program has one open, as
    // none may share it for writing or deleting.
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(handle_, FileDispositionInfo, &disposition,
                                    sizeof disposition)) {
        reason_ = SystemReason(GetLastError());
        return false;
    }
    held_ = false;
    CloseHandle(handle_);
    return true;
}

QString HeldFile::PutBack() {
    if (held_) {
        held_ = false;
        CloseHandle(handle_);
    }
    return {};
}
