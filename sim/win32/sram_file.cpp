#include <windows.h>

#include <string>

#include "os/win32/object_owner.h"
#include "sim/board_names.h"
#include "sim/refusal.h"
#include "sim/sram_file.h"

namespace qmxsim {

namespace {
// Never shortens: a file already longer than `size` keeps its length and contents.
bool GrowTo(HANDLE file, uint64_t size) {
    LARGE_INTEGER current{};
    if (!GetFileSizeEx(file, &current)) return false;
    if (static_cast<uint64_t>(current.QuadPart) >= size) return true;
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    return SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}
}  // namespace

uint8_t* MapSramFile(const char* path, uint64_t size) {
    MakeParentFolders(path);
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    if (GetLastError() == ERROR_ALREADY_EXISTS && vorn::os::win32::MadeByAnotherUser(file, SE_FILE_OBJECT)) {
        ReportRefusal(std::string(path) + " was created by another user", "the SRAM is unavailable");
        CloseHandle(file);
        return nullptr;
    }
    void* cells = nullptr;
    if (GrowTo(file, size)) {
        HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                                            static_cast<DWORD>(size), nullptr);
        if (mapping) {
            cells = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, static_cast<SIZE_T>(size));
            CloseHandle(mapping);  // the view keeps the mapping
        }
    }
    CloseHandle(file);
    return static_cast<uint8_t*>(cells);
}

void UnmapSramFile(uint8_t* cells, uint64_t) { UnmapViewOfFile(cells); }

}  // namespace qmxsim
