// The shared library loaded as a host loads it, under a name prefix of its
// own: its exports as a host reaches them, and its machine-wide objects opened
// by name for the floors beside them.
#ifndef VORN_BENCH_HOST_LIBRARY_H
#define VORN_BENCH_HOST_LIBRARY_H

#include <cstdint>
#include <string>

#include "frame/shared_state.h"
#include "platform/posix/named_lock.h"
#include "platform/posix/shm_object.h"

namespace vorn::bench {

struct HostLibrary {
    uint8_t (*readSwitch)(int32_t) = nullptr;
    uint32_t (*switchCloses)(int32_t) = nullptr;
    unsigned long (*dioReadDword)(unsigned long) = nullptr;
    void (*outputOn)(int32_t) = nullptr;
    unsigned char (*dioWriteByte)(unsigned long, unsigned char) = nullptr;
    platform::NamedLock* stateLock = nullptr;
    platform::NamedLock* driverLock = nullptr;
    platform::posix::ShmMapping block;

    const SharedIoState& Block() const { return *static_cast<const SharedIoState*>(block.address); }
};

// Loads the library (its attach runs at load, under `prefix`); false with a
// message when it or any of the above cannot be had. Once per process.
bool LoadHostLibrary(const std::string& prefix, HostLibrary& library);

}  // namespace vorn::bench

#endif
