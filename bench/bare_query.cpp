// The floor of any exported query of the shared block: a function of a shared
// library of its own, reached as a host reaches the library's exports (dlopen,
// dlsym), that finds a word of shared memory through the pointer it keeps and
// loads it. vorn-bench points it at the library's own block.
#include <atomic>
#include <cstdint>

namespace {
const std::atomic<uint32_t>* g_word = nullptr;
}  // namespace

extern "C" __attribute__((visibility("default"))) void BareQueryPointAt(const std::atomic<uint32_t>* word) {
    g_word = word;
}

extern "C" __attribute__((visibility("default"))) uint32_t BareQuery() {
    return g_word->load(std::memory_order_acquire);
}
