// The panel's events as the stream sends them: numbered, kept for a while, and
// handed to every stream that waits for the next ones.
#ifndef VORN_BOARD_SERVE_EVENT_LOG_H
#define VORN_BOARD_SERVE_EVENT_LOG_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace vorn_board::serve {

struct PanelEvent {
    uint64_t id;
    std::string name;
    std::string data;  // one line of JSON
};

class EventLog {
public:
    explicit EventLog(size_t kept = 4096) : kept_(kept) {}

    void Publish(std::string name, std::string data);
    // Id of the newest event, 0 before the first.
    uint64_t LastId() const;
    // The events after `after`, waiting up to `wait` for one to come; empty
    // once closed or when none came. `lost` tells when some after `after` are
    // no longer kept (a stream that fell that far behind starts over).
    std::vector<PanelEvent> After(uint64_t after, std::chrono::milliseconds wait, bool& lost);
    // Wakes every waiting stream for good: the server stops.
    void Close();
    bool Closed() const;

private:
    const size_t kept_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<PanelEvent> events_;
    uint64_t lastId_ = 0;
    bool closed_ = false;
};

// One event in the text/event-stream format.
std::string EventStreamText(const PanelEvent& event);

}  // namespace vorn_board::serve

#endif
