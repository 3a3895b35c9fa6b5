// vorn-board serve as a process of the test's own on a free loopback port,
// with an HTTP client and a reader of its event stream.
#ifndef VORN_TESTS_SERVE_PANEL_SERVER_H
#define VORN_TESTS_SERVE_PANEL_SERVER_H

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"

namespace vorn::test {

using Json = nlohmann::json;

class PanelServer {
public:
    // Starts the server with `env` (the test's board) and waits for its first line.
    PanelServer(const std::vector<std::string>& env, const std::vector<std::string>& extraArgs = {});
    ~PanelServer();

    bool Started() const { return port_ > 0; }
    // Asks the server to leave (SIGTERM) and gives its exit status.
    int Stop();
    int Port() const { return port_; }
    const Json& FirstLine() const { return firstLine_; }
    httplib::Client& Client() { return *client_; }
    ChildProcess& Process() { return *process_; }

    // GET or POST; the answer's status and its body as JSON (null if none).
    std::pair<int, Json> Get(const std::string& path);
    std::pair<int, Json> Post(const std::string& path);

private:
    std::unique_ptr<ChildProcess> process_;
    std::unique_ptr<httplib::Client> client_;
    Json firstLine_;
    int port_ = 0;
};

// One event of the stream.
struct StreamEvent {
    std::string name;
    Json data;
};

// Reads /api/events on a thread of its own until destroyed.
class EventStreamReader {
public:
    explicit EventStreamReader(int port);
    ~EventStreamReader();

    std::vector<StreamEvent> Events();  // all received so far
    bool Connected() const { return connected_; }

private:
    void Take(const char* data, size_t length);

    httplib::Client client_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> connected_{false};
    std::mutex mutex_;
    std::string pending_;
    std::vector<StreamEvent> events_;
    std::thread thread_;
};

}  // namespace vorn::test

#endif
