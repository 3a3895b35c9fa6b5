// The recording is one JSON object a line:
//   {"type":"session","format":1,"board":NAME,"start_ns":T}  first
//   {"type":"input","seq":S,"t_ns":T,"kind":K,"target":N,"value":V[,"fault":F]}
//        K: switch (V 1 made, 0 open), pulse (V ms), pulse_end, hopper_fill (V coins),
//        hopper_fault (F jam|coin_at_start|chatter, V its value)
//   {"type":"journal","seq":S,"t_ns":T,"pid":P,"code":C,"access":A,"status":X,"injected":B,
//        "data":D,"record":[bytes][,"sram":{"address":..,"length":..,"bank_mask":..}]}
//   {"type":"gap","history":"journal"|"input","missed":N,"t_ns":T}  entries lost (ring overrun)
//   {"type":"end","t_ns":T,"journal_entries":N,"input_changes":M}  last
// t_ns counts from start_ns, in order of time. A replay plays the input lines
// (pulse ends happen by themselves) at the same distance from the program's
// first driver request as recorded; inputs from before it are set at once. On
// a real-time board clock it waits for each input's time; on a manual one it
// moves the clock there itself, so the replay is exact.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands.h"
#include "record_replay.h"
#include "driver/driver_records.h"
#include "interruption.h"
#include "results.h"
#include "sim/qmxsim.h"

namespace vorn_board {

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr int kFormat = 1;
constexpr auto kRecordPoll = 5ms;
constexpr uint64_t kNsPerMs = 1000000;

using vorn_tools::InterruptionGuard;
using vorn_tools::Tool;
using vorn_tools::UsageError;

struct Named {
    int value;
    const char* name;
};
constexpr Named kInputKinds[] = {
    {QMXSIM_INPUT_SWITCH, "switch"},
    {QMXSIM_INPUT_PULSE, "pulse"},
    {QMXSIM_INPUT_PULSE_END, "pulse_end"},
    {QMXSIM_INPUT_HOPPER_FILL, "hopper_fill"},
    {QMXSIM_INPUT_HOPPER_FAULT, "hopper_fault"},
};
constexpr Named kHopperFaults[] = {
    {QMXSIM_HOPPER_JAM, "jam"}, {QMXSIM_HOPPER_COIN_AT_START, "coin_at_start"}, {QMXSIM_HOPPER_CHATTER, "chatter"}};

template <size_t N>
std::string NameOf(const Named (&table)[N], int value) {
    for (const auto& entry : table) {
        if (entry.value == value) return entry.name;
    }
    return std::to_string(value);
}

template <size_t N>
std::optional<int> ValueNamed(const Named (&table)[N], const std::string& name) {
    for (const auto& entry : table) {
        if (name == entry.name) return entry.value;
    }
    return std::nullopt;
}

json InputLine(const qmxsim_input_change& change, uint64_t start) {
    json line = {{"type", "input"},
                 {"seq", change.seq},
                 {"t_ns", change.time_ns - start},
                 {"kind", NameOf(kInputKinds, change.kind)},
                 {"target", change.target},
                 {"value", change.value}};
    if (change.kind == QMXSIM_INPUT_HOPPER_FAULT) line["fault"] = NameOf(kHopperFaults, change.fault);
    return line;
}

json JournalLine(const qmxsim_journal_entry& entry, uint64_t start) {
    std::vector<int> record(entry.record, entry.record + std::min<uint32_t>(entry.record_size, sizeof entry.record));
    json line = {{"type", "journal"},
                 {"seq", entry.seq},
                 {"t_ns", entry.time_ns - start},
                 {"pid", entry.pid},
                 {"code", entry.code},
                 {"access", entry.access},
                 {"status", entry.status},
                 {"injected", entry.injected != 0},
                 {"data", entry.data},
                 {"record", record}};
    if (entry.code == CTL_SRAM) {
        line["sram"] = {
            {"address", entry.sram_address}, {"length", entry.sram_length}, {"bank_mask", entry.sram_bank_mask}};
    }
    return line;
}

// New entries of one of the board's histories, noting entries the ring lost.
template <typename Entry>
class HistoryReader {
public:
    using ReadFn = int (*)(uint64_t, Entry*, int);
    HistoryReader(const char* name, ReadFn read, uint64_t last) : name_(name), read_(read), last_(last) {}

