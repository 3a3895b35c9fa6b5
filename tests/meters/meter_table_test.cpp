// The meter table as MeterInit, MeterTableSet and MeterSet fill it.
#include <array>
#include <atomic>
#include <thread>
#include <vector>
#include <cstdint>

#include "libvorn.h"
#include "tests/support/library_fixture.h"

namespace vorn::test {
namespace {

// Reading through this pointer faults: a position that must not be read.
const MeterEntry* const kUnreadable = reinterpret_cast<const MeterEntry*>(uintptr_t{4});

constexpr uint32_t Untouched(int i) { return 0xDEAD0000u | static_cast<uint32_t>(i); }
constexpr MeterEntry Entry(int i) { return MeterEntry{static_cast<uint16_t>(i + 1), static_cast<uint16_t>(100 + i)}; }
constexpr uint32_t Packed(int i) { return uint32_t(100 + i) << 16 | uint32_t(i + 1); }

class MeterTableTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        for (int i = 0; i < kMeterCount; ++i) State().meterTable[i].store(Untouched(i));
        for (int i = 0; i < kMeterCount; ++i) entries_[i] = Entry(i);
        // Positions from kMeterCount to 39 hold the faulting pointer, so a setter that follows one
        // of them crashes the test instead of passing unnoticed.
        for (int i = 0; i < 40; ++i) pointers_[i] = i < kMeterCount ? &entries_[i] : kUnreadable;
    }

    // Table entry i holds Entry(i) for i < set, and is untouched otherwise.
    void ExpectSetBelow(int set) {
        for (int i = 0; i < kMeterCount; ++i) {
            EXPECT_EQ(State().meterTable[i].load(), i < set ? Packed(i) : Untouched(i)) << "entry " << i;
        }
    }

    std::array<MeterEntry, kMeterCount> entries_{};
    std::array<const MeterEntry*, 40> pointers_{};
};

using TableSetter = int32_t (*)(const MeterEntry* const*, int32_t);

struct InitCase {
    const char* name;
    TableSetter setter;
    int32_t count;
    // The count passed in, with negative counts returned as 0; it is not the number of entries
    // copied, as 40 gives 40 with 32 set.
    int32_t expectedResult;
    int expectedSet;  // entries below this one are copied
};

void PrintTo(const InitCase& c, std::ostream* out) { *out << c.name; }

class MeterInitTest : public MeterTableTest, public ::testing::WithParamInterface<InitCase> {};

TEST_P(MeterInitTest, CopiesThePositionsBelow32AndReturnsTheCount) {
    const InitCase& c = GetParam();
    EXPECT_EQ(c.setter(pointers_.data(), c.count), c.expectedResult);
    ExpectSetBelow(c.expectedSet);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeterInitTest,
    ::testing::Values(InitCase{"fortyReadsOnlyTheFirst32", MeterInit, 40, 40, 32},
                      InitCase{"threeLeavesTheRest", MeterInit, 3, 3, 3}, InitCase{"zero", MeterInit, 0, 0, 0},
                      InitCase{"minusOne", MeterInit, -1, 0, 0}, InitCase{"mostNegative", MeterInit, INT32_MIN, 0, 0},
                      InitCase{"tableSetIsTheSameFunction", MeterTableSet, 40, 40, 32},
                      InitCase{"tableSetMinusOne", MeterTableSet, -1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeterTableTest, NullPointersAreSkipped) {
    // With no list at all the result still follows the count, while the table keeps its markers.
    EXPECT_EQ(MeterInit(nullptr, 5), 5);
    EXPECT_EQ(MeterInit(nullptr, -1), 0);
    ExpectSetBelow(0);
    // A hole in the list costs only its own entry: position 1 is still copied and the result stays
    // 2.
    pointers_[0] = nullptr;
    EXPECT_EQ(MeterInit(pointers_.data(), 2), 2);
    EXPECT_EQ(State().meterTable[0].load(), Untouched(0));
    EXPECT_EQ(State().meterTable[1].load(), Packed(1));
}

struct SetCase {
    const char* name;
    int32_t meter;
    const MeterEntry* entry;  // null: the case's valid entry
    // Needed because a null entry already stands for the valid one; this flag makes the test pass
    // a real null pointer.
    bool nullEntry;
    int expectedIndex;  // -1: nothing changes
};

void PrintTo(const SetCase& c, std::ostream* out) { *out << c.name; }

class MeterSetTest : public MeterTableTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(MeterSetTest, WritesOnlyTheNamedEntry) {
    const SetCase& c = GetParam();
    const MeterEntry valid{7, 3};
    MeterSet(c.meter, c.nullEntry ? nullptr : c.entry ? c.entry : &valid);
    for (int i = 0; i < kMeterCount; ++i) {
        EXPECT_EQ(State().meterTable[i].load(), i == c.expectedIndex ? (3u << 16 | 7u) : Untouched(i)) << "entry " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeterSetTest,
    ::testing::Values(SetCase{"first", 0, nullptr, false, 0}, SetCase{"last", 31, nullptr, false, 31},
                      SetCase{"low16BitsCount", 3 + 65536, nullptr, false, 3},
                      SetCase{"beyondTheTableIsNotRead", 40, kUnreadable, false, -1},
                      SetCase{"thirtyTwo", 32, kUnreadable, false, -1},
                      SetCase{"minusOneIs65535", -1, kUnreadable, false, -1}, SetCase{"nullEntry", 2, nullptr, true, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Additions from many threads at once are each counted: the pending units are
// changed under the state lock. A meter without a step is never pulsed, so
// every unit stays pending.
TEST_F(LibraryTest, ConcurrentAdditionsToOneMeterAreAllCounted) {
    std::atomic<bool> go{false};
    std::vector<std::thread> adders;
    for (int t = 0; t < 6; ++t) {
        adders.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < 2000; ++i) MeterAdd(4, 3);
        });
    }
    go.store(true);
    for (auto& adder : adders) adder.join();
    EXPECT_EQ(State().meterPending[4].load(), 6u * 2000u * 3u);
}

}  // namespace
}  // namespace vorn::test
