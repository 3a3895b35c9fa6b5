// The library's machine-wide objects on POSIX: two named locks, the owner
// seats and the shared block, each a shared-memory object, whose lifetime
// follows the presence gate.
#include <string>

#include "platform/platform.h"
#include "platform/posix/named_lock.h"
#include "platform/posix/owner_seats.h"
#include "platform/posix/presence_gate.h"
#include "platform/posix/shm_object.h"

namespace vorn::platform {

namespace {

constexpr const char* kPresenceName = "VORN_presence";
constexpr const char* kOwnerSeatsName = "VORN_Owner_Seats";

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
bool CreateFresh(PosixMachineObjects& o, std::size_t blockSize, void (*initBlock)(void*)) {
    RemoveObjects(o);
    o.driverLock = posix::CreateNamedLock(o.driverLockName);
    o.stateLock = posix::CreateNamedLock(o.stateLockName);
    o.seats = posix::CreateOwnerSeats(o.seatsName);
    if (!o.driverLock || !o.stateLock || !o.seats) return false;
    if (!posix::CreateShm(o.blockName, blockSize, o.blockMapping)) return false;
    o.block = o.blockMapping.address;
    o.createdBlock = true;
    initBlock(o.block);
    return true;
}

bool OpenExisting(PosixMachineObjects& o, std::size_t blockSize) {
    o.driverLock = posix::OpenNamedLock(o.driverLockName);
    o.stateLock = posix::OpenNamedLock(o.stateLockName);
    o.seats = posix::OpenOwnerSeats(o.seatsName);
    if (!o.driverLock || !o.stateLock || !o.seats) return false;
    if (!posix::OpenShm(o.blockName, blockSize, o.blockMapping)) return false;
    o.block = o.blockMapping.address;
    return true;
}

}  // namespace

MachineObjects* OpenMachineObjects(const MachineNames& names, std::size_t blockSize,
                                   void (*initBlock)(void* block), const char** error) {
    auto* o = new PosixMachineObjects{};
    o->driverLockName = posix::ShmName(names.prefix, names.driverLock);
    o->stateLockName = posix::ShmName(names.prefix, names.stateLock);
    o->seatsName = posix::ShmName(names.prefix, kOwnerSeatsName);
    o->blockName = posix::ShmName(names.prefix, names.sharedBlock);
    if (!o->gate.Enter(posix::ShmName(names.prefix, kPresenceName))) {
        *error = "cannot open the presence object";
        delete o;
        return nullptr;
    }
    bool alone = o->gate.Alone();
    bool ok = alone ? CreateFresh(*o, blockSize, initBlock) : OpenExisting(*o, blockSize);
    if (ok) ok = o->gate.MarkPresent();
    if (!ok) {
        *error = "cannot create or open the locks and the shared block";
        UnmapObjects(*o);
        if (alone) {
            RemoveObjects(*o);
            o->gate.RemoveName();
        }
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
    o->gate.EnterAgain();
    if (!keepMapped) UnmapObjects(*o);
    o->gate.MarkAbsent();
    if (o->gate.Alone()) {
        RemoveObjects(*o);
        o->gate.RemoveName();
    }
    o->gate.Close();
    if (!keepMapped) delete o;
}

}  // namespace vorn::platform
