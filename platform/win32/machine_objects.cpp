// The library's machine-wide objects on Windows: two named mutexes and the
// shared block as a named file mapping backed by the paging file. The kernel
// keeps a named object while any process has a handle to it, so the block
// vanishes with the last process, however that process ended.
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/named_lock.h"

namespace vorn::platform {

namespace {

struct Win32MachineObjects : MachineObjects {
    HANDLE mapping = nullptr;
};

std::string ObjectName(const MachineNames& names, const char* name) {
    return std::string(names.prefix) + name;
}

// The creator initialises the block before any other process can see it:
// creating, opening and initialising all run under the state lock.
bool MapSharedBlock(Win32MachineObjects& o, const std::string& name, std::size_t blockSize,
                    void (*initBlock)(void*)) {
    o.mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                   static_cast<DWORD>(blockSize), name.c_str());
    if (!o.mapping) return false;
    bool created = GetLastError() != ERROR_ALREADY_EXISTS;
    // A view larger than an existing section fails: a block of another size is refused.
    o.block = MapViewOfFile(o.mapping, FILE_MAP_ALL_ACCESS, 0, 0, blockSize);
    if (!o.block) return false;
    if (created) initBlock(o.block);
    o.createdBlock = created;
    return true;
}

void CloseAll(Win32MachineObjects* o) {
    if (o->block) UnmapViewOfFile(o->block);
    if (o->mapping) CloseHandle(o->mapping);
    win32::CloseNamedLock(o->driverLock);
    win32::CloseNamedLock(o->stateLock);
    delete o;
}

}  // namespace

MachineObjects* OpenMachineObjects(const MachineNames& names, std::size_t blockSize,
                                   void (*initBlock)(void* block), const char** error) {
    auto* o = new Win32MachineObjects{};
    o->driverLock = win32::OpenNamedLock(ObjectName(names, names.driverLock));
    o->stateLock = win32::OpenNamedLock(ObjectName(names, names.stateLock));
    if (!o->driverLock || !o->stateLock) {
        *error = "cannot create or open the locks";
        CloseAll(o);
        return nullptr;
    }
    AcquireLock(*o->stateLock);
    bool mapped = MapSharedBlock(*o, ObjectName(names, names.sharedBlock), blockSize, initBlock);
    ReleaseLock(*o->stateLock);
    if (!mapped) {
        *error = "cannot create or open the shared block";
        CloseAll(o);
        return nullptr;
    }
    return o;
}

void CloseMachineObjects(MachineObjects* objects, bool keepMapped) {
    // At process exit the handles and the view stay: a call still running on
    // the way out keeps working, and the system closes them as the process ends.
    if (!objects || keepMapped) return;
    CloseAll(static_cast<Win32MachineObjects*>(objects));
}

}  // namespace vorn::platform
