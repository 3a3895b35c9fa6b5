// vorn-board serve through its HTTP API: what the API does is checked against
// the board's control API and the library in this test's process, which is
// another process than the server.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "libvorn.h"
#include "tests/serve/panel_server.h"
#include "tests/support/board_hoppers.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_environment.h"
#include "tests/support/wait_until.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;

// Nanoseconds in a millisecond: the board's clock and the t_ns fields count in nanoseconds.
constexpr uint64_t kMs = 1000000;

// Server and test process share one board because the child gets its environment from
// ChildEnvironment(). That lets a test act through one side and check through the other.
class ServeApiTest : public SimLibraryTest {
protected:
    void SetUp() override {
        SimLibraryTest::SetUp();
        // An ASSERT that fails in the base SetUp returns only from that function, so the failure
        // has to be checked here before a server is started.
        if (HasFatalFailure()) return;
        server_ = std::make_unique<PanelServer>(ChildEnvironment());
        ASSERT_TRUE(server_->Started()) << "vorn-board serve printed no first line with its port";
    }
    // The server goes before the base fixture takes down what it runs on. server_ is null if SetUp
    // gave up early. A test that has already waited for the process still comes through here, so
    // Stop has to give the same exit status a second time.
    void TearDown() override {
        if (server_) EXPECT_EQ(server_->Stop(), 0) << "the server ends in order, clean under the sanitizers";
        server_.reset();
        SimLibraryTest::TearDown();
    }
    PanelServer& Server() { return *server_; }

