#include <windows.h>

#include "platform/platform.h"

namespace vorn::platform {

namespace {

// Another program (a viewer, a virus scanner) may hold the file without
// sharing it for a moment; a few short retries ride that out, then the line
// is dropped rather than keeping the caller waiting.
constexpr int kOpenAttempts = 5;
constexpr DWORD kRetryPauseMs = 2;

bool Transient(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// A new file gets the default security of its folder: beneath the user's
// profile, this user (and the system) alone.
HANDLE OpenForAppend(const char* path) {
    for (int attempt = 1;; ++attempt) {
        HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || attempt == kOpenAttempts || !Transient(GetLastError())) return file;
        ::Sleep(kRetryPauseMs);
    }
}

bool Full(HANDLE file, const FileRotation& rotation) {
    LARGE_INTEGER size{};
    return GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) &&
           static_cast<std::uint64_t>(size.QuadPart) >= rotation.limit;
}

// A full file goes to the backup; the handle is then that of a new file. A
// backup held open without sharing keeps the file where it is for now.
HANDLE RotateIfFull(HANDLE file, const char* path, const FileRotation& rotation) {
    if (!Full(file, rotation)) return file;
    CloseHandle(file);
    MoveFileExA(path, rotation.backupPath, MOVEFILE_REPLACE_EXISTING);
    return OpenForAppend(path);
}

bool WriteAll(HANDLE file, const char* data, std::size_t length) {
    while (length > 0) {
        DWORD written = 0;
        DWORD chunk = length > 0x10000000 ? 0x10000000 : static_cast<DWORD>(length);
        if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        length -= written;
    }
    return true;
}

}  // namespace

bool AppendToFile(const char* path, const char* data, std::size_t length, const FileRotation* rotation) {
    HANDLE file = OpenForAppend(path);
    if (file != INVALID_HANDLE_VALUE && rotation) file = RotateIfFull(file, path, *rotation);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = WriteAll(file, data, length);
    CloseHandle(file);
    return ok;
}

}  // namespace vorn::platform
