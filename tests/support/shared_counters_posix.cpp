/*
 * Maps a file of counters shared, so processes that open one path count in the same words; a
 * failing step leaves words_ as it was.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "tests/support/shared_counters.h"

namespace vorn::test {

namespace {
constexpr std::size_t kBytes = sizeof(uint64_t) * SharedCounters::kCount;
}

SharedCounters::SharedCounters(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (ftruncate(fd, kBytes) == 0) {
        void* address = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (address != MAP_FAILED) words_ = static_cast<std::atomic<uint64_t>*>(address);
    }
    // The mapping outlives its descriptor, so closing here is fine.
    close(fd);
}

SharedCounters::~SharedCounters() {
    if (words_) munmap(words_, kBytes);
}

}  // namespace vorn::test