    // The capture lives only for this call, so console output from later library calls is not held
    // back.
    static int32_t QuietDeviceInit() {
        ConsoleCapture console;
        return DeviceInit();
    }
    // The first event named `name` for which `match` holds, from the
    // stream's `from`-th event on, waiting for it.
    static std::optional<StreamEvent> AwaitEvent(EventStreamReader& stream, const std::string& name,
                                                 const std::function<bool(const Json&)>& match, size_t from = 0) {
        std::optional<StreamEvent> found;
        // The result of WaitUntil is dropped because an empty `found` already tells of a timeout.
        // Each poll scans a fresh copy from `from`, so an event that arrived before the call
        // matches as well. A test that needs a later event must pass the count of events it had at
        // that point.
        WaitUntil([&] {
            std::vector<StreamEvent> events = stream.Events();
            for (size_t i = from; i < events.size(); ++i) {
                const StreamEvent& event = events[i];
                if (event.name == name && match(event.data)) {
                    found = event;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

private:
    std::unique_ptr<PanelServer> server_;
};

TEST_F(ServeApiTest, ListensOnTheLoopbackAddressAndNamesTheBoard) {
    EXPECT_EQ(Server().FirstLine()["host"], "127.0.0.1");
    EXPECT_EQ(Server().FirstLine()["url"], "http://127.0.0.1:" + std::to_string(Server().Port()) + "/");
    // The fixture's board name shows that the server attached to this test's board and not to some
    // other one on the machine.
    EXPECT_EQ(Server().FirstLine()["board"], Prefix() + "board");
    auto [status, state] = Server().Get("/api/state");
    ASSERT_EQ(status, 200);
    EXPECT_EQ(state["board"], Prefix() + "board");
    EXPECT_EQ(state["meters"].size(), size_t{QMXSIM_METERS});
    EXPECT_EQ(state["hoppers"].size(), size_t{QMXSIM_HOPPERS});
    auto page = Server().Client().Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("/panel.js"), std::string::npos) << "the page is compiled in";
}

TEST_F(ServeApiTest, ASwitchPressThroughTheApiIsSeenByReadSwitchInAnotherProcess) {
    ASSERT_EQ(QuietDeviceInit(), 0);
    auto [status, made] = Server().Post("/api/switch/7/made");
    ASSERT_EQ(status, 200);
    EXPECT_EQ(made["switch"], 7);
    EXPECT_TRUE(made["contacts_made"]);
    EXPECT_TRUE(WaitUntil([] { return ReadSwitch(7) == 1; })) << "the library saw the switch made";

    ASSERT_EQ(Server().Post("/api/switch/7/open").first, 200);
    EXPECT_TRUE(WaitUntil([] { return ReadSwitch(7) == 0; }));

    ASSERT_EQ(Server().Post("/api/switch/12/pulse?ms=40").first, 200);
    // The switch is open both before and after the pulse, so its level can't tell whether the
    // pulse is over. The history can: it keeps an entry of its own for the pulse's end. The buffer
    // has the history's full capacity, so no kept entry is cut off.
    auto pulseEnded = [] {
        std::vector<qmxsim_input_change> changes(QMXSIM_INPUT_HISTORY_CAPACITY);
        int n = qmxsim_input_history(0, changes.data(), static_cast<int>(changes.size()));
        for (int i = 0; i < n; ++i) {
            if (changes[i].kind == QMXSIM_INPUT_PULSE_END && changes[i].target == 12) return true;
        }
        return false;
    };
    EXPECT_TRUE(WaitUntil(pulseEnded)) << "the board ends the pulse itself";
    EXPECT_TRUE(WaitUntil([] { return qmxsim_switch_get(12) == 0; }));
    // Flushes the board's events before the library is asked about the pulse. The switch is open
    // again by now, so a 1 from the read with 0x4000 can't be the present level and must come from
    // the latch.
    ASSERT_EQ(qmxsim_events_flush(10000), QMXSIM_OK);
    EXPECT_EQ(ReadSwitch(12 | 0x4000), 1) << "the pulse was latched by the library";
}

// Output 5 is bit 4, so both the stream's word and the board's own word are tested with the mask
// 0x10.
TEST_F(ServeApiTest, ALampSetThroughTheLibraryShowsInTheStream) {
    EventStreamReader stream(Server().Port());
    auto state = AwaitEvent(stream, "state", [](const Json&) { return true; });
    ASSERT_TRUE(state) << "the stream starts with the state";
    EXPECT_EQ(state->data["outputs"], 0);
    EXPECT_FALSE(state->data["device"]["registered"]) << "what the page's banner shows";

    ASSERT_EQ(QuietDeviceInit(), 0);
    auto device = AwaitEvent(stream, "device", [](const Json& data) { return data["registered"] == true; });
    ASSERT_TRUE(device) << "the stream says when a process started the device";
    EXPECT_EQ(device->data["receiver_pid"], CurrentProcessId());

    // Taken before LampOn, so that the change's time must lie between this reading and a later one
    // from the same clock.
    uint64_t before = qmxsim_now_ns();
    LampOn(5);
    auto lit = AwaitEvent(stream, "outputs", [](const Json& data) {
        for (const Json& change : data["changes"]) {
            if ((change["new"].get<uint32_t>() & (1u << 4)) != 0) return true;
        }
        return false;
    });
    ASSERT_TRUE(lit) << "output 5 on in an outputs event";
    const Json& change = lit->data["changes"].back();
    EXPECT_GE(change["t_ns"].get<uint64_t>(), before) << "each change carries its board time";
    EXPECT_LE(change["t_ns"].get<uint64_t>(), qmxsim_now_ns());
    uint32_t word = 0;
    ASSERT_EQ(qmxsim_outputs_read(&word), QMXSIM_OK);
    EXPECT_EQ(change["new"].get<uint32_t>() & (1u << 4), word & (1u << 4));
}

// With the manual clock, time moves only by the advances. The pulse makes switch 4 at 0 ms, the
// first advance of 30 ends it at 30, the second of 47 leads to 77, and there the switch is made
// again. The times are therefore exact, however late the server reads the board.
TEST_F(ServeApiTest, SwitchEdgesInTheStreamCarryTheBoardTimesTheyHappenedAt) {
    EventStreamReader stream(Server().Port());
    ASSERT_TRUE(AwaitEvent(stream, "state", [](const Json&) { return true; }));
    ASSERT_EQ(qmxsim_clock_set_manual(1), QMXSIM_OK);
    uint64_t start = qmxsim_now_ns();
    ASSERT_EQ(qmxsim_switch_pulse(4, 30), QMXSIM_OK);
    ASSERT_EQ(qmxsim_clock_advance(30 * kMs), QMXSIM_OK);
    ASSERT_EQ(qmxsim_clock_advance(47 * kMs), QMXSIM_OK);
    ASSERT_EQ(qmxsim_switch_set(4, 1), QMXSIM_OK);
    // A made contact reads as 0, so switch 4 made alone turns 0xFFFFFFFF into 0xFFFFFFF7.
    constexpr uint32_t kSwitch4 = 1u << 3;
    std::vector<std::pair<uint64_t, bool>> edges;  // {ms after start, made}
    ASSERT_TRUE(WaitUntil([&] {
        // Each poll walks the whole stream again, so edges found by the previous poll have to go
        // or they would be counted twice.
        edges.clear();
        // Starts from all contacts open, so an event that already shows switch 4 made counts as
        // the first edge, while one that shows it open adds nothing.
        uint32_t last = 0xFFFFFFFFu;
        for (const StreamEvent& event : stream.Events()) {
            if (event.name != "inputs") continue;
            uint32_t contacts = event.data["contacts"];
            if ((contacts ^ last) & kSwitch4) {
                edges.emplace_back((event.data["t_ns"].get<uint64_t>() - start) / kMs, (contacts & kSwitch4) == 0);
            }
            last = contacts;
        }
        // Waits for three or more, not exactly three, so a surplus edge gets as far as the
        // comparison and fails there.
        return edges.size() >= 3;
    }));
    EXPECT_EQ(edges, (std::vector<std::pair<uint64_t, bool>>{{0, true}, {30, false}, {77, true}}))
        << "the edges are where the board made them, not where the server looked";
}

// The lamp goes on and off before the reset, which puts at least two changes into the output
// history. Once numbering restarts, a server still asking for changes after its old number would
// pass over the next ones.
TEST_F(ServeApiTest, AfterABoardResetTheStreamStartsOverAndGoesOn) {
    ASSERT_EQ(QuietDeviceInit(), 0);
    EventStreamReader stream(Server().Port());
    ASSERT_TRUE(AwaitEvent(stream, "state", [](const Json&) { return true; }));
    auto lit = [](uint32_t mask) {
        return [mask](const Json& data) {
            for (const Json& change : data["changes"]) {
                if ((change["new"].get<uint32_t>() & mask) != 0) return true;
            }
            return false;
        };
    };
    LampOn(5);
    ASSERT_TRUE(AwaitEvent(stream, "outputs", lit(1u << 4)));
    LampOff(5);
    ASSERT_TRUE(AwaitEvent(stream, "outputs", [](const Json& data) { return data["changes"].back()["new"] == 0; }));
    // The stream already holds a state event from its start. Searching from this count on makes
    // sure that only one sent later can match.
    size_t beforeReset = stream.Events().size();
    ASSERT_EQ(qmxsim_reset(), QMXSIM_OK);  // the output history's numbers start again at 1
    ASSERT_TRUE(AwaitEvent(
        stream, "state", [](const Json&) { return true; }, beforeReset))
        << "the page is told to start over";
    size_t afterReset = stream.Events().size();
    // Another lamp than before the reset, with its own mask (bit 5), looked for only among events
    // after the new state.
    LampOn(6);
    EXPECT_TRUE(AwaitEvent(stream, "outputs", lit(1u << 5), afterReset)) << "changes after the reset still come";
}

TEST_F(ServeApiTest, HopperButtonsActOnTheBoardsHopper) {
    EXPECT_EQ(Server().Post("/api/hopper/0/fill?coins=3").first, 400) << "no hopper fitted";
    FitBoardHopper(0, 24, 10, {.coins = 5});
    struct Case {
        const char* path;
        int coins_left;  // -1: bottomless
        bool jammed;
    };
    // The cases run in order on the same hopper, each starting from what the last one left. Fill
    // sets the count and does not add to it: 5 coins and a fill of 7 give 7, not 12. Jam and unjam
    // leave the coins alone.
    const Case cases[] = {
        {"/api/hopper/0/fill?coins=7", 7, false},
        {"/api/hopper/0/jam", 7, true},
        {"/api/hopper/0/unjam", 7, false},
        {"/api/hopper/0/empty", 0, false},
        {"/api/hopper/0/fill?coins=bottomless", QMXSIM_HOPPER_BOTTOMLESS, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto [status, answer] = Server().Post(c.path);
        ASSERT_EQ(status, 200);
        qmxsim_hopper_state state{};
        // The hopper is read through the control API as well, so the server's answer is not the
        // only evidence that the action took place.
        ASSERT_EQ(qmxsim_hopper_get(0, &state), QMXSIM_OK);
        EXPECT_EQ(state.coins_left, c.coins_left);
        EXPECT_EQ(state.jammed != 0, c.jammed);
        EXPECT_EQ(answer["jammed"], c.jammed) << "the answer is the hopper after the action";
        EXPECT_EQ(answer["bottomless"], c.coins_left == QMXSIM_HOPPER_BOTTOMLESS);
    }
}

// The view begins one byte before the four written bytes and ends one after them: 0x1233 to
// 0x1238. The 00 at either end shows that neither the address nor the length is off by one.
TEST_F(ServeApiTest, SramViewAndWritesComeFromTheBoard) {
    const unsigned char bytes[] = {0xde, 0xad, 0xbe, 0xef};
    ASSERT_EQ(qmxsim_sram_poke(2, 0x1234, bytes, sizeof bytes), QMXSIM_OK);
    auto [status, view] = Server().Get("/api/sram/2?address=0x1233&length=6");
    ASSERT_EQ(status, 200);
    EXPECT_EQ(view["hex"], "00deadbeef00");
    EXPECT_EQ(view["address"], 0x1233);
}

TEST_F(ServeApiTest, BadRequestsAreRefusedAndChangeNothing) {
    // The numbers lie just outside their ranges (switches are 1 to 32) or aren't numbers at all;
    // the pulse of 0 ms and the fill of -2 coins have valid targets but bad values.
    const char* const refused[] = {
        "/api/switch/0/made", "/api/switch/33/pulse", "/api/switch/7/pulse?ms=0",
        "/api/switch/x/made", "/api/hopper/10/fill",  "/api/hopper/0/fill?coins=-2",
    };
    for (const char* path : refused) {
        auto [status, answer] = Server().Post(path);
        EXPECT_TRUE(status == 400 || status == 404) << path << " answered " << status;
        EXPECT_TRUE(answer.contains("error")) << path;
    }
    EXPECT_EQ(Server().Get("/api/sram/9").first, 400);
    EXPECT_EQ(Server().Get("/api/nothing").first, 404);
    // The sequence number is still 0 only if the board has recorded no input change since it
    // started, so a single switch request that got through would show.
    EXPECT_EQ(qmxsim_input_history_last_seq(), 0u) << "no refused request reached the board";
}

TEST_F(ServeApiTest, APageThatGoesAwayInTheMiddleOfItsStreamLeavesTheServerServing) {
    auto gone = std::make_unique<EventStreamReader>(Server().Port());
    EventStreamReader staying(Server().Port());
    // Both streams must be connected before one goes; otherwise the server might never have had
    // the lost stream to write to.
    ASSERT_TRUE(WaitUntil([&] { return gone->Connected() && staying.Connected(); }));
    gone.reset();
    // Every change is written to both streams; the closed one fails its writes.
    for (int i = 1; i <= 6; ++i) {
        // The level alternates 1, 0, 1 and so on, so each call is a real change and gets the next
        // sequence number, 1 to 6. Waiting for each one keeps the writes apart. That matters
        // because TCP often accepts the first write after the peer has closed and reports the
        // failure only on a later one.
        ASSERT_EQ(qmxsim_switch_set(9, i % 2), QMXSIM_OK);
        ASSERT_TRUE(AwaitEvent(staying, "input_history", [&](const Json& data) {
            return data["changes"].back()["seq"] == uint64_t(i);
        }));
    }
    EXPECT_EQ(Server().Get("/api/state").first, 200);
}

TEST_F(ServeApiTest, StoppingTheServerLeavesTheBoardAsItWas) {
    ASSERT_EQ(Server().Post("/api/switch/3/made").first, 200);
    EventStreamReader stream(Server().Port());  // an open stream does not hold the server up
    ASSERT_TRUE(WaitUntil([&] { return stream.Connected(); }));
    // Asks the process directly and not through Stop, which would also drop the HTTP client.
    Server().Process().AskToLeave();
    EXPECT_EQ(Server().Process().Wait(), 0) << "SIGTERM ends it in order";
    // The switch was made through the server, which has exited by now, so the level read here is
    // held by the board itself.
    EXPECT_EQ(qmxsim_switch_get(3), 1);
    char name[128] = "";
    ASSERT_EQ(qmxsim_board_name(name, sizeof name), QMXSIM_OK);
    EXPECT_EQ(name, Prefix() + "board");
}

// vorn-board COMMAND... on the board named `board`: its first line of output.
std::optional<std::string> BoardTool(const std::vector<std::string>& env, const std::string& board,
                                     std::vector<std::string> args) {
    args.insert(args.begin(), VORN_BOARD_TOOL);
    std::vector<std::string> environment;
    // The inherited board entry is left out, because with two entries of the same name it would be
    // up to the tool's lookup which one counts.
    for (const std::string& entry : env) {
        if (entry.rfind("QMXSIM_BOARD=", 0) != 0) environment.push_back(entry);
    }
    environment.push_back("QMXSIM_BOARD=" + board);
    ChildProcess tool(args, environment);
    auto line = tool.ReadLine();
    // A tool that fails gives no line, even if it printed one, so callers need to check only the
    // optional.
    return tool.Wait() == 0 ? line : std::nullopt;
}

TEST_F(ServeApiTest, BoardNamesABoardOfItsOwnAndCreatesItWhenThereIsNone) {
    const std::string other = Prefix() + "other";
    // The destructor also runs when an ASSERT returns early. It is declared outside the server's
    // block, so the server has stopped before its board is powered off.
    struct PowerOff {  // the other board goes, whatever the test found
        std::vector<std::string> env;
        std::string board;
        ~PowerOff() { BoardTool(env, board, {"reset", "--power-off"}); }
    } powerOff{ChildEnvironment(), other};
    {
        // The environment still names the test's own board, so this also shows that --board takes
        // precedence over it.
        PanelServer server(ChildEnvironment(), {"--board", other});
        ASSERT_TRUE(server.Started());
        EXPECT_EQ(server.FirstLine()["board"], other);
        ASSERT_EQ(server.Post("/api/switch/3/made").first, 200);
        EXPECT_EQ(server.Stop(), 0);
    }
    EXPECT_EQ(qmxsim_switch_get(3), 0) << "the test's own board was not touched";
    // Asked through a new process after the server has stopped, so the made switch can only have
    // been kept by the board.
    auto shown = BoardTool(ChildEnvironment(), other, {"--json", "switch", "3"});
    ASSERT_TRUE(shown);
    EXPECT_EQ(Json::parse(*shown)["made"], true) << "the board outlived the server";
}

// A second server beside the fixture's, on the same board. Switch 1 has its name and key from the
// layout file, while switch 4 shows the form of a made-up name, its kind and number. The sizes
// show that all 32 lamps and every meter have an entry, named in the file or not.
TEST_F(ServeApiTest, TheDemosLayoutNamesItsCabinetAndEveryOtherNumberGetsAName) {
    PanelServer demo(ChildEnvironment(), {"--layout", VORN_DEMO_LAYOUT});
    ASSERT_TRUE(demo.Started());
    auto [status, layout] = demo.Get("/api/layout");
    ASSERT_EQ(status, 200);
    EXPECT_EQ(layout["switches"]["1"]["name"], "Coin");
    EXPECT_EQ(layout["switches"]["1"]["key"], "c");
    EXPECT_EQ(layout["switches"]["4"]["name"], "Switch 4");
    EXPECT_EQ(layout["lamps"].size(), 32u);
    EXPECT_EQ(layout["meters"]["0"]["name"], "Coins in");
    EXPECT_EQ(layout["meters"].size(), size_t{QMXSIM_METERS});
    EXPECT_EQ(layout["hoppers"]["0"]["name"], "Coin hopper");
}

TEST_F(ServeApiTest, ALayoutWithNumbersOutOfRangeIsAUsageError) {
    struct Case {
        const char* text;
        const char* complaint;
    };
    const Case cases[] = {
        {R"({"switches": {"33": {"name": "x"}}})", "numbers are 1..32"},
        {R"({"meters": {"zero": {}}})", "numbers are 0..31"},
        {R"({"lamps": [1, 2]})", "lamps must be an object"},
        {R"({"background": {"image": "missing.png"}})", "no background picture"},
        {"[1, 2", "parse error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::filesystem::path file = Dir() / "layout.json";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the server opens the file. Each case overwrites the one before.
        std::ofstream(file) << c.text;
        // The complaint goes to standard error: the shell puts it on the pipe.
        ChildProcess server({"/bin/sh", "-c", "exec \"$0\" serve --listen 127.0.0.1:0 --layout \"$1\" 2>&1",
                             VORN_BOARD_TOOL, file.string()},
                            ChildEnvironment());
        std::string output;
        while (auto line = server.ReadLine()) output += *line + "\n";
        // The output is read to its end before the wait, so the complaint is found on whichever
        // line it stands. Because the shell execs the tool, the status 2 is the tool's own.
        EXPECT_EQ(server.Wait(), 2);
        EXPECT_NE(output.find(c.complaint), std::string::npos) << output;
    }
}

}  // namespace
}  // namespace vorn::test
