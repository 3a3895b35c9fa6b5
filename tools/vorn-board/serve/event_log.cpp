#include "event_log.h"

namespace vorn_board::serve {

void EventLog::Publish(std::string name, std::string data) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back({++lastId_, std::move(name), std::move(data)});
        if (events_.size() > kept_) events_.pop_front();
    }
    changed_.notify_all();
}

uint64_t EventLog::LastId() const {
    std::lock_guard lock(mutex_);
    return lastId_;
}

std::vector<PanelEvent> EventLog::After(uint64_t after, std::chrono::milliseconds wait, bool& lost) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, wait, [&] { return closed_ || lastId_ > after; });
    std::vector<PanelEvent> newer;
    lost = !events_.empty() && events_.front().id > after + 1;
    if (closed_) return newer;
    for (const PanelEvent& event : events_) {
        if (event.id > after) newer.push_back(event);
    }
    return newer;
}

void EventLog::Close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

bool EventLog::Closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

std::string EventStreamText(const PanelEvent& event) {
    return "id: " + std::to_string(event.id) + "\nevent: " + event.name + "\ndata: " + event.data + "\n\n";
}

}  // namespace vorn_board::serve
