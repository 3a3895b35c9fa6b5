#include "panel_api.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>

#include "board_report.h"
#include "board_watch.h"
#include "page_files.h"
#include "tool_cli.h"

namespace vorn_board::serve {

namespace {

using namespace std::chrono_literals;
using vorn_tools::Json;

constexpr auto kStreamWait = 15s;  // a comment line at least this often keeps proxies patient
constexpr uint32_t kDefaultPulseMs = 100;
constexpr int32_t kDefaultFill = 100;
constexpr uint32_t kMaxSramView = 65536;

// A bad request's message: answered 400.
struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void SendJson(httplib::Response& response, const Json& json, int status = 200) {
    response.status = status;
    response.set_content(json.dump(), "application/json");
}

long long Integer(const std::string& text, long long low, long long high, const std::string& what) {
    size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used, 0);
    } catch (const std::exception&) {
        used = 0;
    }
    if (text.empty() || used != text.size() || value < low || value > high) {
        throw BadRequest(what + " must be " + std::to_string(low) + ".." + std::to_string(high) + ", not \"" + text +
                         "\"");
    }
    return value;
}

long long Parameter(const httplib::Request& request, const char* name, long long fallback, long long low, long long high) {
    return request.has_param(name) ? Integer(request.get_param_value(name), low, high, name) : fallback;
}

// Runs `handler`, answering its JSON, or the error as JSON.
template <typename Handler>
httplib::Server::Handler Answer(Handler handler) {
    return [handler](const httplib::Request& request, httplib::Response& response) {
        try {
            SendJson(response, handler(request));
        } catch (const BadRequest& error) {
            SendJson(response, {{"error", error.what()}}, 400);
        } catch (const vorn_tools::Failure& error) {
            SendJson(response, {{"error", error.what()}}, 503);
        }
    };
}

int PathNumber(const httplib::Request& request, int low, int high, const char* what) {
    return static_cast<int>(Integer(request.matches[1], low, high, what));
}

