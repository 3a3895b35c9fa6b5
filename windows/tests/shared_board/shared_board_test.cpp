// One simulated board for processes of both architectures, as on a 64-bit
// cabinet where a 32-bit game runs beside a 64-bit tool: this 64-bit test
// creates the board and plays the tool's part through qmxsim.h, while a 32-bit
// game (board_host.exe) uses it through the library. Each side sees what the
// other did: the state written by one architecture is read by the other.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_environment.h"
#include "windows/tests/shared_board/shared_board.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;
using namespace shared_board;

template <typename Condition>
bool Await(Condition done) {
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

uint32_t MeterCount() {
    qmxsim_meter_state meter{};
    return qmxsim_meter_get(kMeter, &meter) == QMXSIM_OK ? meter.count : 0;
}

// Skips the library's console lines up to `line`.
bool ReadUntil(ChildProcess& game, const std::string& line) {
    while (auto next = game.ReadLine()) {
        if (!next->empty() && next->back() == '\r') next->pop_back();
        if (*next == line) return true;
    }
    return false;
}

class SharedBoardTest : public SimLibraryTest {};

TEST_F(SharedBoardTest, A32BitGameAndA64BitToolShareOneBoard) {
    static_assert(sizeof(void*) == 8, "the tool's side is the 64-bit one");
    ASSERT_TRUE(std::filesystem::exists(VORN_OTHER_BOARD_HOST)) << "build the i686 tree first";
    ASSERT_EQ(qmxsim_meter_wire(kMeter, kMeterOutput, 0), QMXSIM_OK);
    ChildProcess game({VORN_OTHER_BOARD_HOST}, ChildEnvironment());
    ASSERT_TRUE(game.Started());

    ASSERT_TRUE(ReadUntil(game, "init 0"));
    qmxsim_device_state device{};
    ASSERT_EQ(qmxsim_device_state_get(&device), QMXSIM_OK);
    EXPECT_TRUE(device.open && device.registered);
    EXPECT_NE(device.receiver_pid, CurrentProcessId()) << "the game registered its callback";

    ASSERT_TRUE(ReadUntil(game, "lamp on"));
    EXPECT_TRUE(Await([] { return qmxsim_output_get(kLamp) == 1; })) << "the game's lamp on the tool's board";

    // Made here, delivered by the game's own board thread.
    ASSERT_EQ(qmxsim_switch_set(kSwitch, 1), QMXSIM_OK);
    EXPECT_TRUE(ReadUntil(game, "switch seen"));

    ASSERT_TRUE(ReadUntil(game, "meter added"));
    EXPECT_TRUE(Await([] { return MeterCount() >= kMeterUnits; }));
    EXPECT_TRUE(Await([] { return qmxsim_output_get(kMeterOutput) == 0; }));
    EXPECT_EQ(MeterCount(), kMeterUnits);

    ASSERT_TRUE(ReadUntil(game, "sram written 0"));
    char cells[sizeof kSramText] = {};
    ASSERT_EQ(qmxsim_sram_peek(kSramBank, kSramAddress, cells, sizeof cells), QMXSIM_OK);
    EXPECT_EQ(std::memcmp(cells, kSramText, sizeof cells), 0);

    game.AskToLeave();
    EXPECT_EQ(game.Wait(), 0);
}

}  // namespace
}  // namespace vorn::test
