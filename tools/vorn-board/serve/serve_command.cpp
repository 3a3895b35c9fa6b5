#include "serve_command.h"

#include <httplib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "board_report.h"
#include "board_watch.h"
#include "cabinet_layout.h"
#include "event_log.h"
#include "interruption.h"
#include "panel_api.h"
#include "results.h"
#include "serve_system.h"

namespace vorn_board {

namespace {

using namespace std::chrono_literals;
using vorn_tools::Json;

constexpr int kServerThreads = 32;  // each open page holds one for its stream

struct Address {
    std::string host;
    int port;
};

// HOST:PORT, [V6]:PORT or PORT alone (on the loopback address).
Address ParseListen(const std::string& text) {
    size_t colon = text.rfind(':');
    std::string host = colon == std::string::npos ? "127.0.0.1" : text.substr(0, colon);
    std::string port = colon == std::string::npos ? text : text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    int number = -1;
    if (host.empty() || !CLI::detail::lexical_cast(port, number) || number < 0 || number > 65535) {
        throw vorn_tools::UsageError("--listen wants HOST:PORT (port 0..65535), not " + text);
    }
    return {host, number};
}

struct ServeArgs {
    std::string listen = "127.0.0.1:8750";
    std::string board;
    std::optional<std::string> layout;
};

int Serve(const vorn_tools::Tool& tool, const ServeArgs& args) {
    Address address = ParseListen(args.listen);
    serve::CabinetLayout layout = serve::LoadCabinetLayout(args.layout);
    if (!args.board.empty()) serve::ChooseBoard(args.board);
    vorn_tools::InterruptionGuard guard;
    serve::SurviveClosedConnections();
    Checked(qmxsim_power_on());  // creates the board if there is none yet

    serve::EventLog log;
    serve::BoardWatch watch(log);
    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    serve::AddPanelRoutes(server, log, layout);
    int port = address.port == 0 ? server.bind_to_any_port(address.host)
                                 : (server.bind_to_port(address.host, address.port) ? address.port : -1);
    if (port < 0) throw vorn_tools::Failure("cannot listen on " + args.listen);

    char board[128] = "";
    qmxsim_board_name(board, sizeof board);
    std::string host = address.host.find(':') == std::string::npos ? address.host : "[" + address.host + "]";
    std::string url = "http://" + host + ":" + std::to_string(port) + "/";
    vorn_tools::StreamRecord(tool.Json(), {{"board", board}, {"url", url}, {"host", address.host}, {"port", port}},
                             "serving board \"" + std::string(board) + "\" at " + url);

    std::thread listener([&server] { server.listen_after_bind(); });
    while (!vorn_tools::InterruptionGuard::Interrupted()) std::this_thread::sleep_for(50ms);
    log.Close();  // ends every stream
    server.stop();
    listener.join();
    return vorn_tools::kSucceeded;
}

}  // namespace

void AddServeCommand(vorn_tools::Tool& tool) {
    auto args = std::make_shared<ServeArgs>();
    CLI::App* command = tool.Command(
        tool.App(), "serve",
        "Serve the board's front panel (a page and a JSON API, README in tools/vorn-board/serve) until interrupted; "
        "listens on the loopback address unless told otherwise",
        R"(first line: {"board": string, "url": string, "host": string, "port": int})");
    command->add_option("--listen", args->listen, "HOST:PORT to listen on; port 0 takes a free one")->capture_default_str();
    command->add_option("--board", args->board, "the board's name (default: QMXSIM_BOARD, else the machine's board)");
    command->add_option("--layout", args->layout, "a cabinet layout (JSON): names, keys, colours, a picture")
        ->check(CLI::ExistingFile);
    tool.OnRun(command, [&tool, args] { return Serve(tool, *args); });
}

}  // namespace vorn_board
