// Counters in a file that several processes map at once, for a test process
// to read what another process had done the moment that one was killed: each
// store is at once visible to the others, with no write that a kill could cut.
#ifndef VORN_TESTS_SUPPORT_SHARED_COUNTERS_H
#define VORN_TESTS_SUPPORT_SHARED_COUNTERS_H

#include <atomic>
#include <cstdint>
#include <string>

namespace vorn::test {

class SharedCounters {
public:
    static constexpr int kCount = 64;
    // Maps the file at `path`, creating it (zeroed) if needed.
    explicit SharedCounters(const std::string& path);
    ~SharedCounters();
    SharedCounters(const SharedCounters&) = delete;
    SharedCounters& operator=(const SharedCounters&) = delete;

    bool Mapped() const { return words_ != nullptr; }
    std::atomic<uint64_t>& operator[](int i) { return words_[i]; }

private:
    std::atomic<uint64_t>* words_ = nullptr;
#if defined(_WIN32)
    void* mapping_ = nullptr;  // the mapping's handle
#endif
};

}  // namespace vorn::test

#endif
