// The driver library behind the library: the one it loaded at its start, and
// how a tool makes that the simulated board's.
//   Linux: the library dlopens libQMXLIB.so by name; a tool that wants the
//     simulated board runs itself again with the board's folder first on
//     LD_LIBRARY_PATH (vorn-board and vorn-demo link the board and have it).
//   Windows: the library (delay-loaded by the tools) loads QMXLIB.dll by name
//     when it is loaded; the system's search puts the program's folder first,
//     so the tool loads the board's QMXLIB.dll by its full path beforehand and
//     the system hands the library that module.
#ifndef VORN_TOOLS_DRIVER_LIBRARY_H
#define VORN_TOOLS_DRIVER_LIBRARY_H

#include <string>

namespace vorn_tools {

// The file name the library loads its driver by.
extern const char* const kDriverLibraryFile;
// Where the system looks for it, for messages.
extern const char* const kDriverSearchPlaces;

// Call first in main. With `simulatedBoard`, makes the simulated board's
// driver library the one the library binds, unless a driver library is loaded
// already: from beside an installed tool (P/lib/vorn-sim on Linux, P\sim on
// Windows), else from `buildFolder` (Linux) or ..\sim beside the program's
// folder (Windows, as in the build tree). On Windows it then loads the
// libraries the program delay-loads. Exits 1 with a message on failure; on
// Linux does not return when it restarts the program.
void BindDriverLibrary(bool simulatedBoard, const std::string& buildFolder, char** argv);

// The driver library loaded in this process, null if none.
void* LoadedDriverLibrary();
// A function of `library` by name, null if it has none.
void* DriverFunction(void* library, const char* name);

}  // namespace vorn_tools

#endif
