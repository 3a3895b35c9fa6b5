// vorn-board serve as a technician runs it: on a free loopback port, for the
// test's own board, answering the front panel's API until it is stopped.
// The API in depth is tests/serve's (Linux); this runs on both systems.
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "tool_fixture.h"

namespace vorn::test {
namespace {

using json = nlohmann::json;

constexpr int kSwitch = 5;
constexpr uint32_t kSwitchBit = 1u << (kSwitch - 1);  // 0 while the switch is made

// Under the thread sanitizer, the server's view of Debian's uninstrumented httplib.
const std::vector<std::string> kServerEnv = {
#if defined(VORN_SERVE_TSAN_OPTIONS)
    "TSAN_OPTIONS=" VORN_SERVE_TSAN_OPTIONS,
#endif
};

std::string BoardName() {
    char board[128] = "";
    EXPECT_EQ(qmxsim_board_name(board, sizeof board), QMXSIM_OK);
    return board;
}

// The page's switch press reaches the board's control API, the state read
// back shows it, and once stopped the server answers no more and has left
// the board as it was.
TEST_F(ToolTest, ServeAnswersThePanelApiForItsBoard) {
    const std::string board = BoardName();
    auto server = Start({"vorn-board", "serve", "--listen", "127.0.0.1:0", "--board", board, "--json"}, kServerEnv);
    ASSERT_TRUE(server->WaitForOutput("}\n")) << server->Err();
    json first = json::parse(server->Out().substr(0, server->Out().find('\n')));
    EXPECT_EQ(first["board"], board);
    const int port = first["port"];
    ASSERT_GT(port, 0);

    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30, 0);
    httplib::Result state = client.Get("/api/state");
    ASSERT_TRUE(state) << httplib::to_string(state.error());
    ASSERT_EQ(state->status, 200);
    json before = json::parse(state->body);
    EXPECT_EQ(before["board"], board);
    EXPECT_EQ(before["inputs"]["contacts"].get<uint32_t>() & kSwitchBit, kSwitchBit) << "switch open at the start";

    httplib::Result press = client.Post("/api/switch/" + std::to_string(kSwitch) + "/made", "", "text/plain");
    ASSERT_TRUE(press) << httplib::to_string(press.error());
    ASSERT_EQ(press->status, 200) << press->body;
    EXPECT_EQ(json::parse(press->body)["made"], true);
    EXPECT_EQ(qmxsim_switch_get(kSwitch), 1) << "the press reached the board";
    httplib::Result after = client.Get("/api/state");
    ASSERT_TRUE(after);
    EXPECT_EQ(json::parse(after->body)["inputs"]["contacts"].get<uint32_t>() & kSwitchBit, 0u);

    server->Stop();
    httplib::Client late("127.0.0.1", port);
    late.set_connection_timeout(5, 0);
    EXPECT_FALSE(late.Get("/api/state")) << "nobody listens once the server has gone";
    EXPECT_EQ(qmxsim_switch_get(kSwitch), 1) << "stopping the server leaves the board as it was";
}

}  // namespace
}  // namespace vorn::test