void AddPage(httplib::Server& server, const CabinetLayout& layout) {
    for (size_t i = 0; i < kPageFileCount; ++i) {
        const PageFile& file = kPageFiles[i];
        auto send = [&file](const httplib::Request&, httplib::Response& response) {
            response.set_content(reinterpret_cast<const char*>(file.data), file.size, file.type);
            response.set_header("Cache-Control", "no-cache");
        };
        server.Get(file.path, send);
        if (std::string(file.path) == "/index.html") server.Get("/", send);
    }
    server.Get("/favicon.ico", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
    server.Get("/api/layout", Answer([&layout](const httplib::Request&) { return layout.json; }));
    server.Get("/api/layout/background", [&layout](const httplib::Request&, httplib::Response& response) {
        if (!layout.background) {
            response.status = 404;
            return;
        }
        std::ifstream in(*layout.background, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::string extension = layout.background->extension().string();
        response.set_content(bytes.str(), extension == ".svg"   ? "image/svg+xml"
                                          : extension == ".png" ? "image/png"
                                                                : "image/jpeg");
    });
}

// The state as the stream's event; a comment when the board does not answer.
std::string StateEventText() {
    try {
        return EventStreamText({0, "state", PanelState().dump()});
    } catch (const vorn_tools::Failure& error) {
        return std::string(": the board does not answer: ") + error.what() + "\n\n";
    }
}

// What a stream sends next after event `last`: the events after it, or the
// state again when it fell so far behind that some are gone.
std::string NextStreamText(EventLog& log, uint64_t& last) {
    bool lost = false;
    std::vector<PanelEvent> events = log.After(last, kStreamWait, lost);
    if (log.Closed()) return "";
    if (lost) {
        last = log.LastId();  // taken before the state: everything after it is newer
        return StateEventText();
    }
    if (events.empty()) return ": quiet\n\n";
    std::string text;
    for (const PanelEvent& event : events) text += EventStreamText(event);
    last = events.back().id;
    return text;
}

void AddStream(httplib::Server& server, EventLog& log) {
    server.Get("/api/events", [&log](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "no-cache");
        // The state first, then every event published after it was taken.
        auto last = std::make_shared<uint64_t>(log.LastId());
        auto first = std::make_shared<std::string>(StateEventText());
        response.set_chunked_content_provider("text/event-stream", [&log, last, first](size_t, httplib::DataSink& sink) {
            std::string text = first->empty() ? NextStreamText(log, *last) : std::move(*first);
            first->clear();
            if (text.empty()) {
                sink.done();  // the server stops
                return true;
            }
            return sink.write(text.data(), text.size());
        });
    });
}

Json SramView(const httplib::Request& request) {
    int bank = PathNumber(request, 0, QMXSIM_SRAM_BANKS - 1, "bank");
    auto address = static_cast<uint32_t>(Parameter(request, "address", 0, 0, 0xFFFFFFFF));
    auto length = static_cast<uint32_t>(Parameter(request, "length", 256, 1, kMaxSramView));
    std::string bytes(length, '\0');
    int status = qmxsim_sram_peek(bank, address, bytes.data(), length);
    if (status == QMXSIM_E_ARGUMENT) throw BadRequest("no such range in bank " + std::to_string(bank));
    Checked(status);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return {{"bank", bank}, {"address", address}, {"length", length}, {"hex", hex}};
}

void AddReads(httplib::Server& server) {
    server.Get("/api/state", Answer([](const httplib::Request&) { return PanelState(); }));
    server.Get("/api/history", Answer([](const httplib::Request&) { return PanelHistory(); }));
    server.Get("/api/journal", Answer([](const httplib::Request& request) {
                   auto after = static_cast<uint64_t>(Parameter(request, "after", 0, 0, INT64_MAX));
                   std::vector<qmxsim_journal_entry> entries(QMXSIM_JOURNAL_CAPACITY);
                   int count = Checked(qmxsim_journal_read(after, entries.data(), static_cast<int>(entries.size())));
                   Json list = Json::array();
                   for (int i = 0; i < count; ++i) list.push_back(JournalEntryReport(entries[i]));
                   return list;
               }));
    server.Get(R"(/api/sram/(\d+))", Answer(SramView));
}

void AddSwitches(httplib::Server& server) {
    auto act = [](int (*action)(const httplib::Request&, int)) {
        return Answer([action](const httplib::Request& request) {
            int n = PathNumber(request, 1, 32, "switch");
            Checked(action(request, n));
            return SwitchReport(n);
        });
    };
    server.Post(R"(/api/switch/(\d+)/pulse)", act([](const httplib::Request& request, int n) {
                    auto ms = static_cast<uint32_t>(Parameter(request, "ms", kDefaultPulseMs, 1, 3600000));
                    return qmxsim_switch_pulse(n, ms);
                }));
    server.Post(R"(/api/switch/(\d+)/made)", act([](const httplib::Request&, int n) { return qmxsim_switch_set(n, 1); }));
    server.Post(R"(/api/switch/(\d+)/open)", act([](const httplib::Request&, int n) { return qmxsim_switch_set(n, 0); }));
}

void AddHoppers(httplib::Server& server) {
    auto act = [](int (*action)(const httplib::Request&, int)) {
        return Answer([action](const httplib::Request& request) {
            int hopper = PathNumber(request, 0, QMXSIM_HOPPERS - 1, "hopper");
            int status = action(request, hopper);
            if (status == QMXSIM_E_ARGUMENT) throw BadRequest("hopper " + std::to_string(hopper) + " is not fitted");
            Checked(status);
            return HopperReport(hopper);
        });
    };
    server.Post(R"(/api/hopper/(\d+)/fill)", act([](const httplib::Request& request, int hopper) {
                    bool bottomless = request.get_param_value("coins") == "bottomless";
                    auto coins = bottomless
                                     ? QMXSIM_HOPPER_BOTTOMLESS
                                     : static_cast<int32_t>(Parameter(request, "coins", kDefaultFill, 0, INT32_MAX));
                    return qmxsim_hopper_fill(hopper, coins);
                }));
    server.Post(R"(/api/hopper/(\d+)/empty)",
                act([](const httplib::Request&, int hopper) { return qmxsim_hopper_fill(hopper, 0); }));
    server.Post(R"(/api/hopper/(\d+)/jam)", act([](const httplib::Request&, int hopper) {
                    return qmxsim_hopper_fault(hopper, QMXSIM_HOPPER_JAM, 1);
                }));
    server.Post(R"(/api/hopper/(\d+)/unjam)", act([](const httplib::Request&, int hopper) {
                    return qmxsim_hopper_fault(hopper, QMXSIM_HOPPER_JAM, 0);
                }));
}

}  // namespace

void AddPanelRoutes(httplib::Server& server, EventLog& log, const CabinetLayout& layout) {
    AddPage(server, layout);
    AddStream(server, log);
    AddReads(server);
    AddSwitches(server);
    AddHoppers(server);
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return;
        SendJson(response, {{"error", response.status == 404 ? "no such route" : "bad request"}}, response.status);
    });
}

}  // namespace vorn_board::serve
