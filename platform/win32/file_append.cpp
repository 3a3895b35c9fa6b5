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

HANDLE OpenForAppend(const char* path) {
    for (int attempt = 1;; ++attempt) {
        HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || attempt == kOpenAttempts || !Transient(GetLastError())) return file;
        ::Sleep(kRetryPauseMs);
    }
}

}  // namespace

bool AppendToFile(const char* path, const char* data, std::size_t length) {
    HANDLE file = OpenForAppend(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    while (length > 0) {
        DWORD written = 0;
        DWORD chunk = length > 0x10000000 ? 0x10000000 : static_cast<DWORD>(length);
        if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) {
            ok = false;
            break;
        }
        data += written;
        length -= written;
    }
    CloseHandle(file);
    return ok;
}

}  // namespace vorn::platform
