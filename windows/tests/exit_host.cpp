// Loads the exit probe DLL, starts the lamp thread through it, lets it tick,
// then leaves main: the system ends the lamp thread before the DLL's detach,
// which must still finish (nothing may wait for the ended thread for ever).
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    HMODULE dll = LoadLibraryA(argv[1]);
    if (!dll) return 3;
    auto start = reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(dll, "StartOutputsForExitTest")));
    if (!start) return 4;
    start();
    Sleep(100);
    std::printf("leaving\n");
    std::fflush(stdout);
    return 0;
}
