#include <algorithm>
#include <atomic>
#include <thread>

#include "libvorn.h"
#include "tests/sram/detection_cases.h"
#include "tests/support/library_fixture.h"

namespace vorn::test {
namespace {

class DetectionTest : public LibraryTest, public ::testing::WithParamInterface<DetectionCase> {};

TEST_P(DetectionTest, ReportsTheGeometryAndLeavesEveryByteAsItWas) {
    FakeSram sram(GetParam().geometry);
    Driver().SetHook([&](uint32_t code, uint32_t access, void* record) {
        if (code == CTL_SRAM) {
            auto* request = static_cast<SramRequest*>(record);
            EXPECT_EQ(request->command, SRAM_CMD);
            EXPECT_EQ(request->length, 1u);
            EXPECT_NE(static_cast<void*>(request->buffer), nullptr);
        }
        return sram.Answer(code, access, record);
    });
    State().sramBlock.store(0x40);
    int32_t count = -1, size = -1;
    ConsoleCapture console;
    SRAMDetect(&count, &size);
    EXPECT_EQ(console.Text(), ExpectedConsole(GetParam()));
    EXPECT_EQ(count, GetParam().bankCount);
    EXPECT_EQ(size, GetParam().bankSize);
    EXPECT_TRUE(sram.ChangedCells().empty())
        << "bank " << sram.ChangedCells()[0].first << " offset 0x" << std::hex << sram.ChangedCells()[0].second;
    EXPECT_EQ(State().sramBlock.load(), 0x40u) << "the transfers' selection is not the detection's";
    EXPECT_EQ(TraceText(), "");
}

INSTANTIATE_TEST_SUITE_P(Geometries, DetectionTest, ::testing::ValuesIn(kDetectionCases), [](const auto& info) {
    return std::string(info.param.name);
});

// With no driver nothing is ever read, so every probe byte keeps 0xFF: bank 0
// fails and the size probe never sees its marker.
TEST_F(NoDriverLibraryTest, DetectionWithoutDriverFindsOneBankOfTheSmallestSize) {
    // The bank line prints b3 in decimal and the size line in hex, so the same 0xFF appears as 255
    // and as ff.
    const char* expected =
        "Bank 0 - b1 = 0, b2 = 1, b3 = 255\nBank 0 FAIL\n"
        "0 - b1 = 11 \r\n0 - b2 = 22 \r\n0 - b3 = ff \r\nbanknum=1, banksize=1024\r\n";
    // Both result pointers may be null; the console text must be the same either way.
    ConsoleCapture withoutResults;
    SRAMDetect(nullptr, nullptr);
    EXPECT_EQ(withoutResults.Text(), expected);
    int32_t count = -1, size = -1;
    ConsoleCapture console;
    SRAMDetect(&count, &size);
    EXPECT_EQ(console.Text(), expected);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(size, 1024);
}

// A transfer of another thread, on a byte the detection probes, is never undone
// by a put-back byte nor sees a test byte: the detection's requests come in one
// unbroken run.
using DetectionLockTest = LibraryTest;

TEST_F(DetectionLockTest, TransfersNeverInterleaveWithADetection) {
    FakeSram sram({});
    Driver().SetHook([&](uint32_t code, uint32_t access, void* record) { return sram.Answer(code, access, record); });
    SRAMDetect(nullptr, nullptr);
    // One undisturbed detection gives the length of a full run, the divisor for the checks at the
    // end.
    std::size_t requestsPerDetection = Driver().Requests().size();
    Driver().ClearRequests();

    // Mask 0x08 is bank 3, whose address 0 the detection also probes.
    MemBlockSet(0x08);
    std::atomic<bool> detecting{true};
    std::atomic<int> rounds{0}, altered{0};
    std::thread writer([&] {
        for (uint32_t n = 0; detecting.load(); ++n) {
            // The two bytes are the low and high halves of n, so n = 300 writes 0x2C, 0x01 and
            // each round differs from the one before.
            uint8_t out[2] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)}, in[2] = {};
            MemWrite(out, 0, 2);
            MemRead(in, 0, 2);
            if (in[0] != out[0] || in[1] != out[1]) altered.fetch_add(1);
            rounds.fetch_add(1);
        }
    });
    while (rounds.load() == 0) std::this_thread::yield();
    // Detections until the writer has had its turns in between them.
    ConsoleCapture console;
    int startRounds = rounds.load();
    // At least 30 detections, then more until the writer has finished 30 further rounds; the cap
    // of 10000 ends the loop if the writer is starved.
    for (int i = 0; i < 10000 && (i < 30 || rounds.load() < startRounds + 30); ++i) SRAMDetect(nullptr, nullptr);
    detecting.store(false);
    // The writer must have ended before the request list is walked, since its transfers add to
    // that list.
    writer.join();
    console.Text();

    EXPECT_EQ(altered.load(), 0);
    // Counts one-byte requests since the last transfer. Detections may follow each other directly,
    // so a run must be a multiple, zero included: if one took 40 requests, 80 would pass and 50
    // would fail.
    std::size_t run = 0;
    for (auto& r : Driver().Requests()) {
        if (r.Sram().length == 1) {
            ++run;
            continue;
        }
        EXPECT_EQ(run % requestsPerDetection, 0u) << "a transfer came in the middle of a detection";
        run = 0;
    }
    // The last run has no transfer after it to trigger the check in the loop.
    EXPECT_EQ(run % requestsPerDetection, 0u);
}

}  // namespace
}  // namespace vorn::test