    // Appends (time, line) pairs of what came since the last call.
    int Take(uint64_t start, json (*format)(const Entry&, uint64_t), std::vector<std::pair<uint64_t, json>>& out) {
        for (;;) {
            int count = read_(last_, buffer_.data(), static_cast<int>(buffer_.size()));
            if (count < 0) return count;
            for (int i = 0; i < count; ++i) {
                const Entry& entry = buffer_[i];
                if (entry.seq > last_ + 1) {  // numbers are never reused: the ring overran
                    out.emplace_back(entry.time_ns, json{{"type", "gap"},
                                                         {"history", name_},
                                                         {"missed", entry.seq - last_ - 1},
                                                         {"t_ns", entry.time_ns - start}});
                }
                out.emplace_back(entry.time_ns, format(entry, start));
                last_ = entry.seq;
                ++taken_;
            }
            if (count < static_cast<int>(buffer_.size())) return 0;
        }
    }
    uint64_t taken() const { return taken_; }

private:
    const char* name_;
    ReadFn read_;
    uint64_t last_;
    uint64_t taken_ = 0;
    std::vector<Entry> buffer_ = std::vector<Entry>(1024);
};

int Failed(const std::string& what, int status) {
    vorn_tools::Complain(what + ": " + qmxsim_status_text(status) + " (status " + std::to_string(status) + ")");
    return vorn_tools::kFailed;
}

bool ClockIsManual() { return qmxsim_clock_advance(0) == QMXSIM_OK; }

// Brings the board clock to `at` (nanoseconds): waits for it, or moves a manual
// clock there; false when asked to stop.
bool ReachBoardTime(uint64_t at, bool manual) {
    if (manual) {
        uint64_t now = qmxsim_now_ns();
        return now >= at || qmxsim_clock_advance(at - now) == QMXSIM_OK;
    }
    for (;;) {
        if (InterruptionGuard::Interrupted()) return false;
        uint64_t now = qmxsim_now_ns();
        if (now >= at) return true;
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<uint64_t>(at - now, 20 * kNsPerMs)));
    }
}

struct Input {
    uint64_t t_ns;
    int kind;
    int target;
    int fault;
    long long value;
};

struct Session {
    std::vector<Input> inputs;
    std::optional<uint64_t> first_request_ns;
};

Session ReadSession(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw UsageError("cannot open '" + path + "'");
    Session session;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        if (text.empty()) continue;
        try {
            json line = json::parse(text);
            std::string type = line.at("type");
            if (number == 1 && (type != "session" || line.at("format") != kFormat)) {
                throw UsageError("'" + path + "' is no recording of format " + std::to_string(kFormat));
            }
            if (type == "journal" && !session.first_request_ns) session.first_request_ns = line.at("t_ns");
            if (type != "input") continue;
            auto kind = ValueNamed(kInputKinds, line.at("kind").get<std::string>());
            if (!kind) throw UsageError("unknown input kind " + line.at("kind").dump());
            if (*kind == QMXSIM_INPUT_PULSE_END) continue;  // the board ends a pulse by itself
            int fault = 0;
            if (*kind == QMXSIM_INPUT_HOPPER_FAULT) {
                auto named = ValueNamed(kHopperFaults, line.at("fault").get<std::string>());
                if (!named) throw UsageError("unknown hopper fault " + line.at("fault").dump());
                fault = *named;
            }
            session.inputs.push_back({line.at("t_ns"), *kind, line.at("target"), fault, line.at("value")});
        } catch (const json::exception& error) {
            if (number == 1) throw UsageError("'" + path + "' is no recording of format " + std::to_string(kFormat));
            throw UsageError(path + " line " + std::to_string(number) + ": " + error.what());
        }
    }
    return session;
}

