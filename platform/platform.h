// The operating-system interface of the library. The subsystems and the frame
// call only what is declared here; platform/posix and platform/win32 implement it.
#ifndef VORN_PLATFORM_PLATFORM_H
#define VORN_PLATFORM_PLATFORM_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

namespace vorn::platform {

// What taking a lock or an owner seat found.
enum class Take : uint8_t {
    kBusy,           // a living thread holds it (a try, or a wait that ran out)
    kTaken,          // it was free
    kTakenFromDead,  // its holder ended (its process killed, say) without letting go
};
inline bool Got(Take take) { return take != Take::kBusy; }

// A machine-wide lock, re-entrant for the owning thread. A lock whose owner
// thread or process ended while holding it is taken over by the next waiter,
// who is told so: what the dead holder guarded may be half changed.
struct NamedLock;

Take AcquireLock(NamedLock& lock);  // never kBusy
Take TryAcquireLock(NamedLock& lock);
// Waits for the lock at most `timeoutMs`; kBusy when the wait ran out.
Take AcquireLockWithin(NamedLock& lock, uint32_t timeoutMs);
void ReleaseLock(NamedLock& lock);

// What ReleaseLock already orders, for code that must not let a load that
// follows the release pass the release's store (a store-load fence). Where the
// release is a full barrier for the releasing thread, keeping the compiler
// from moving the load is enough:
// - POSIX on x86-64: an unlock that may have to wake a waiter frees the lock
//   word with a read-modify-write (glibc's robust mutex: an exchange), and
//   every read-modify-write there is a locked instruction, a full barrier;
// - Windows: ReleaseMutex is a system call, and the kernel lets the mutex go
//   with interlocked operations, each a full barrier on every Windows machine.
// Elsewhere an unlock may be a release store only, and the fence is needed.
#if defined(_WIN32) || defined(__x86_64__)
inline constexpr bool kReleaseIsFullBarrier = true;
#else
inline constexpr bool kReleaseIsFullBarrier = false;
#endif
inline void FenceAfterRelease() {
    if constexpr (kReleaseIsFullBarrier) {
        std::atomic_signal_fence(std::memory_order_seq_cst);
    } else {
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
}

// Owner seats: machine-wide marks of life, numbered 0..kOwnerSeatCount-1. A
// thread takes a seat and holds it for as long as it owns what the shared
// block records under the seat's number; the seat falls free when the thread
// leaves it, or when the thread or its process ends without leaving it, and
// the next taker can tell the two apart. Not re-entrant: a seat the calling
// thread holds is busy to it. Any thread of any process may try any seat.
struct OwnerSeats;
constexpr uint32_t kOwnerSeatCount = 128;

Take TryTakeSeat(OwnerSeats& seats, uint32_t seat);
// Waits for the seat at most `timeoutMs`; kBusy when the wait ran out.
Take TakeSeat(OwnerSeats& seats, uint32_t seat, uint32_t timeoutMs);
// Lets go of a seat the calling thread holds; does nothing otherwise.
void LeaveSeat(OwnerSeats& seats, uint32_t seat);
bool HoldsSeat(OwnerSeats& seats, uint32_t seat);

// Names of the machine-wide objects of one library instance. The prefix keeps
// separate instances apart (tests); production uses none.
struct MachineNames {
    const char* prefix;
    const char* driverLock;
    const char* stateLock;
    const char* sharedBlock;
};

// The library's machine-wide objects as one process sees them. The shared block
// is created with `initBlock` by the first process and removed after the last
// one has gone, also when processes were killed. They belong to the user who
// runs the process: owner-only access, and an object that another user made
// under one of the names is refused, never joined.
struct MachineObjects {
    NamedLock* driverLock;
    NamedLock* stateLock;
    OwnerSeats* seats;
    void* block;
    bool createdBlock;
};

// Opens (or creates) the two locks and the shared block. Returns null, with the
// reason in `error` (naming the object and what was wrong with it), when any
// of them cannot be had.
MachineObjects* OpenMachineObjects(const MachineNames& names, std::size_t blockSize, void (*initBlock)(void* block),
                                   std::string& error);
// Leaves the machine; the last process removes the objects. With keepMapped
// the memory stays mapped until the process ends.
void CloseMachineObjects(MachineObjects* objects, bool keepMapped);

// A word of a machine's shared block that threads of every process can sleep
// on until it moves on. All zeros is its initial state.
struct WakeWord {
    std::atomic<uint32_t> sequence;
    std::atomic<uint32_t> sleepers;  // threads about to sleep or sleeping on it
};
static_assert(std::atomic<uint32_t>::is_always_lock_free, "a shared wake word must be address-free");

// Sleeps while `word` (in `objects`' block) still holds `seen`, until it is
// woken or TickMs() reaches `dueTick` (UINT64_MAX: no limit). May return
// early; the caller looks again.
void SleepWhileUnchanged(MachineObjects& objects, WakeWord& word, uint32_t seen, uint64_t dueTick);
// Moves `word` on and wakes every thread of every process sleeping on it.
void AdvanceAndWake(MachineObjects& objects, WakeWord& word);

// Threads: the core starts them with std::thread; these act on the calling thread.
// Raises the calling thread one step above normal priority where the OS allows it.
bool RaiseCurrentThreadPriority();
// Makes the calling thread's sleeps as exact as the OS allows.
void TightenCurrentThreadTimers();
uint32_t CurrentThreadId();
uint32_t CurrentProcessId();
// The process is stopped as a whole: by a signal (SIGSTOP) or a debugger.
// False when it runs, is waiting for a processor, or cannot be looked at
// (always on Windows: see platform/win32/process_state.cpp).
bool ProcessIsStopped(uint32_t pid);
// Names a thread this process started (at most 15 characters), as debuggers,
// `top -H` and /proc/PID/task/TID/comm show it; before the caller goes on, so
// that whoever sees the thread sees its name. Windows: leaves it unnamed.
void NameThread(std::thread::native_handle_type thread, const char* name);

void SleepMs(uint32_t ms);

// Nanoseconds of a clock that never goes back, for deadlines.
uint64_t MonotonicNs();
// Sleeps until MonotonicNs() reaches `deadline`, as exactly as the system
// allows; returns at once when it has passed.
void SleepUntilNs(uint64_t deadline);

// Milliseconds since system start, never going back.
uint64_t TickMs();

struct UtcTime {
    int year, month, day, hour, minute, second, millisecond;
};
UtcTime NowUtc();

// Loads a library through the system's search; null when it cannot be loaded.
void* LoadLibraryByName(const char* name);
void* ResolveEntry(void* library, const char* entryName);

// A file that cannot grow without bound: once it holds `limit` bytes or more,
// the next append first renames it to `backupPath` (replacing the one before)
// and starts a new file.
struct FileRotation {
    std::uint64_t limit;
    const char* backupPath;
};

// Appends bytes to a file in one write, creating it if needed, readable and
// writable by its owner alone. Never blocks on a file that cannot be opened at
// once (a pipe with no reader, say): returns false.
bool AppendToFile(const char* path, const char* data, std::size_t length, const FileRotation* rotation = nullptr);

}  // namespace vorn::platform

#endif  // VORN_PLATFORM_PLATFORM_H
