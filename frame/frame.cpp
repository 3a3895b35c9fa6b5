/*
 * Joins this process to the machine-wide locks and shared block, binds the driver entry, and
 * passes driver requests through one lock. Attach opens the objects, then binds the entry, and
 * publishes the block last. CallDriver runs the bound entry under the driver lock and writes owed
 * trace lines afterwards. Detach withdraws the published block before it closes anything.
 */
#include "frame/frame.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "frame/frame_internal.h"
#include "frame/logging.h"
#include "platform/platform.h"

namespace vorn::frame {

std::atomic<SharedIoState*> internal::readyState{nullptr};
SharedIoState* internal::state = nullptr;

namespace {

platform::MachineObjects* machine = nullptr;

// The driver binding of this process.
void* driverModule = nullptr;
bool driverBound = false;
std::atomic<DriverEntry> entrySlot{DriverEntryStub};

// Stub lines owed by this thread; written once the driver lock is let go, so
// the stub never waits for the state lock while holding the driver lock.
VORN_THREAD_LOCAL int stubTracesOwed = 0;

struct EntryBinding {
    std::atomic<DriverEntry>* slot;
    DriverEntry fallback;
    const char* name;
};

// The null slot in the last row is what ends the loop in BindDriverEntries, so new entries go
// above it.
const EntryBinding kEntryBindings[] = {
    {&entrySlot, DriverEntryStub, kDriverEntryName},
    {nullptr, nullptr, nullptr},
};

// Binds once: a later call returns at once until a detach other than at process exit clears
// driverBound. An override takes the place of loading a library.
void BindDriverEntries(const AttachOptions& options) {
    if (driverBound) return;
    driverBound = true;
    if (options.entryOverride) {
        entrySlot.store(options.entryOverride);
        return;
    }
    driverModule = platform::LoadLibraryByName(options.driverLibrary);
    for (const EntryBinding* b = kEntryBindings; b->slot; ++b) {
        void* entry = platform::ResolveEntry(driverModule, b->name);
        // An entry that does not resolve gets its fallback, so the slot is never null and
        // CallDriver can call through it unchecked.
        b->slot->store(entry ? reinterpret_cast<DriverEntry>(entry) : b->fallback);
    }
}

void WriteOwedStubTraces() {
    while (stubTracesOwed > 0) {
        // Counted down before the write, so a driver call made on this thread while LogTrace runs
        // cannot write the same line again.
        --stubTracesOwed;
        LogTrace("ERROR QMX Library not loaded\r\n");
    }
}

}  // namespace

bool Attach(const AttachOptions& options) {
    std::string error;
    platform::MachineNames names{options.namePrefix, kDriverLockName, kStateLockName, kSharedBlockName};
    machine = platform::OpenMachineObjects(names, sizeof(SharedIoState), InitSharedIoState, error);
    if (!machine) {
        std::fprintf(stderr, "LibVorn: %s; every call will do nothing\n", error.c_str());
        return false;
    }
    internal::state = static_cast<SharedIoState*>(machine->block);
    BindDriverEntries(options);
    // The release store pairs with the acquire load in Ready(): a thread that sees the block also
    // sees the state pointer and driver binding set above.
    internal::readyState.store(internal::state, std::memory_order_release);
    return true;
}

void Detach(bool processExit) {
    // The exchange lets one caller through; a repeated detach, or one after a failed attach, finds
    // null and closes nothing.
    if (!internal::readyState.exchange(nullptr)) return;
    platform::CloseMachineObjects(machine, processExit);
    // At process exit a thread may still be inside a call: its locks and the
    // block stay usable until the process ends.
    if (!processExit) {
        machine = nullptr;
        internal::state = nullptr;
        driverBound = false;
        entrySlot.store(DriverEntryStub);
    }
}

platform::MachineObjects& internal::Machine() { return *machine; }

uint32_t internal::ThisProcessId() {
    static const uint32_t pid = platform::CurrentProcessId();
    return pid;
}

void SleepWhileUnchanged(platform::WakeWord& word, uint32_t seen, uint64_t dueTick) {
    platform::SleepWhileUnchanged(*machine, word, seen, dueTick);
}

void AdvanceAndWake(platform::WakeWord& word) { platform::AdvanceAndWake(*machine, word); }

void AcquireDriverLock() { platform::AcquireLock(*machine->driverLock); }
void ReleaseDriverLock() { platform::ReleaseLock(*machine->driverLock); }

int32_t CallDriver(uint32_t code, uint32_t access, void* request) {
    struct DriverLockHold {
        DriverLockHold() { AcquireDriverLock(); }
        ~DriverLockHold() { ReleaseDriverLock(); }
    };
    int32_t status;
    {
        DriverLockHold hold;
        status = entrySlot.load(std::memory_order_relaxed)(code, access, request);
    }
    // Must stay outside the scope above: LogTrace takes the state lock, and start-up takes the
    // state lock before the driver lock, so the reverse order here could deadlock.
    WriteOwedStubTraces();
    return status;
}

int32_t VORN_CDECL DriverEntryStub(uint32_t, uint32_t, void*) {
    // Runs under the driver lock, so it only counts the line; the request is left as the caller
    // filled it.
    ++stubTracesOwed;
    return 0;
}

}  // namespace vorn::frame
