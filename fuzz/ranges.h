// Arguments drawn from where faults hide: zero, one, the edges of every range
// the interface knows (switches, outputs, meters, devices, ports, banks, the
// 16-bit and 32-bit limits), and now and then any value at all.
#ifndef VORN_FUZZ_RANGES_H
#define VORN_FUZZ_RANGES_H

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdint>

namespace vorn::fuzz {

inline uint32_t Number(FuzzedDataProvider& in) {
    static constexpr uint32_t kEdges[] = {
        0,      1,      2,      3,       4,       5,          7,          8,          9,         10,
        11,     16,     31,     32,      33,      34,         63,         64,         127,       128,
        254,    255,    256,    4094,    4095,    4096,       0x3FFF,     0x4000,     0x4001,    0x7FFF,
        0x8000, 0x8001, 0xFFFF, 0x10000, 0x10001, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
    return in.ConsumeBool() ? in.PickValueInArray(kEdges) : in.ConsumeIntegral<uint32_t>();
}

// unsigned long is 64 bits wide on some systems: its own top values as well.
inline unsigned long Long(FuzzedDataProvider& in) {
    if (in.ConsumeProbability<float>() < 0.1f) return in.ConsumeBool() ? ULONG_MAX : ULONG_MAX / 2 + 1;
    return Number(in);
}

// Milliseconds: none, a few, a human moment, and the 64-bit limits.
inline uint64_t Duration(FuzzedDataProvider& in) {
    static constexpr uint64_t kEdges[] = {0, 1, 2, 5, 10, 20, 50, 100, 1000, 1ull << 32, 1ull << 63, UINT64_MAX};
    return in.ConsumeBool() ? in.PickValueInArray(kEdges) : in.ConsumeIntegralInRange<uint64_t>(0, 200);
}

}  // namespace vorn::fuzz

#endif
