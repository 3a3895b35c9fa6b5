#include "bench/host_library.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>

#include "frame/frame.h"

namespace vorn::bench {

namespace {

template <typename F>
bool Resolve(void* handle, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(handle, name));
    if (!function) std::fprintf(stderr, "vorn-bench: %s not exported\n", name);
    return function != nullptr;
}

}  // namespace

bool LoadHostLibrary(const std::string& prefix, HostLibrary& lib) {
    setenv("VORN_TEST_NAME_PREFIX", prefix.c_str(), 1);  // read by the library's load-time attach
    void* handle = dlopen(VORN_BENCH_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "vorn-bench: %s\n", dlerror());
        return false;
    }
    bool ok = Resolve(handle, "ReadSwitch", lib.readSwitch) && Resolve(handle, "SwitchCloses", lib.switchCloses) &&
              Resolve(handle, "_Z13dio_readdwordm", lib.dioReadDword) && Resolve(handle, "OutputOn", lib.outputOn) &&
              Resolve(handle, "_Z13dio_writebytemh", lib.dioWriteByte);
    using platform::posix::ShmName;
    std::string error;
    lib.stateLock = platform::posix::OpenNamedLock(ShmName(prefix.c_str(), frame::kStateLockName), error);
    lib.driverLock = platform::posix::OpenNamedLock(ShmName(prefix.c_str(), frame::kDriverLockName), error);
    ok = ok && lib.stateLock && lib.driverLock &&
         platform::posix::OpenShm(ShmName(prefix.c_str(), frame::kSharedBlockName), sizeof(SharedIoState), lib.block,
                                  error);
    if (!ok) std::fprintf(stderr, "vorn-bench: the library's objects cannot be opened: %s\n", error.c_str());
    return ok;
}

}  // namespace vorn::bench
