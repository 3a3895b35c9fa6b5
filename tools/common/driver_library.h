// The driver library behind the library: the one it loaded at its start, and
// how a tool makes that the simulated board's. The library loads its driver by
// name when it is loaded (libQMXLIB.so, QMXLIB.dll) through the system's search.
//   Linux: a tool that wants the simulated board runs itself again with the
//     board's folder first on LD_LIBRARY_PATH (vorn-board and vorn-demo link
//     the board and have it already).
//   Windows: the search looks in the program's folder first, so the programs
//     that run on the simulated board stand in the SDK's sim\ beside its
//     QMXLIB.dll; vornctl in bin\ runs its copy there (win32/driver_library.cpp).
#ifndef VORN_TOOLS_DRIVER_LIBRARY_H
#define VORN_TOOLS_DRIVER_LIBRARY_H

#include <string>

namespace vorn_tools {

// The file name the library loads its driver by.
extern const char* const kDriverLibraryFile;
// Where the system looks for it, for messages.
extern const char* const kDriverSearchPlaces;

// Call first in main. With `simulatedBoard`, unless a driver library is loaded
// already, runs the program again on the simulated board: on Linux with the
// board's folder beside an installed tool (P/lib/vorn-sim) or else
// `buildFolder` first on the library path (does not return on success); on
// Windows its copy in ..\sim (exits with that one's status). Exits 1 with a
// message when it cannot.
void BindDriverLibrary(bool simulatedBoard, const std::string& buildFolder, char** argv);

// The driver library loaded in this process, null if none.
void* LoadedDriverLibrary();
// A function of `library` by name, null if it has none.
void* DriverFunction(void* library, const char* name);

}  // namespace vorn_tools

#endif
