// One start-up, measured in a fresh process: the shared library loaded (its
// attach runs at load), then the first DeviceInit on the machine; beside the
// floors of each, measured in the same process: creating and mapping the four
// shared-memory objects an attach needs, and the driver requests that
// DeviceInit made, sent again straight to the driver.
//
//   vorn_bench_startup_probe LIBRARY FOLDER  (environment: VORN_TEST_NAME_PREFIX, QMXSIM_*)
// FOLDER is its working folder, where a trace file would go.
// Writes "attach_ns shm_floor_ns init_ns requests replay_ns" to descriptor 3.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/results.h"
#include "driver/driver_records.h"
#include "frame/shared_state.h"
#include "sim/qmxsim.h"

extern "C" int32_t QMX_CTLCODE(uint32_t code, uint32_t access, void* request);

namespace {

using vorn::bench::NowNs;

// The objects an attach creates: two locks, the shared block, the presence object.
uint64_t SharedObjectsFloorNs(const std::string& prefix) {
    const std::size_t sizes[] = {sizeof(pthread_mutex_t), sizeof(pthread_mutex_t), sizeof(vorn::SharedIoState),
                                 sizeof(pthread_mutex_t)};
    std::string names[4];
    void* maps[4] = {};
    const uint64_t start = NowNs();
    for (int i = 0; i < 4; ++i) {
        names[i] = "/" + prefix + "floor" + std::to_string(i);
        int fd = shm_open(names[i].c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(sizes[i])) != 0) return 0;
        maps[i] = mmap(nullptr, sizes[i], PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
    }
    const uint64_t elapsed = NowNs() - start;
    for (int i = 0; i < 4; ++i) {
        if (maps[i] != MAP_FAILED) munmap(maps[i], sizes[i]);
        shm_unlink(names[i].c_str());
    }
    return elapsed;
}

// The requests DeviceInit made, as the journal holds them, sent once more
// straight to the driver: the board's own share of DeviceInit.
uint64_t ReplayNs(uint64_t afterSeq) {
    std::vector<qmxsim_journal_entry> entries(QMXSIM_JOURNAL_CAPACITY);
    int n = qmxsim_journal_read(afterSeq, entries.data(), static_cast<int>(entries.size()));
    uint64_t total = 0;
    for (int i = 0; i < n; ++i) {
        const qmxsim_journal_entry& entry = entries[static_cast<std::size_t>(i)];
        alignas(8) uint8_t record[sizeof entry.record];
        std::memcpy(record, entry.record, sizeof record);
        const uint64_t start = NowNs();
        QMX_CTLCODE(entry.code, entry.access, entry.record_size ? record : nullptr);
        total += NowNs() - start;
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    const char* prefix = std::getenv("VORN_TEST_NAME_PREFIX");
    if (argc != 3 || !prefix || chdir(argv[2]) != 0) return 2;
    if (qmxsim_power_on() != QMXSIM_OK) return 1;
    const uint64_t floorNs = SharedObjectsFloorNs(prefix);

    const uint64_t loadStart = NowNs();
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    const uint64_t attachNs = NowNs() - loadStart;
    auto deviceInit = library ? reinterpret_cast<int32_t (*)()>(dlsym(library, "DeviceInit")) : nullptr;
    if (!deviceInit) return 1;

    const uint64_t seqBefore = qmxsim_journal_last_seq();
    const uint64_t initStart = NowNs();
    deviceInit();
    const uint64_t initNs = NowNs() - initStart;
    const uint64_t requests = qmxsim_journal_last_seq() - seqBefore;
    const uint64_t replayNs = ReplayNs(seqBefore);

    char line[128];
    int n = std::snprintf(line, sizeof line, "%llu %llu %llu %llu %llu\n", static_cast<unsigned long long>(attachNs),
                          static_cast<unsigned long long>(floorNs), static_cast<unsigned long long>(initNs),
                          static_cast<unsigned long long>(requests), static_cast<unsigned long long>(replayNs));
    bool written = write(vorn::bench::kResultFd, line, static_cast<std::size_t>(n)) == n;
    // The library's own exit-time detach ends its threads; the board goes after it.
    std::atexit([] { qmxsim_power_off(); });
    return written ? 0 : 1;
}
