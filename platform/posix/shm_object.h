// POSIX shared-memory objects: owner-only, mapped whole.
#ifndef VORN_PLATFORM_POSIX_SHM_OBJECT_H
#define VORN_PLATFORM_POSIX_SHM_OBJECT_H

#include <cstddef>
#include <string>

namespace vorn::platform::posix {

struct ShmMapping {
    void* address = nullptr;
    std::size_t length = 0;
};

// "/<prefix><name>", the form shm_open takes.
std::string ShmName(const char* prefix, const char* name);

// Creates a fresh object of `length` zero bytes; fails if it exists.
bool CreateShm(const std::string& name, std::size_t length, ShmMapping& out);
// Maps an existing object of at least `length` bytes.
bool OpenShm(const std::string& name, std::size_t length, ShmMapping& out);
void UnmapShm(ShmMapping& mapping);
void RemoveShm(const std::string& name);

}  // namespace vorn::platform::posix

#endif