int Apply(const Input& input) {
    switch (input.kind) {
        case QMXSIM_INPUT_SWITCH: return qmxsim_switch_set(input.target, input.value != 0);
        case QMXSIM_INPUT_PULSE: return qmxsim_switch_pulse(input.target, static_cast<uint32_t>(input.value));
        case QMXSIM_INPUT_HOPPER_FILL: return qmxsim_hopper_fill(input.target, static_cast<int32_t>(input.value));
        case QMXSIM_INPUT_HOPPER_FAULT:
            return qmxsim_hopper_fault(input.target, input.fault, static_cast<uint32_t>(input.value));
        default: return QMXSIM_E_ARGUMENT;
    }
}

// Board time of the first driver request after `after_seq`.
std::optional<uint64_t> AwaitFirstRequest(uint64_t after_seq, long long timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    qmxsim_journal_entry entry{};
    while (!InterruptionGuard::Interrupted() && std::chrono::steady_clock::now() < deadline) {
        if (qmxsim_journal_read(after_seq, &entry, 1) == 1) return entry.time_ns;
        std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
}

int Record(bool asJson, const std::string& path, std::optional<long long> for_ms) {
    std::ofstream out(path, std::ios::trunc);
    if (!out) throw UsageError("cannot write '" + path + "'");
    if (int status = qmxsim_power_on(); status != QMXSIM_OK) return Failed("power on", status);
    InterruptionGuard interruption;
    char board[80] = "";
    qmxsim_board_name(board, sizeof board);
    HistoryReader<qmxsim_journal_entry> journal("journal", qmxsim_journal_read, qmxsim_journal_last_seq());
    HistoryReader<qmxsim_input_change> inputs("input", qmxsim_input_history, qmxsim_input_history_last_seq());
    uint64_t start = qmxsim_now_ns();
    out << json{{"type", "session"}, {"format", kFormat}, {"board", board}, {"start_ns", start}}.dump() << '\n';
    vorn_tools::StreamRecord(asJson, {{"recording", path}, {"board", board}},
                             "recording board \"" + std::string(board) + "\" to " + path);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(for_ms.value_or(0));
    for (bool last = false; !last;) {
        last = InterruptionGuard::Interrupted() || (for_ms && std::chrono::steady_clock::now() >= until);
        std::vector<std::pair<uint64_t, json>> lines;
        if (int status = journal.Take(start, JournalLine, lines)) return Failed("journal", status);
        if (int status = inputs.Take(start, InputLine, lines)) return Failed("input history", status);
        std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& line : lines) out << line.second.dump() << '\n';
        out.flush();
        if (!last) std::this_thread::sleep_for(kRecordPoll);
    }
    out << json{{"type", "end"},
                {"t_ns", qmxsim_now_ns() - start},
                {"journal_entries", journal.taken()},
                {"input_changes", inputs.taken()}}
               .dump()
        << '\n';
    vorn_tools::StreamRecord(
        asJson, {{"recorded", path}, {"journal_entries", journal.taken()}, {"input_changes", inputs.taken()}},
        "recorded " + std::to_string(journal.taken()) + " requests and " + std::to_string(inputs.taken()) +
            " input changes");
    if (!out) vorn_tools::Complain("could not write all of '" + path + "'");
    return out ? vorn_tools::kSucceeded : vorn_tools::kFailed;
}

