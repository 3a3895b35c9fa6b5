/*
 * Runs the board tool as a child process and talks to it over HTTP. The constructor reads one line
 * of JSON from the child to learn its port, and requests go through a client bound to that port.
 * The event reader has a connection and a thread of its own: the thread cuts incoming bytes into
 * events under a mutex, and tests take copies.
 */
#include "tests/serve/panel_server.h"

namespace vorn::test {

namespace {

// Status 0 means that no answer came at all; a body that isn't JSON becomes null, without an
// exception.
std::pair<int, Json> Answer(const httplib::Result& result) {
    if (!result) return {0, Json()};
    Json body = Json::parse(result->body, nullptr, false);
    return {result->status, body.is_discarded() ? Json() : body};
}

}  // namespace

// An early return leaves port_ at 0 and client_ null, so Started() must be checked before any
// request.
PanelServer::PanelServer(const std::vector<std::string>& env, const std::vector<std::string>& extraArgs) {
    std::vector<std::string> argv = {VORN_BOARD_TOOL, "serve", "--json", "--listen", "127.0.0.1:0"};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    std::vector<std::string> environment = env;
#if defined(VORN_SERVE_TSAN_OPTIONS)
    environment.push_back("TSAN_OPTIONS=" VORN_SERVE_TSAN_OPTIONS);
#endif
    process_ = std::make_unique<ChildProcess>(argv, environment);
    auto line = process_->ReadLine();
    if (!line) return;
    firstLine_ = Json::parse(*line, nullptr, false);
    if (!firstLine_.is_object()) return;
    port_ = firstLine_.value("port", 0);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client_->set_read_timeout(30, 0);
}

PanelServer::~PanelServer() { Stop(); }

// The client is gone after this, so Get, Post and Client must not be used again.
int PanelServer::Stop() {
    client_.reset();
    process_->AskToLeave();
    return process_->Wait();
}

std::pair<int, Json> PanelServer::Get(const std::string& path) { return Answer(client_->Get(path)); }

std::pair<int, Json> PanelServer::Post(const std::string& path) {
    return Answer(client_->Post(path, "", "application/x-www-form-urlencoded"));
}

EventStreamReader::EventStreamReader(int port) : client_("127.0.0.1", port) {
    client_.set_read_timeout(60, 0);
    thread_ = std::thread([this] {
        client_.Get("/api/events", [this](const char* data, size_t length) {
            connected_ = true;
            Take(data, length);
            return !stop_.load();
        });
    });
}

// stop_ is set first so that data still arriving ends the Get; stopping the client breaks a read
// that could otherwise block for up to 60 seconds.
EventStreamReader::~EventStreamReader() {
    stop_ = true;
    client_.stop();
    thread_.join();
}

// Chunks may end in mid-event. Bytes after the last blank line stay in pending_ until a later
// chunk completes them.
void EventStreamReader::Take(const char* data, size_t length) {
    std::lock_guard lock(mutex_);
    pending_.append(data, length);
    for (size_t end; (end = pending_.find("\n\n")) != std::string::npos;) {
        std::string block = pending_.substr(0, end);
        pending_.erase(0, end + 2);
        StreamEvent event;
        std::string data_;
        size_t start = 0;
        while (start <= block.size()) {
            size_t stop = block.find('\n', start);
            std::string line = block.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
            if (line.rfind("event: ", 0) == 0) event.name = line.substr(7);
            if (line.rfind("data: ", 0) == 0) data_ += line.substr(6);
            if (stop == std::string::npos) break;
            start = stop + 1;
        }
        if (event.name.empty()) continue;  // a comment that keeps the line open
        event.data = Json::parse(data_, nullptr, false);
        events_.push_back(std::move(event));
    }
}

// Returns a copy, so callers can walk it while the thread appends.
std::vector<StreamEvent> EventStreamReader::Events() {
    std::lock_guard lock(mutex_);
    return events_;
}

}  // namespace vorn::test
