/*
 * Maps a file of counters into memory, so processes that open one path count in the same words.
 */
#include <windows.h>

#include "tests/support/shared_counters.h"

namespace vorn::test {

namespace {
constexpr DWORD kBytes = sizeof(uint64_t) * SharedCounters::kCount;
}

SharedCounters::SharedCounters(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, kBytes, nullptr);
    // The mapping object keeps its own reference to the file, so this handle can go even when
    // creating the mapping failed.
    CloseHandle(file);
    if (!mapping) return;
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, kBytes);
    if (!view) {
        CloseHandle(mapping);
        return;
    }
    // Both members are set only after the view exists; earlier returns leave the destructor
    // nothing to release.
    mapping_ = mapping;
    words_ = static_cast<std::atomic<uint64_t>*>(view);
}

SharedCounters::~SharedCounters() {
    if (words_) UnmapViewOfFile(words_);
    if (mapping_) CloseHandle(mapping_);
}

}  // namespace vorn::test