int Replay(bool asJson, const std::string& path, bool now, long long timeout_ms) {
    Session session = ReadSession(path);
    if (int status = qmxsim_power_on(); status != QMXSIM_OK) return Failed("power on", status);
    InterruptionGuard interruption;
    bool anchored = !now && session.first_request_ns;
    uint64_t anchor = anchored ? *session.first_request_ns : 0;
    uint64_t after_seq = qmxsim_journal_last_seq();
    uint64_t base = qmxsim_now_ns();
    std::string count = std::to_string(session.inputs.size());
    vorn_tools::StreamRecord(
        asJson, {{"replaying", path}, {"input_changes", session.inputs.size()}, {"waiting_for_program", anchored}},
        "replay: " + count + " input changes" + (anchored ? ", waiting for the program's first request" : ""));
    int failures = 0;
    auto apply = [&](const Input& input) {
        if (int status = Apply(input); status != QMXSIM_OK) {
            Failed(NameOf(kInputKinds, input.kind) + " " + std::to_string(input.target), status);
            ++failures;
        }
    };
    size_t next = 0;
    for (; anchored && next < session.inputs.size() && session.inputs[next].t_ns < anchor; ++next) {
        apply(session.inputs[next]);
    }
    if (anchored) {
        auto first = AwaitFirstRequest(after_seq, timeout_ms);
        if (!first) {
            vorn_tools::Complain("no driver request within " + std::to_string(timeout_ms) + " ms");
            return vorn_tools::kFailed;
        }
        base = *first;
    }
    bool manual = ClockIsManual();
    for (; next < session.inputs.size(); ++next) {
        if (!ReachBoardTime(base + (session.inputs[next].t_ns - anchor), manual)) {
            vorn_tools::Complain("interrupted after " + std::to_string(next) + " of " + count + " input changes");
            return vorn_tools::kFailed;
        }
        apply(session.inputs[next]);
    }
    vorn_tools::StreamRecord(asJson,
                             {{"replayed", path}, {"input_changes", session.inputs.size()}, {"failures", failures}},
                             "replay: " + count + " input changes played");
    return failures == 0 ? vorn_tools::kSucceeded : vorn_tools::kFailed;
}

}  // namespace

void AddRecordCommand(Tool& tool) {
    struct Args {
        std::string path;
        long long for_ms = -1;
    };
    auto args = std::make_shared<Args>();
    CLI::App* record = tool.Command(
        tool.App(), "record",
        "Write the driver journal and the input changes to FILE as JSON Lines, until interrupted "
        "(SIGINT/SIGTERM end it in order, exit 0) or for --for MS",
        R"(JSON Lines: {"recording": FILE, "board": string} when it starts, )"
        R"({"recorded": FILE, "journal_entries": int, "input_changes": int} at the end)");
    record->add_option("FILE", args->path, "the recording to write")->required();
    record->add_option("--for", args->for_ms, "stop after MS milliseconds")->check(CLI::Range(0LL, 86400000LL));
    tool.OnRun(record, [&tool, args] {
        return Record(tool.Json(), args->path, args->for_ms < 0 ? std::nullopt : std::optional<long long>(args->for_ms));
    });
}

void AddReplayCommand(Tool& tool) {
    struct Args {
        std::string path;
        bool now = false;
        long long timeout_ms = 60000;
    };
    auto args = std::make_shared<Args>();
    CLI::App* replay = tool.Command(
        tool.App(), "replay",
        "Play a recording's input changes back, timed from the next program's first driver request "
        "(--now: from now); a manual board clock is moved to each input's time",
        R"(JSON Lines: {"replaying": FILE, "input_changes": int, "waiting_for_program": bool} when it starts, )"
        R"({"replayed": FILE, "input_changes": int, "failures": int} at the end)");
    replay->add_option("FILE", args->path, "a recording made by vorn-board record")->required();
    replay->add_flag("--now", args->now, "time the inputs from now instead of the program's first request");
    replay->add_option("--timeout", args->timeout_ms, "how long to wait for the program's first request (ms)")
        ->check(CLI::Range(0LL, 86400000LL));
    tool.OnRun(replay, [&tool, args] { return Replay(tool.Json(), args->path, args->now, args->timeout_ms); });
}

}  // namespace vorn_board
