#include <cstring>
#include <tuple>

#include "frame/state_lock.h"
#include "libvorn.h"
#include "tests/support/child_process.h"
#include "tests/support/library_fixture.h"

namespace vorn::test {
namespace {

enum class Way { Read, Write };

// Lets one parameterised test body cover both directions.
int32_t Transfer(Way way, void* buffer, uint32_t address, uint32_t length) {
    return way == Way::Read ? MemRead(buffer, address, length) : MemWrite(buffer, address, length);
}

class SramTransferTest : public LibraryTest {
protected:
    // Takes the requests recorded so far and empties the recorder, so that a later call sees only
    // newer ones.
    std::vector<DriverRequest> TakeSramRequests() {
        auto requests = Driver().RequestsOf(CTL_SRAM);
        Driver().ClearRequests();
        return requests;
    }
};

TEST_F(SramTransferTest, ReadAndWriteAreOneRequestEachOnTheCallersBytes) {
    std::vector<uint8_t> written;
    Driver().SetHook([&](uint32_t, uint32_t access, void* record) -> std::optional<int32_t> {
        EXPECT_TRUE(StateLockHeldByThisThread());
        auto* request = static_cast<SramRequest*>(record);
        auto* bytes = static_cast<uint8_t*>(request->buffer);
        if (access == ACCESS_GET) std::memcpy(bytes, "abc", request->length);
        if (access == ACCESS_SET) written.assign(bytes, bytes + request->length);
        return 0;
    });
    char in[3] = {};
    EXPECT_EQ(MemRead(in, 0x123456, 3), 0);
    EXPECT_EQ(std::string(in, 3), "abc");
    const char out[] = "xyz";
    EXPECT_EQ(MemWrite(out, 0x10, 3), 0);
    EXPECT_EQ(std::string(written.begin(), written.end()), "xyz");

    auto requests = TakeSramRequests();
    ASSERT_EQ(requests.size(), 2u);
    struct Expected {
        uint32_t access, address;
        const void* buffer;
    } expected[] = {{ACCESS_GET, 0x123456, in}, {ACCESS_SET, 0x10, out}};
    for (int i = 0; i < 2; ++i) {
        SramRequest r = requests[i].Sram();
        EXPECT_EQ(requests[i].access, expected[i].access);
        EXPECT_EQ(r.command, SRAM_CMD);
        EXPECT_EQ(r.address, expected[i].address);
        EXPECT_EQ(r.length, 3u);
        EXPECT_EQ(r.bankMask, 1) << "bank 0 until a selection";
        EXPECT_EQ(static_cast<const void*>(r.buffer), expected[i].buffer) << "the driver works on the caller's bytes";
        EXPECT_EQ(r.reserved13[0] | r.reserved13[1] | r.reserved13[2] | r.reserved16, 0u);
    }
    EXPECT_EQ(TraceText(), "");
}

// The blocks are passed to MemBlockSet in order; bankMask is what must be in force afterwards.
struct SelectionCase {
    const char* name;
    std::vector<uint32_t> blocks;
    uint8_t bankMask;
};

std::ostream& operator<<(std::ostream& out, const SelectionCase& c) { return out << c.name; }

class BankSelectionTest : public SramTransferTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(BankSelectionTest, LaterTransfersCarryTheLastMaskFrom1To255) {
    // An empty list makes no call and so tests the default.
    for (uint32_t block : GetParam().blocks) MemBlockSet(block);
    uint8_t byte = 0;
    // The returned status does not matter here, only the mask that each request carries.
    MemRead(&byte, 0, 1);
    MemWrite(&byte, 0, 1);
    auto requests = TakeSramRequests();
    ASSERT_EQ(requests.size(), 2u);
    for (auto& r : requests) EXPECT_EQ(r.Sram().bankMask, GetParam().bankMask);
    // The shared state must hold the same mask as the requests, not the rejected value.
    EXPECT_EQ(State().sramBlock.load(), GetParam().bankMask);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BankSelectionTest,
    ::testing::Values(SelectionCase{"Bank0ByDefault", {}, 0x01}, SelectionCase{"ZeroIgnored", {4, 0}, 0x04},
                      SelectionCase{"256Ignored", {4, 256}, 0x04}, SelectionCase{"AllOnesIgnored", {4, 0xFFFFFFFF}, 0x04},
                      SelectionCase{"AllBanks", {255}, 0xFF}, SelectionCase{"TwoBanks", {4, 0x81}, 0x81}),
    [](const auto& info) { return std::string(info.param.name); });

// driverStatus is what the hook answers, expectedStatus what the caller must get. They differ only
// where the library refuses the call itself and expects no request.
struct OutcomeCase {
    const char* name;
    bool nullBuffer;
    uint32_t address, length;
    int32_t driverStatus;
    int32_t expectedStatus;
    std::size_t expectedRequests;
};

std::ostream& operator<<(std::ostream& out, const OutcomeCase& c) { return out << c.name; }
std::ostream& operator<<(std::ostream& out, Way way) { return out << (way == Way::Read ? "Read" : "Write"); }

class TransferOutcomeTest : public SramTransferTest, public ::testing::WithParamInterface<std::tuple<Way, OutcomeCase>> {};

// Addresses and lengths reach the driver as given, and its status comes back;
// any non-zero status leaves one trace line and nothing on the console.
TEST_P(TransferOutcomeTest, ReturnsTheStatusAndTracesFailures) {
    auto [way, c] = GetParam();
    int32_t driverStatus = c.driverStatus;  // clang 14 cannot capture a structured binding
    Driver().SetHook([driverStatus](uint32_t, uint32_t, void*) { return std::optional<int32_t>(driverStatus); });
    uint8_t byte = 0x5A;
    ConsoleCapture console;
    EXPECT_EQ(Transfer(way, c.nullBuffer ? nullptr : &byte, c.address, c.length), c.expectedStatus);
    EXPECT_EQ(console.Text(), "");
    EXPECT_EQ(byte, 0x5A);

    auto requests = TakeSramRequests();
    ASSERT_EQ(requests.size(), c.expectedRequests);
    if (!requests.empty()) {
        EXPECT_EQ(requests[0].Sram().address, c.address);
        EXPECT_EQ(requests[0].Sram().length, c.length);
    }
    std::string trace = TraceText();
    if (c.expectedStatus == 0) {
        EXPECT_EQ(trace, "");
    } else {
        std::string line = way == Way::Read ? " : Read SRAM BYTE Error\n" : " : Write SRAM BYTE Error\n";
        ASSERT_GE(trace.size(), line.size());
        EXPECT_EQ(trace.substr(trace.size() - line.size()), line);
        EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 1);
    }
}

// A null buffer is accepted with length 0 and still reaches the driver, but with length 4 it gives
// -1 and no request. That refusal is traced like a driver failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransferOutcomeTest,
    ::testing::Combine(::testing::Values(Way::Read, Way::Write),
                       ::testing::Values(OutcomeCase{"LengthZero", true, 0x40, 0, 0, 0, 1},
                                         OutcomeCase{"BeyondAnyBank", false, 0xFFFFFFF0, 0x7FFFFFFF, 0, 0, 1},
                                         OutcomeCase{"DriverRefuses", false, 0xFFFFFFF0, 0x7FFFFFFF, 0x1F, 0x1F, 1},
                                         OutcomeCase{"DriverFailsNegative", false, 8, 1, -7, -7, 1},
                                         OutcomeCase{"NullBufferRefused", true, 8, 4, 0, -1, 0})),
    [](const auto& info) {
        // Puts the direction first, as in ReadLengthZero, because the test names in a suite must
        // be unique.
        return std::string(std::get<0>(info.param) == Way::Read ? "Read" : "Write") + std::get<1>(info.param).name;
    });

// A selection is one for the machine: another process's MemBlockSet redirects
// this process's transfers.
TEST_F(SramTransferTest, SelectionInAnotherProcessRedirectsThisOne) {
    ChildProcess probe({VORN_CORE_PROBE, "sram", Prefix(), "select-and-stay", "4"});
    ASSERT_EQ(probe.ReadLine(), "ready");
    uint8_t byte = 0;
    MemRead(&byte, 0, 1);
    auto requests = TakeSramRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Sram().bankMask, 0x04);
    probe.AskToLeave();
    EXPECT_EQ(probe.Wait(), 0);
}

}  // namespace
}  // namespace vorn::test
