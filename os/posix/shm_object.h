// POSIX shared-memory objects of this user: owner-only, mapped whole.
#ifndef VORN_OS_POSIX_SHM_OBJECT_H
#define VORN_OS_POSIX_SHM_OBJECT_H

#include <cstddef>
#include <string>

namespace vorn::os::posix {

struct ShmMapping {
    void* address = nullptr;
    std::size_t length = 0;
};

// "/<prefix><name>.<user id>", the form shm_open takes.
std::string ShmName(const char* prefix, const char* name);

// Creates a fresh object of `length` zero bytes; fails if the name exists.
// The reason for a failure goes to `error`.
bool CreateShm(const std::string& name, std::size_t length, ShmMapping& out, std::string& error);
// Maps an existing object of this user of exactly `length` bytes.
bool OpenShm(const std::string& name, std::size_t length, ShmMapping& out, std::string& error);
void UnmapShm(ShmMapping& mapping);
void RemoveShm(const std::string& name);

}  // namespace vorn::os::posix

#endif
