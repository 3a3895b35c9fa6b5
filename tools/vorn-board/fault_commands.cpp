// fail, journal: requests that fail on purpose, and every request the driver got.
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "board_report.h"
#include "commands.h"
#include "interruption.h"

namespace vorn_board {

using vorn_tools::Json;
using vorn_tools::Report;
using vorn_tools::Tool;

namespace {

struct RequestName {
    const char* name;
    uint32_t code, access, command;
};
const RequestName kRequests[] = {
    {"open", QMXSIM_CODE_DEVICE, QMXSIM_ACCESS_SET, QMXSIM_DEVICE_OPEN},
    {"register", QMXSIM_CODE_DEVICE, QMXSIM_ACCESS_SET, QMXSIM_DEVICE_REGISTER},
    {"close", QMXSIM_CODE_DEVICE, QMXSIM_ACCESS_SET, QMXSIM_DEVICE_CLOSE},
    {"enable", QMXSIM_CODE_INPUT_CONFIG, QMXSIM_ACCESS_SET, QMXSIM_INPUT_ENABLE},
    {"debounce", QMXSIM_CODE_INPUT_CONFIG, QMXSIM_ACCESS_SET, QMXSIM_INPUT_DEBOUNCE},
    {"port-get", QMXSIM_CODE_PORT, QMXSIM_ACCESS_GET, 0},
    {"port-set", QMXSIM_CODE_PORT, QMXSIM_ACCESS_SET, 0},
    {"sram-get", QMXSIM_CODE_SRAM, QMXSIM_ACCESS_GET, 0},
    {"sram-set", QMXSIM_CODE_SRAM, QMXSIM_ACCESS_SET, 0},
    {"any", 0, 0, 0},
};

std::vector<std::string> RequestNames() {
    std::vector<std::string> names;
    for (const RequestName& request : kRequests) names.emplace_back(request.name);
    return names;
}

const RequestName& Request(const std::string& name) {
    for (const RequestName& request : kRequests) {
        if (name == request.name) return request;
    }
    throw vorn_tools::UsageError("unknown request " + name);
}

// COUNT or "forever".
CLI::Validator Count() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            long long value = 0;
            if (text == "forever" || (CLI::detail::lexical_cast(text, value) && value >= 1 && value <= INT32_MAX))
                return {};
            return "COUNT must be 1..2147483647 or forever, not " + text;
        },
        "COUNT|forever", "Count");
}

}  // namespace

void AddFailCommand(Tool& tool) {
    struct Args {
        std::string request;
        int status = 0;
        std::string count = "1";
        int port = -1, bank = -1;
        int id = -1;
    };
    auto args = std::make_shared<Args>();
    CLI::App* fail = tool.Command(tool.App(), "fail", "Make matching driver requests fail with STATUS",
                                  R"({"rule": int, "request": string, "status": int, "count": int or null (forever)})");
    fail->add_option("REQUEST", args->request,
                     "open, register, close, enable, debounce, port-get, port-set, sram-get, "
                     "sram-set or any")
        ->check(CLI::IsMember(RequestNames()));
    fail->add_option("STATUS", args->status, "status to answer, not 0 (e.g. -5)");
    fail->add_option("COUNT", args->count, "requests to fail (1..2147483647), or forever (default 1)")->check(Count());
    fail->add_option("--port", args->port, "only requests on port P (0..31)")->check(CLI::Range(0, 31));
    fail->add_option("--bank", args->bank, "only requests on bank B (0..7)")->check(CLI::Range(0, 7));
    tool.OnRun(fail, [&tool, args] {
        if (args->request.empty()) throw vorn_tools::UsageError("fail needs REQUEST and STATUS, or clear");
        if (args->status == 0) throw vorn_tools::UsageError("STATUS must not be 0");
        const RequestName& request = Request(args->request);
        qmxsim_fault fault{};
        fault.code = request.code;
        fault.access = request.access;
        fault.command = request.command;
        fault.status = args->status;
        fault.count = args->count == "forever" ? QMXSIM_FAULT_UNTIL_CLEARED : int32_t(std::stoll(args->count, nullptr, 0));
        if (args->port >= 0) fault.port_mask = 1u << args->port;
        if (args->bank >= 0) fault.bank_mask = 1u << args->bank;
        int id = Checked(qmxsim_fault_add(&fault));
        Report(tool.Json(),
               {{"rule", id},
                {"request", args->request},
                {"status", args->status},
                {"count", fault.count == QMXSIM_FAULT_UNTIL_CLEARED ? Json() : Json(fault.count)}},
               [&](FILE* out) { std::fprintf(out, "fault rule %d\n", id); });
        return 0;
    });

    CLI::App* clear = tool.Command(*fail, "clear", "Remove fault rule ID, or every rule", R"({"cleared": int or "all"})");
    clear->add_option("ID", args->id, "rule 0..31")->check(CLI::Range(0, QMXSIM_FAULTS - 1));
    tool.OnRun(clear, [&tool, args] {
        Checked(qmxsim_fault_clear(args->id));
        Report(tool.Json(), {{"cleared", args->id < 0 ? Json("all") : Json(args->id)}});
        return 0;
    });
}

void AddJournalCommand(Tool& tool) {
    auto follow = std::make_shared<bool>(false);
    CLI::App* journal = tool.Command(
        tool.App(), "journal", "Print the requests the driver received, oldest first",
        R"(JSON Lines, one entry a line: {"seq": int, "time_s": number, "pid": int, "request": "DEVICE", )"
        R"("INPUT_CONFIG", "PORT", "SRAM" or "?", "code": int, "access": "SET", "GET" or "?", "status": int, )"
        R"("injected": bool; DEVICE: "op"; PORT: "select", "data"; INPUT_CONFIG: "command", "port_mask", )"
        R"("enable", "debounce", "bit_mask"; SRAM: "bank_mask", "address", "length"})");
    journal->add_flag("--follow", *follow, "keep printing new requests until interrupted");
    tool.OnRun(journal, [&tool, follow] {
        vorn_tools::InterruptionGuard interruption;
        uint64_t after = 0;
        std::vector<qmxsim_journal_entry> entries(256);
        for (;;) {
            int count = Checked(qmxsim_journal_read(after, entries.data(), int(entries.size())));
            for (int i = 0; i < count; ++i) {
                Json entry = JournalEntryReport(entries[i]);
                vorn_tools::StreamRecord(tool.Json(), entry, JournalEntryText(entry));
            }
            if (count > 0) after = entries[count - 1].seq;
            if (count == int(entries.size())) continue;
            if (!*follow || interruption.Interrupted()) return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
}

}  // namespace vorn_board
