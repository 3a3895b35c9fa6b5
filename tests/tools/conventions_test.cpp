// The conventions every tool follows, over every subcommand: the exit status
// (0 success, 1 failed, 2 usage), a JSON report that parses (JSON Lines for
// streams), messages that name the allowed range, and --help everywhere.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tool_fixture.h"

namespace vorn::test {
namespace {

// What standard output is held to: kNone leaves it unchecked, kObject wants exactly one line that
// is a JSON object, kLines wants an object on each line there is.
enum class Json { kNone, kObject, kLines };

// One command line and what it must lead to. Rows fill the fields by position and stop at the last
// one they need: {{"vorn-board"}, 2} expects status 2, leaves standard output unchecked and asks
// for no particular message.
struct Case {
    // The tool's name comes first; the coverage check in ToolHelp compares argv[0] with the tool
    // it walks.
    std::vector<std::string> argv;
    int status;
    Json json = Json::kNone;
    std::string error = "";                             // standard error holds this
    std::vector<std::vector<std::string>> before = {};  // commands run first, each must succeed
};

// Fits hopper 0, as a row of its own and as the first step of rows that need a hopper. The payout
// rows pass the same 24 and 10 as --motor and --sensor, so change them together. It must stay
// above kCases, which copies it during start-up: objects in one file are initialized in the order
// they are written.
const std::vector<std::string> kHopper = {"vorn-board", "hopper", "0", "fit", "24", "10", "20", "20", "bottomless"};

// The rows serve two tests: ToolConventions runs each one, and ToolHelp searches them for every
// command it finds. A new subcommand therefore needs a row here with status 0 and a JSON kind,
// unless IsWithoutJsonReport names it. State that a row depends on belongs in its `before`, as
// with the session that replay reads, not in an earlier row.
const std::vector<Case> kCases = {
    // vorn-board
    {{"vorn-board", "--json", "status"}, 0, Json::kObject},
    {{"vorn-board", "status", "--json"}, 0, Json::kObject},
    {{"vorn-board", "switch", "1", "--json"}, 0, Json::kObject},
    {{"vorn-board", "switch", "1", "made", "--json"}, 0, Json::kObject},
    {{"vorn-board", "switch", "1", "open", "--json"}, 0, Json::kObject},
    {{"vorn-board", "switch", "1", "pulse", "5", "--json"}, 0, Json::kObject},
    {{"vorn-board", "switch", "33", "made"}, 2, Json::kNone, "1 to 32"},
    {{"vorn-board", "switch", "--help"}, 0},
    {{"vorn-board", "hopper", "0", "--json"}, 0, Json::kObject},
    {kHopper, 0},
    {{"vorn-board", "--json", "hopper", "0", "fit", "24", "10", "10", "20", "3", "--active-low"}, 0, Json::kObject},
    {{"vorn-board", "hopper", "0", "fill", "bottomless", "--json"}, 0, Json::kObject, "", {kHopper}},
    {{"vorn-board", "hopper", "0", "fill", "-3"}, 2, Json::kNone, "or bottomless", {kHopper}},
    {{"vorn-board", "hopper", "0", "remove", "--json"}, 0, Json::kObject, "", {kHopper}},
    {{"vorn-board", "hopper", "0", "jam", "on", "--json"}, 0, Json::kObject, "", {kHopper}},
    {{"vorn-board", "hopper", "0", "coin-at-start", "on", "--json"}, 0, Json::kObject, "", {kHopper}},
    {{"vorn-board", "hopper", "0", "chatter", "4", "--json"}, 0, Json::kObject, "", {kHopper}},
    {{"vorn-board", "hopper", "10"}, 2, Json::kNone, "0 to 9"},
    {{"vorn-board", "hopper", "0", "fit", "24", "10", "0", "20", "3"}, 2},
    {{"vorn-board", "meter", "0", "--json"}, 0, Json::kObject},
    {{"vorn-board", "meter", "0", "wire", "20", "--json"}, 0, Json::kObject},
    {{"vorn-board", "meter", "0", "wire", "33"}, 2, Json::kNone, "0 to 32"},
    {{"vorn-board", "meter", "32"}, 2, Json::kNone, "0 to 31"},
    {{"vorn-board", "sram", "geometry", "--json"}, 0, Json::kObject},
    {{"vorn-board", "sram", "geometry", "4", "2", "--json"}, 0, Json::kObject},
    {{"vorn-board", "sram", "geometry", "9", "1"}, 2, Json::kNone, "1 to 8"},
    {{"vorn-board", "sram", "alias", "1", "0", "--json"}, 0, Json::kObject},
    {{"vorn-board", "sram", "alias", "1", "none", "--json"}, 0, Json::kObject},
    {{"vorn-board", "sram", "dump", "0", "0", "16", "--json"}, 0, Json::kObject},
    {{"vorn-board", "sram", "load", "0", "0x10", "{dir}/blob", "--json"}, 0, Json::kObject},
    {{"vorn-board", "sram", "load", "0", "0", "{dir}/missing"}, 2},
    {{"vorn-board", "fail", "port-set", "-5", "--json"}, 0, Json::kObject},
    {{"vorn-board", "fail", "sram-get", "-7", "forever", "--bank", "2", "--json"}, 0, Json::kObject},
    {{"vorn-board", "fail", "any", "0"}, 2, Json::kNone, "not be 0"},
    {{"vorn-board", "fail", "bogus", "-5"}, 2},
    {{"vorn-board", "fail", "port-get", "-5", "--port", "32"}, 2, Json::kNone, "0 to 31"},
    {{"vorn-board", "fail", "clear", "--json"}, 0, Json::kObject},
    {{"vorn-board", "fail", "clear", "3", "--json"}, 0, Json::kObject},
    {{"vorn-board", "journal", "--json"}, 0, Json::kLines, "", {{"vornctl", "--sim", "sram", "read", "0", "4"}}},
    {{"vorn-board", "reset", "--json"}, 0, Json::kObject},
    {{"vorn-board", "reset", "--power-off", "--json"}, 0, Json::kObject},
    {{"vorn-board", "record", "{dir}/session", "--for", "20", "--json"}, 0, Json::kLines},
    {{"vorn-board", "record", "{dir}/session", "--for", "-1"}, 2, Json::kNone, "0 to 86400000"},
    {{"vorn-board", "--json", "replay", "{dir}/session", "--now"},
     0,
     Json::kLines,
     "",
     {{"vorn-board", "switch", "3", "made"}, {"vorn-board", "record", "{dir}/session", "--for", "20"}}},
    {{"vorn-board", "replay", "{dir}/blob"}, 2, Json::kNone, "no recording"},
    {{"vorn-board", "frobnicate"}, 2},
    {{"vorn-board"}, 2},
    {{"vorn-board", "--version"}, 0},
    // vornctl
    {{"vornctl", "--sim", "--json", "init"}, 0, Json::kObject},
    {{"vornctl", "--sim", "--json", "deinit"}, 0, Json::kObject},
    {{"vornctl", "--sim", "--json", "debounce", "5"}, 0, Json::kObject},
    {{"vornctl", "--sim", "debounce", "5", "--port", "3", "--json"}, 0, Json::kObject},
    {{"vornctl", "--sim", "debounce", "256"}, 2, Json::kNone, "0 to 255"},
    {{"vornctl", "--sim", "--init", "--json", "switches"}, 0, Json::kObject},
    {{"vornctl", "--sim", "switches", "--latches", "--init", "--json"}, 0, Json::kObject},
    {{"vornctl", "--sim", "--json", "switches"}, 1, Json::kNone, "has not been started"},
    {{"vornctl", "--sim", "--init", "--json", "monitor", "--seconds", "0.2"}, 0, Json::kLines},
    {{"vornctl", "--sim", "--init", "monitor", "--switch", "33"}, 2, Json::kNone, "1 to 32"},
    {{"vornctl", "--sim", "--json", "output", "5", "on"}, 0, Json::kObject},
    {{"vornctl", "--sim", "output", "255", "off", "--json"}, 0, Json::kObject},
    {{"vornctl", "--sim", "output", "5", "off", "--force", "--json"}, 0, Json::kObject},
    {{"vornctl", "--sim", "output", "5", "on", "--force"}, 2},
    {{"vornctl", "--sim", "output", "33", "on"}, 2, Json::kNone, "1..32, or 255"},
    {{"vornctl", "--sim", "output", "0", "on"}, 2, Json::kNone, "1..32, or 255"},
    {{"vornctl", "--sim", "--init", "--json", "lamp", "5", "flash", "2:inverse"}, 0, Json::kObject},
    {{"vornctl", "--sim", "--init", "--json", "lamp", "5", "on"}, 0, Json::kObject},
    {{"vornctl", "--sim", "--init", "lamp", "5", "flash", "7"}, 2, Json::kNone, "0..4"},
    {{"vornctl", "--sim", "--init", "lamp", "5", "flash"}, 2, Json::kNone, "needs a generator"},
    {{"vornctl", "--sim", "lamp", "5", "off"}, 1, Json::kNone, "has not been started"},
    {{"vornctl", "--sim", "--json", "outputs"}, 0, Json::kObject},
    {{"vornctl", "--sim", "--json", "invert", "3", "on"}, 0, Json::kObject},
    {{"vornctl", "--sim", "--json", "invert", "all", "off"}, 0, Json::kObject},
    {{"vornctl", "--sim", "invert", "33", "on"}, 2},
    {{"vornctl", "--sim", "--json", "meter", "3", "--output", "7", "--step", "1"}, 0, Json::kObject},
    {{"vornctl", "--sim", "meter", "3"}, 2, Json::kNone, "--output and --step"},
    {{"vornctl", "--sim", "--json", "meter", "3", "add", "2", "--output", "7", "--step", "1"}, 0, Json::kObject},
    {{"vornctl", "--sim", "meter", "32", "add", "1"}, 2, Json::kNone, "0 to 31"},
    {{"vornctl", "--sim", "meter", "3", "add", "1", "--step", "0"}, 2, Json::kNone, "1 to 65535"},
    {{"vornctl", "--sim", "--init", "--json", "payout", "0", "2", "--motor", "24", "--sensor", "10"},
     0,
     Json::kObject,
     "",
     {kHopper}},
    {{"vornctl", "--sim", "payout", "0", "1", "--motor", "24", "--sensor", "10"},
     1,
     Json::kNone,
     "has not been started",
     {kHopper}},
    {{"vornctl", "--sim", "--init", "payout", "0", "1", "--motor", "24", "--sensor", "10", "--cycle-time", "-5"},
     2,
     Json::kNone,
     "0 to 86400000"},
    {{"vornctl", "--sim", "--init", "payout", "10", "1", "--motor", "24", "--sensor", "10"}, 2, Json::kNone, "0 to 9"},
    {{"vornctl", "payout", "0"}, 2, Json::kNone, "COUNT is required"},
    {{"vornctl", "--sim", "--json", "sram", "write", "0x20", "a5", "5a", "--bank", "2"}, 0, Json::kObject},
    {{"vornctl", "--sim", "sram", "write", "0x20", "zz"}, 2, Json::kNone, "pairs of hex digits"},
    {{"vornctl", "--sim", "--json", "sram", "read", "0x20", "2", "--bank", "2"}, 0, Json::kObject},
    {{"vornctl", "--sim", "sram", "read", "0", "--bank", "8"}, 2, Json::kNone, "0 to 7"},
    {{"vornctl", "--sim", "--json", "sram", "dump", "0", "16"}, 0, Json::kObject},
    {{"vornctl", "--sim", "--json", "sram", "load", "0x40", "{dir}/blob"}, 0, Json::kObject},
    {{"vornctl", "--sim", "--json", "sram", "detect"}, 0, Json::kObject},
    {{"vornctl", "sram", "detect"}, 1, Json::kNone, "no driver library"},
    {{"vornctl", "--json", "switches", "--init"}, 1, Json::kNone, "no driver library"},
    {{"vornctl", "frobnicate"}, 2},
    {{"vornctl", "--version"}, 0},
    // vorn-demo
    {{"vorn-demo", "--plain", "--json"}, 0, Json::kObject},
    {{"vorn-demo", "--rounds", "0"}, 2, Json::kNone, "1 to 100000"},
    {{"vorn-demo", "--rounds", "2", "--forever"}, 2},
    {{"vorn-demo", "--version"}, 0},
    // vorn-guard (it runs until a signal: guard_test.cpp)
    {{"vorn-guard", "--json"}, 1, Json::kNone, "no driver library"},
    {{"vorn-guard", "--sim", "--json"}, 1, Json::kNone, "DeviceInit failed with 1", {{"vorn-board", "fail", "open", "-5"}}},
    {{"vorn-guard", "frobnicate"}, 2},
    {{"vorn-guard", "--help"}, 0},
    {{"vorn-guard", "--version"}, 0},
};

// GoogleTest takes only letters, digits and underscores in these names, and no name twice. The
// index keeps rows apart that differ in punctuation alone. The first row becomes
// 0_vorn_board___json_status: the separator and both dashes of --json give three underscores.
// Inserting a row renumbers those after it.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name = std::to_string(info.index);
    for (const std::string& arg : info.param.argv) name += "_" + arg;
    for (char& c : name) {
        // isalnum is undefined for negative values, which a plain char can hold, hence the cast.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

// A newline at the end adds no empty line: "a\nb\n" gives two lines and an empty text gives none.
// Blank lines in between are kept, so they count where a report must be one line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class ToolConventions : public ToolTest, public ::testing::WithParamInterface<Case> {};

// Runs the row's preparations and then its command, and holds the result against the row. The
// status is checked with EXPECT, so a wrong one still lets the message and the report be checked
// in the same run.
TEST_P(ToolConventions, ExitStatusReportAndMessage) {
    const Case& c = GetParam();
    // Rows name this file as {dir}/blob. The temporary stream closes at the end of the statement,
    // so the four bytes are on disk before a command reads them.
    std::ofstream(Dir() + "/blob") << "vorn";
    for (const auto& command : c.before) {
        ToolResult before = Run(command);
        // A failed preparation ends the row here; otherwise its effects would be taken for a fault
        // of the command under test.
        ASSERT_EQ(before.status, 0) << before.err;
    }
    ToolResult result = Run(c.argv);
    EXPECT_EQ(result.status, c.status) << "stdout:\n" << result.out << "stderr:\n" << result.err;
    // Holds for every usage error, also for rows that give no text to look for.
    if (c.status == 2) {
        EXPECT_NE(result.err, "") << "a usage error says what is wrong";
    }
    if (!c.error.empty()) {
        // A substring is enough, so a row gives only the part that matters, such as the allowed
        // range "1 to 32", and the rest of the message can be reworded freely.
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    }
    if (c.json == Json::kObject) {
        std::vector<std::string> lines = Lines(result.out);
        // ASSERT, because lines[0] is read next and does not exist when nothing was printed.
        ASSERT_EQ(lines.size(), 1u) << "one JSON line alone on standard output:\n" << result.out;
        // The false turns exceptions off: text that does not parse gives a discarded value, which
        // is no object, so the test fails with the line shown instead of throwing. Valid JSON of
        // another kind, such as an array or a number, fails too.
        EXPECT_TRUE(nlohmann::json::parse(lines[0], nullptr, false).is_object()) << lines[0];
    }
    if (c.json == Json::kLines) {
        for (const std::string& line : Lines(result.out)) {
            EXPECT_TRUE(nlohmann::json::parse(line, nullptr, false).is_object()) << "not a JSON line: " << line;
        }
    }
    if (c.json != Json::kNone && c.status != 0) {
        EXPECT_EQ(result.out, "");
    }
}

// One test per row, which a filter can pick by name:
// EveryCommand/ToolConventions.ExitStatusReportAndMessage/0_vorn_board___json_status.
INSTANTIATE_TEST_SUITE_P(EveryCommand, ToolConventions, ::testing::ValuesIn(kCases), CaseName);

// The subcommands a tool's --help lists, each as its words.
std::vector<std::string> SubcommandsIn(const std::string& help) {
    std::vector<std::string> names;
    std::vector<std::string> lines = Lines(help);
    // The heading must be the whole line. Without one the result is empty, which the walk in
    // ToolHelp takes to mean a command with no subcommands.
    auto start = std::find(lines.begin(), lines.end(), "Subcommands:");
    // Starts below the heading and ends at the first empty line, where the section ends. With no
    // heading, start is already the end and must not be advanced.
    for (auto line = start == lines.end() ? start : start + 1; line != lines.end() && !line->empty(); ++line) {
        std::istringstream words(*line);
        std::string name;
        // Only the first word is the name; the description after it is dropped.
        if (words >> name) names.push_back(name);
    }
    return names;
}

// Counts the lines marked REQUIRED in the "Positionals:" section, read in the same way as the
// subcommands. Optional positionals do not count, since a subcommand's name can follow without
// them.
size_t RequiredPositionalsIn(const std::string& help) {
    std::vector<std::string> lines = Lines(help);
    auto start = std::find(lines.begin(), lines.end(), "Positionals:");
    size_t required = 0;
    for (auto line = start == lines.end() ? start : start + 1; line != lines.end() && !line->empty(); ++line) {
        if (line->find("REQUIRED") != std::string::npos) ++required;
    }
    return required;
}

// Whether `words` occur in `argv` in this order, with anything in between. For {"sram", "read"} in
// vornctl --sim --json sram read 0x20, "sram" is found at index 3 and the search for "read" goes
// on from 4. An empty `words` is found in any command line.
bool IsSubsequence(const std::vector<std::string>& words, const std::vector<std::string>& argv) {
    auto at = argv.begin();
    for (const std::string& word : words) {
        at = std::find(at, argv.end(), word);
        if (at == argv.end()) return false;
        // Steps past the match, so a word given twice must occur twice. The check above keeps this
        // from advancing the end.
        ++at;
    }
    return true;
}

// Commands whose output is a format of its own or a service, not a report:
// trace writes a Value Change Dump, serve answers HTTP until interrupted.
bool IsWithoutJsonReport(const std::vector<std::string>& path) {
    static const std::vector<std::vector<std::string>> kWithout = {{"vorn-board", "trace"}, {"vorn-board", "serve"}};
    // Compares whole paths, tool name included, so an entry does not cover subcommands below it.
    return std::find(kWithout.begin(), kWithout.end(), path) != kWithout.end();
}

// The parameter is the name of a tool, where the walk starts.
class ToolHelp : public ToolTest, public ::testing::WithParamInterface<std::string> {};

// Walks every subcommand through its --help: each answers with exit 0 and
// names its JSON report, and the table above runs it with --json.
TEST_P(ToolHelp, EverySubcommandHasHelpAndACase) {
    // Command paths still to visit, used as a stack. Each starts with the tool's name; visiting
    // one pushes a path for each subcommand its help lists, and the walk ends when none are left.
    std::vector<std::vector<std::string>> pending = {{GetParam()}};
    int commands = 0;
    while (!pending.empty()) {
        // A copy, because pop_back destroys the element and the pushes below may move the others.
        std::vector<std::string> path = pending.back();
        pending.pop_back();
        std::vector<std::string> argv = path;
        argv.push_back("--help");
        ToolResult help = Run(argv);
        // Ends the whole walk, since the subcommands below are known only from this help.
        ASSERT_EQ(help.status, 0) << help.err;
        EXPECT_NE(help.out.find("Usage:"), std::string::npos);
        std::vector<std::string> subcommands = SubcommandsIn(help.out);
        for (const std::string& name : subcommands) {
            std::vector<std::string> next = path;
            // A value for each required positional, so that the name counts as the subcommand's.
            next.insert(next.end(), RequiredPositionalsIn(help.out), "1");
            // If the help of hopper marks one positional as required, its subcommand fit is
            // visited as vorn-board hopper 1 fit.
            next.push_back(name);
            pending.push_back(next);
        }
        // A command can have both subcommands and a report of its own, so having subcommands is
        // not enough to skip it. Only one that lists subcommands and shows no schema counts as a
        // mere group; a command without either goes on and fails the check below.
        bool hasSchema = help.out.find("JSON (--json)") != std::string::npos;
        if (!subcommands.empty() && !hasSchema) continue;  // a group of commands
        if (IsWithoutJsonReport(path)) continue;
        ++commands;
        EXPECT_TRUE(hasSchema) << "no JSON schema in the help of " << ::testing::PrintToString(path);
        std::vector<std::string> words;
        // Leaves out the tool's name, which is compared separately, and the "1" placeholders,
        // since rows hold real values there. The path vorn-board hopper 1 fit becomes {"hopper",
        // "fit"}, which matches the row that runs hopper 0 fit with --json.
        for (auto word = path.begin() + 1; word != path.end(); ++word) {
            if (*word != "1") words.push_back(*word);
        }
        bool covered = std::any_of(kCases.begin(), kCases.end(), [&](const Case& c) {
            // Only a row that succeeds and has its JSON checked counts; one that expects a usage
            // error does not. A tool's own path leaves no words, so for vorn-demo any such row of
            // that tool will do.
            return c.argv[0] == path[0] && c.status == 0 && c.json != Json::kNone && IsSubsequence(words, c.argv);
        });
        // EXPECT lets the walk go on, so one run names every command that lacks a row.
        EXPECT_TRUE(covered) << "no --json case for: " << ::testing::PrintToString(path);
    }
    // Guards the walk itself: if the headings in the help changed, SubcommandsIn would find
    // nothing and the loop would end after the tool's own help. vorn-demo is exempt; its rows use
    // options only.
    if (GetParam() != "vorn-demo") {
        EXPECT_GT(commands, 5);
    }
}

// vorn-guard is not walked: it has no row that succeeds with a JSON report, which the coverage
// check would demand. Its --help is run by a row of the table instead.
INSTANTIATE_TEST_SUITE_P(EveryTool, ToolHelp, ::testing::Values("vornctl", "vorn-board", "vorn-demo"));

}  // namespace
}  // namespace vorn::test
