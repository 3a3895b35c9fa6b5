// The tools link the library (and vorn-board and vorn-demo the simulated
// board) delay-loaded: nothing of theirs is loaded before main, so the
// simulated board's QMXLIB.dll can be loaded by its full path first.
#include <windows.h>
#include <delayimp.h>

#include <cstdlib>
#include <filesystem>

#include "driver_library.h"
#include "results.h"

namespace vorn_tools {

const char* const kDriverLibraryFile = "QMXLIB.dll";
const char* const kDriverSearchPlaces = "the program's folder, the system's folders or PATH";

namespace {

std::filesystem::path ProgramFolder() {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(std::wstring(path, length)).parent_path();
}

[[noreturn]] void FailToLoad(const std::string& what) {
    Complain("cannot load " + what + " (Windows error " + std::to_string(GetLastError()) + ")");
    std::exit(1);
}

// The simulated board of the SDK's layout (and the build tree's): P\bin\tool.exe, P\sim\QMXLIB.dll.
void LoadSimulatedBoard() {
    std::filesystem::path board = ProgramFolder().parent_path() / "sim" / kDriverLibraryFile;
    if (!LoadLibraryW(board.wstring().c_str())) FailToLoad(board.string());
}

// Each library named in this program's delay-import table, in its order.
void LoadDelayedLibraries() {
    auto* base = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
    auto* headers =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& table = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT];
    if (table.VirtualAddress == 0) return;
    for (auto* entry = reinterpret_cast<const ImgDelayDescr*>(base + table.VirtualAddress); entry->rvaDLLName;
         ++entry) {
        // Old-style entries hold addresses, current ones offsets from the base.
        const char* name = (entry->grAttrs & dlattrRva)
                               ? reinterpret_cast<const char*>(base + entry->rvaDLLName)
                               : reinterpret_cast<const char*>(static_cast<uintptr_t>(entry->rvaDLLName));
        if (!LoadLibraryA(name)) FailToLoad(name);
    }
}

}  // namespace

void BindDriverLibrary(bool simulatedBoard, const std::string& /*buildFolder*/, char** /*argv*/) {
    if (simulatedBoard && !LoadedDriverLibrary()) LoadSimulatedBoard();
    LoadDelayedLibraries();
}

void* LoadedDriverLibrary() { return GetModuleHandleA(kDriverLibraryFile); }

void* DriverFunction(void* library, const char* name) {
    return library ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name)) : nullptr;
}

}  // namespace vorn_tools
