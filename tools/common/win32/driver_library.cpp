// The library loads QMXLIB.dll by name when the program starts, and the
// system's search looks in the program's folder first. So the simulated
// board is chosen by where the program stands: a program in the SDK's sim
// folder (vorn-board, vorn-demo, a copy of vornctl) has the board's QMXLIB.dll
// beside it. vornctl in bin\ serves the board's own driver; with --sim it runs its
// copy in ..\sim with the same command line and ends with its exit status.
// (Loading the board by its path before a delay-loaded library would do too,
// but mingw's 32-bit delay-import libraries leave their calls unbound.)
#include <windows.h>

#include <cstdlib>
#include <filesystem>

#include "driver_library.h"
#include "results.h"

namespace vorn_tools {

const char* const kDriverLibraryFile = "QMXLIB.dll";
const char* const kDriverSearchPlaces = "the program's folder, the system's folders or PATH";

namespace {

std::filesystem::path ProgramPath() {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(std::wstring(path, length));
}

[[noreturn]] void Fail(const std::string& what) {
    Complain(what + " (Windows error " + std::to_string(GetLastError()) + ")");
    std::exit(1);
}

// Runs `program` with this process's command line, standard handles and
// environment, and returns its exit status. A Ctrl-C reaches both processes
// (they share the console): this one leaves the winding down to the other.
DWORD RunInstead(const std::filesystem::path& program) {
    SetConsoleCtrlHandler(nullptr, TRUE);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    std::wstring command = GetCommandLineW();
    if (!CreateProcessW(program.wstring().c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &info)) {
        Fail("cannot start " + program.string());
    }
    CloseHandle(info.hThread);
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(info.hProcess, &status);
    CloseHandle(info.hProcess);
    return status;
}

}  // namespace

void BindDriverLibrary(bool simulatedBoard, const std::string& /*buildFolder*/, char** /*argv*/) {
    if (!simulatedBoard || LoadedDriverLibrary()) return;
    std::filesystem::path self = ProgramPath();
    std::filesystem::path onBoard = self.parent_path().parent_path() / "sim" / self.filename();
    std::error_code error;
    if (!std::filesystem::exists(onBoard, error)) {
        Complain("no simulated board: " + onBoard.string() + " is missing");
        std::exit(1);
    }
    std::exit(static_cast<int>(RunInstead(onBoard)));
}

void* LoadedDriverLibrary() { return GetModuleHandleA(kDriverLibraryFile); }

void* DriverFunction(void* library, const char* name) {
    return library ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name)) : nullptr;
}

}  // namespace vorn_tools
