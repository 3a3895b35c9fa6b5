// The DLL's entry: attach at process attach, detach at process detach. The
// DLL pins itself on load, so FreeLibrary never unmaps it and the only detach
// is the one at process exit, when the system has already ended every other
// thread of the process: nothing on that path may wait for a thread.
#include <windows.h>

#include "library/library.h"
#include "library/load_names.h"

namespace {

void PinThisModule() {
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCSTR>(&PinThisModule), &self);
}

// Without its locks the library cannot work: the load fails then.
bool AttachProcess() {
    vorn::frame::AttachOptions options;
    options.namePrefix = vorn::frame::NamePrefixAtLoad();
    if (!vorn::LibraryAttach(options)) return false;
    PinThisModule();
    return true;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    switch (reason) {
        case DLL_PROCESS_ATTACH: return AttachProcess();
        case DLL_PROCESS_DETACH:
            // `reserved` is null for a FreeLibrary, which pinning rules out
            // unless the pin failed: then the threads still run and are stopped.
            if (reserved) {
                vorn::LibraryDetachAfterThreadsEnded();
            } else {
                vorn::LibraryDetach(false);
            }
            break;
        default: break;
    }
    return TRUE;
}
