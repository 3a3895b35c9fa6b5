// For probe groups that attach the library's core themselves (core_probe):
// the machine-wide names under a test's prefix, and a driver chosen by the
// group — a stand-in of its own, or the driver library found by name (the
// simulated board, which core_probe links).
#ifndef VORN_TESTS_CORE_PROBE_H
#define VORN_TESTS_CORE_PROBE_H

#include <cstdint>

#include "library/library.h"

namespace vorn::test {

// A driver that answers every request with success and does nothing.
inline int32_t VORN_CDECL SilentDriver(uint32_t, uint32_t, void*) { return 0; }

// driver == nullptr: the driver library found by name.
inline bool AttachCore(const char* prefix, DriverEntry driver) {
    frame::AttachOptions options;
    options.namePrefix = prefix;
    options.entryOverride = driver;
    return LibraryAttach(options);
}

}  // namespace vorn::test

#endif
