// The library's machine-wide objects on POSIX: two named locks, the owner
// seats and the shared block, each a shared-memory object, whose lifetime
// follows the presence gate. Every name ends in the user id, so the games of
// two users never meet.
#include <string>

#include "platform/platform.h"
#include "platform/posix/named_lock.h"
#include "os/posix/owned_object.h"
#include "platform/posix/owner_seats.h"
#include "platform/posix/presence_gate.h"
#include "platform/posix/shm_object.h"

namespace vorn::platform {

namespace {

struct PosixMachineObjects : MachineObjects {
    posix::PresenceGate gate;
    posix::ShmMapping blockMapping;
    std::string driverLockName, stateLockName, seatsName, blockName;
};

void RemoveObjects(const PosixMachineObjects& objects) {
    posix::RemoveShm(objects.driverLockName);
    posix::RemoveShm(objects.stateLockName);
    posix::RemoveShm(objects.seatsName);
    posix::RemoveShm(objects.blockName);
}

// After a failed first attach: only what this process made goes.
void RemoveCreatedObjects(const PosixMachineObjects& objects) {
    if (objects.driverLock) posix::RemoveShm(objects.driverLockName);
    if (objects.stateLock) posix::RemoveShm(objects.stateLockName);
    if (objects.seats) posix::RemoveShm(objects.seatsName);
    if (objects.block) posix::RemoveShm(objects.blockName);
}

// What crashed processes of this user left behind goes; what another user
// put under one of the names stays, and refuses the attach.
bool RemoveStaleObjects(const PosixMachineObjects& o, std::string& error) {
    return os::posix::RemoveStaleShm(o.driverLockName, error) && os::posix::RemoveStaleShm(o.stateLockName, error) &&
           os::posix::RemoveStaleShm(o.seatsName, error) && os::posix::RemoveStaleShm(o.blockName, error);
}

void UnmapObjects(PosixMachineObjects& objects) {
    posix::CloseNamedLock(objects.driverLock);
    posix::CloseNamedLock(objects.stateLock);
    posix::CloseOwnerSeats(objects.seats);
    posix::UnmapShm(objects.blockMapping);
    objects.driverLock = objects.stateLock = nullptr;
    objects.seats = nullptr;
    objects.block = nullptr;
}

// The first process removes what crashed processes may have left, then creates
// everything afresh; later ones open what is there.
bool CreateFresh(PosixMachineObjects& o, std::size_t blockSize, void (*initBlock)(void*), std::string& error) {
    if (!RemoveStaleObjects(o, error)) return false;
    o.driverLock = posix::CreateNamedLock(o.driverLockName, error);
    if (!o.driverLock) return false;
    o.stateLock = posix::CreateNamedLock(o.stateLockName, error);
    if (!o.stateLock) return false;
    o.seats = posix::CreateOwnerSeats(o.seatsName, error);
    if (!o.seats) return false;
    if (!posix::CreateShm(o.blockName, blockSize, o.blockMapping, error)) return false;
    o.block = o.blockMapping.address;
    o.createdBlock = true;
    initBlock(o.block);
    return true;
}

bool OpenExisting(PosixMachineObjects& o, std::size_t blockSize, std::string& error) {
    o.driverLock = posix::OpenNamedLock(o.driverLockName, error);
    if (!o.driverLock) return false;
    o.stateLock = posix::OpenNamedLock(o.stateLockName, error);
    if (!o.stateLock) return false;
    o.seats = posix::OpenOwnerSeats(o.seatsName, error);
    if (!o.seats) return false;
    if (!posix::OpenShm(o.blockName, blockSize, o.blockMapping, error)) return false;
    o.block = o.blockMapping.address;
    return true;
}

}  // namespace

MachineObjects* OpenMachineObjects(const MachineNames& names, std::size_t blockSize, void (*initBlock)(void* block),
                                   std::string& error) {
    auto* o = new PosixMachineObjects{};
    o->driverLockName = posix::ShmName(names.prefix, names.driverLock);
    o->stateLockName = posix::ShmName(names.prefix, names.stateLock);
    o->seatsName = posix::ShmName(names.prefix, posix::kOwnerSeatsName);
    o->blockName = posix::ShmName(names.prefix, names.sharedBlock);
    if (!o->gate.Enter(posix::ShmName(names.prefix, posix::kPresenceName), error)) {
        delete o;
        return nullptr;
    }
    bool alone = o->gate.Alone();
    bool ok = alone ? CreateFresh(*o, blockSize, initBlock, error) : OpenExisting(*o, blockSize, error);
    if (ok && !o->gate.MarkPresent()) {
        error = "this process cannot mark itself present";
        ok = false;
    }
    if (!ok) {
        if (alone) {
            RemoveCreatedObjects(*o);
            o->gate.RemoveName();
        }
        UnmapObjects(*o);
        o->gate.Close();
        delete o;
        return nullptr;
    }
    o->gate.Leave();
    return o;
}

void CloseMachineObjects(MachineObjects* objects, bool keepMapped) {
    if (!objects) return;
    auto* o = static_cast<PosixMachineObjects*>(objects);
    // Without the gate nobody can tell who is last: the objects stay, and the
    // next first process removes them.
    bool entered = o->gate.EnterAgain();
    if (!keepMapped) UnmapObjects(*o);
    o->gate.MarkAbsent();
    if (entered && o->gate.Alone()) {
        RemoveObjects(*o);
        o->gate.RemoveName();
    }
    o->gate.Close();
    if (!keepMapped) delete o;
}

}  // namespace vorn::platform
