// The library's machine-wide objects on Windows: two named mutexes, the owner
// seats (a named mutex each) and the shared block as a named file mapping backed by the paging file. The kernel
// keeps a named object while any process has a handle to it, so the block
// vanishes with the last process, however that process ended.
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32/machine_objects.h"
#include "platform/win32/named_lock.h"
#include "platform/win32/owner_seats.h"

namespace vorn::platform {

namespace {

using win32::Win32MachineObjects;

std::string ObjectName(const MachineNames& names, const char* name) {
    return std::string(names.prefix) + name;
}

// Serialises creating (and initialising) or opening the block, so no process
// sees a block before its creator has initialised it. A mutex of its own, held
// for that moment only: attach never waits for a state lock held for long.
class CreationGate {
public:
    explicit CreationGate(const std::string& blockName)
        : mutex_(CreateMutexA(nullptr, FALSE, (blockName + "_Creation").c_str())) {
        // An abandoned gate (its holder was killed) is ours as well.
        if (mutex_) WaitForSingleObject(mutex_, INFINITE);
    }
    ~CreationGate() {
        if (!mutex_) return;
        ReleaseMutex(mutex_);
        CloseHandle(mutex_);
    }
    CreationGate(const CreationGate&) = delete;
    CreationGate& operator=(const CreationGate&) = delete;
    bool Held() const { return mutex_ != nullptr; }

private:
    HANDLE mutex_;
};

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
    win32::CloseOwnerSeats(o->seats);
    delete o;
}

}  // namespace

MachineObjects* OpenMachineObjects(const MachineNames& names, std::size_t blockSize,
                                   void (*initBlock)(void* block), const char** error) {
    auto* o = new Win32MachineObjects{};
    o->driverLock = win32::OpenNamedLock(ObjectName(names, names.driverLock));
    o->stateLock = win32::OpenNamedLock(ObjectName(names, names.stateLock));
    o->seats = win32::OpenOwnerSeats(ObjectName(names, "VORN_Owner_Seat_"));
    if (!o->driverLock || !o->stateLock) {
        *error = "cannot create or open the locks";
        CloseAll(o);
        return nullptr;
    }
    o->blockName = ObjectName(names, names.sharedBlock);
    bool mapped = false;
    {
        CreationGate gate(o->blockName);
        mapped = gate.Held() && MapSharedBlock(*o, o->blockName, blockSize, initBlock);
    }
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
