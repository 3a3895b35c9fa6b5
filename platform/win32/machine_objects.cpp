// The library's machine-wide objects on Windows: two named mutexes, the owner
// seats (a named mutex each) and the shared block as a named file mapping
// backed by the paging file. The kernel keeps a named object while any process
// has a handle to it, so the block vanishes with the last process, however
// that process ended.
#include <windows.h>

#include <string>

#include "os/win32/named_mutex.h"
#include "os/win32/object_owner.h"
#include "platform/platform.h"
#include "platform/win32/machine_objects.h"
#include "platform/win32/named_lock.h"
#include "platform/win32/owner_seats.h"

namespace vorn::platform {

namespace {

using win32::Win32MachineObjects;

std::string ObjectName(const MachineNames& names, const char* name) { return std::string(names.prefix) + name; }

// Serialises creating (and initialising) or opening the block, so no process
// sees a block before its creator has initialised it. A mutex of its own, held
// for that moment only: attach never waits for a state lock held for long.
class CreationGate {
public:
    CreationGate(const std::string& blockName, std::string& error)
        : mutex_(os::win32::OpenOwnedMutex(blockName + "_Creation", error)) {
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

bool MapSharedBlock(Win32MachineObjects& o, const std::string& name, std::size_t blockSize, void (*initBlock)(void*),
                    std::string& error) {
    o.mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(blockSize),
                                   name.c_str());
    if (!o.mapping) {
        error = name + " cannot be created or opened (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    bool created = GetLastError() != ERROR_ALREADY_EXISTS;
    if (!created) error = os::win32::ForeignOwner(o.mapping, name);
    if (!error.empty()) return false;
    // A view larger than an existing section fails: a block of another size is refused.
    o.block = MapViewOfFile(o.mapping, FILE_MAP_ALL_ACCESS, 0, 0, blockSize);
    if (!o.block) {
        error = name + " cannot be mapped at " + std::to_string(blockSize) + " bytes (error " +
                std::to_string(GetLastError()) + ")";
        return false;
    }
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

MachineObjects* OpenMachineObjects(const MachineNames& names, std::size_t blockSize, void (*initBlock)(void* block),
                                   std::string& error) {
    auto* o = new Win32MachineObjects{};
    o->driverLock = win32::OpenNamedLock(ObjectName(names, names.driverLock), error);
    if (o->driverLock) o->stateLock = win32::OpenNamedLock(ObjectName(names, names.stateLock), error);
    if (o->stateLock) o->seats = win32::OpenOwnerSeats(ObjectName(names, "VORN_Owner_Seat_"), error);
    bool mapped = false;
    if (o->seats) {
        o->blockName = ObjectName(names, names.sharedBlock);
        CreationGate gate(o->blockName, error);
        mapped = gate.Held() && MapSharedBlock(*o, o->blockName, blockSize, initBlock, error);
    }
    if (!mapped) {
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
