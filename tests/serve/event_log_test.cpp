// The panel's event log: what a stream gets after the event it saw last, and
// when it has fallen too far behind.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "event_log.h"
#include "tests/support/thread_state.h"
#include "tests/support/wait_until.h"

namespace vorn_board::serve {
namespace {

using namespace std::chrono_literals;

std::vector<uint64_t> Ids(const std::vector<PanelEvent>& events) {
    std::vector<uint64_t> ids;
    for (const PanelEvent& event : events) ids.push_back(event.id);
    return ids;
}

TEST(EventLogTest, AStreamGetsWhatCameAfterItsLastEventOrLearnsThatSomeAreGone) {
    EventLog log(4);
    for (int i = 0; i < 10; ++i) log.Publish("outputs", "{}");
    struct Case {
        uint64_t after;
        std::vector<uint64_t> ids;
        bool lost;
    };
    const Case cases[] = {
        {6, {7, 8, 9, 10}, false},  // the oldest kept is the next one wanted
        {8, {9, 10}, false},
        {5, {7, 8, 9, 10}, true},  // 6 is gone
        {0, {7, 8, 9, 10}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        bool lost = false;
        EXPECT_EQ(Ids(log.After(c.after, 0ms, lost)), c.ids);
        EXPECT_EQ(lost, c.lost);
    }
    bool lost = true;
    EXPECT_TRUE(log.After(10, 0ms, lost).empty()) << "nothing new";
    EXPECT_FALSE(lost);
}

// A stream that waits, in a thread of its own, for what comes after `after`.
class WaitingStream {
public:
    WaitingStream(EventLog& log, uint64_t after)
        : runner_([this, &log, after] {
              id_.store(vorn::test::ThisThreadSystemId());  // nothing on the way to the wait can sleep
              events = log.After(after, 60s, lost);
          }) {}
    ~WaitingStream() {
        if (runner_.joinable()) runner_.join();
    }
    // True once the stream sleeps in its wait.
    bool Waits() const {
        return vorn::test::WaitUntil([&] { return id_.load() != 0; }) && vorn::test::WaitUntilThreadWaits(id_.load());
    }
    void Join() { runner_.join(); }

    std::vector<PanelEvent> events;
    bool lost = false;

private:
    std::atomic<uint32_t> id_{0};
    std::thread runner_;
};

TEST(EventLogTest, AWaitingStreamWakesForAnEventAndForTheClose) {
    EventLog log;
    WaitingStream first(log, 0);
    EXPECT_TRUE(first.Waits()) << "the stream waits for an event";
    log.Publish("meters", "{\"meters\": []}");
    first.Join();
    ASSERT_EQ(first.events.size(), 1u);
    EXPECT_EQ(EventStreamText(first.events[0]), "id: 1\nevent: meters\ndata: {\"meters\": []}\n\n");

    WaitingStream second(log, 1);
    EXPECT_TRUE(second.Waits()) << "the stream waits for the next event";
    auto closed = std::chrono::steady_clock::now();
    log.Close();
    second.Join();
    EXPECT_TRUE(second.events.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - closed, 50s) << "the close woke the stream";
    EXPECT_TRUE(log.Closed());
}

}  // namespace
}  // namespace vorn_board::serve
