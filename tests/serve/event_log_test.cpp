// The panel's event log: what a stream gets after the event it saw last, and
// when it has fallen too far behind.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "event_log.h"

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

TEST(EventLogTest, AWaitingStreamWakesForAnEventAndForTheClose) {
    EventLog log;
    std::thread publisher([&] {
        std::this_thread::sleep_for(20ms);
        log.Publish("meters", "{\"meters\": []}");
    });
    bool lost = false;
    auto events = log.After(0, 60s, lost);
    publisher.join();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(EventStreamText(events[0]), "id: 1\nevent: meters\ndata: {\"meters\": []}\n\n");

    std::thread closer([&] { log.Close(); });
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(log.After(1, 60s, lost).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 50s) << "the close woke the stream";
    closer.join();
    EXPECT_TRUE(log.Closed());
}

}  // namespace
}  // namespace vorn_board::serve
