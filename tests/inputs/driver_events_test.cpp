// Driver events against every holder of the locks: they never wait for a
// thread that waits for the driver, none is lost, each input's stay in order.
#include <atomic>
#include <chrono>
#include <future>
#include <random>
#include <thread>

#include "frame/state_lock.h"
#include "tests/inputs/inputs_fixture.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;

// Switch 25 ends made after four more changes, switch 1 made and open again,
// switch 9 made.
const std::vector<SwitchChange> kBurst = {{25, true}, {1, true},   {25, false}, {25, true},
                                          {9, true},  {25, false}, {1, false},  {25, true}};

// The worst driver there is: inside the request that `trigger` picks, it
// delivers `events` from a thread of its own and answers only once that
// thread is done, however long it takes (here at most 10 s, so a deadlock
// shows as a failure, not a hang). Shared with its hook, which the library's
// own threads may still call after the test's body.
struct DeliveringDriver : std::enable_shared_from_this<DeliveringDriver> {
    DeliveringDriver(std::function<bool(uint32_t, uint32_t, void*)> t, std::vector<SwitchChange> e, DriverEventCallback c)
        : trigger(std::move(t)), events(std::move(e)), callback(c) {}

    std::function<bool(uint32_t code, uint32_t access, void* record)> trigger;
    std::vector<SwitchChange> events;
    std::atomic<DriverEventCallback> callback{nullptr};
    std::atomic<bool> delivered{false};
    std::atomic<bool> deliveredInTime{false};
    std::atomic<uint32_t> wordAfterDelivery{0};

    RecordingDriver::Hook Hook() {
        return [self = shared_from_this(), this](uint32_t code, uint32_t access, void* record) -> std::optional<int32_t> {
            if (code == CTL_DEVICE && static_cast<DeviceControlRequest*>(record)->op == DEVICE_OP_REGISTER) {
                callback = static_cast<DeviceControlRequest*>(record)->callback;
            }
            if (callback && trigger(code, access, record) && !delivered.exchange(true)) {
                deliveredInTime = DeliverOnOwnThread(callback, events);
                wordAfterDelivery = frame::State().inputWord.load();
            }
            return std::nullopt;
        };
    }
};

bool IsPortRead(uint32_t code, uint32_t access, void*) { return code == CTL_PORT && access == ACCESS_GET; }
bool IsPortWrite(uint32_t code, uint32_t access, void*) { return code == CTL_PORT && access == ACCESS_SET; }

class DriverEventPathTest : public InputsTest {
protected:
    // Switch 25 as the burst leaves it, relative to the counts before.
    void ExpectBurstApplied(uint32_t risesBefore, uint32_t fallsBefore, bool startedOpen) {
        EXPECT_EQ(ReadSwitch(25), 1);
        EXPECT_EQ(ReadSwitch(1), 0);
        EXPECT_EQ(ReadSwitch(9), 1);
        EXPECT_EQ(SwitchCloses(24), risesBefore + 2);
        EXPECT_EQ(SwitchOpens(24), fallsBefore + 2 + (startedOpen ? 1 : 0));
        EXPECT_EQ(SwitchOpens(0), 2u);
        EXPECT_EQ(SwitchCloses(0), 2u);
        EXPECT_EQ(ReadSwitch(1 | 0x4000), 1) << "the short closure is latched";
    }
};

TEST_F(DriverEventPathTest, EventsDuringStartUpWaitForItsLocksWithoutBlockingTheDriver) {
    auto driver = std::make_shared<DeliveringDriver>(IsPortRead, kBurst, nullptr);
    Driver().SetHook(driver->Hook());
    Driver().SetInputPort(0, 0xFE);  // the board agrees with the burst's end
    Driver().SetInputPort(1, 0xFE);
    EXPECT_EQ(Init(), 0);
    ASSERT_TRUE(driver->deliveredInTime) << "the driver's thread waited for the start-up's locks";
    EXPECT_EQ(driver->wordAfterDelivery.load(), 0xFFFFFFFFu) << "not applied behind the holder's back";
    // Start-up counted switch 25 made and switch 9 made at its first update.
    ExpectBurstApplied(0, 1, false);
}

TEST_F(DriverEventPathTest, EventsWhileAHostThreadWritesOutputsAreAppliedWhenItLetsGo) {
    Init();
    auto driver = std::make_shared<DeliveringDriver>(IsPortWrite, kBurst, Callback());
    Driver().SetHook(driver->Hook());
    auto writer = std::async(std::launch::async, [] { dio_writebyte(0, 0x01); });
    ASSERT_EQ(writer.wait_for(20s), std::future_status::ready);
    ASSERT_TRUE(driver->deliveredInTime);
    EXPECT_EQ(driver->wordAfterDelivery.load(), 0xFFFFFFFFu);
    ExpectBurstApplied(1, 1, true);
}

TEST_F(DriverEventPathTest, EventFromInsideARequestOnTheCallingThreadIsAppliedAtOnce) {
    Init();
    struct Seen {
        std::atomic<bool> delivered{false};
        std::atomic<uint32_t> wordInside{0};
    };
    auto seen = std::make_shared<Seen>();
    Driver().SetHook([seen, callback = Callback()](uint32_t code, uint32_t access, void* record) -> std::optional<int32_t> {
        if (IsPortWrite(code, access, record) && !seen->delivered.exchange(true)) {
            Deliver(callback, kBurst);
            seen->wordInside = frame::State().inputWord.load();
        }
        return std::nullopt;
    });
    dio_writebyte(0, 0x01);
    EXPECT_EQ(seen->wordInside.load(), 0xFEFFFEFFu) << "switches 25 and 9 made inside the request";
    ExpectBurstApplied(1, 1, true);
}

TEST_F(DriverEventPathTest, EventLeftQueuedWhenTheLockWentFreeIsAppliedBeforeTheNextHolderLooks) {
    Init();
    // Its producer found the lock taken; the holder let go before looking again.
    inputs::SharedInputEvents().Push(4, 0);
    EXPECT_EQ(ReadSwitch(5), 1);
    EXPECT_EQ(SwitchOpens(4), 2u);
}

// Each port's events come from a thread of its own, so every input's order is
// known; the model counts what the image must show afterwards.
struct InputModel {
    unsigned level = 1;
    uint32_t rises = 1;  // start-up counted every open input once
    uint32_t falls = 1;
    bool madeSeen = false;

    void Apply(unsigned newLevel) {
        if (newLevel != level) (newLevel ? rises : falls) += 1;
        level = newLevel;
        madeSeen |= newLevel == 0;
    }
};

class EventStormTest : public InputsTest, public ::testing::WithParamInterface<bool> {
protected:
    static constexpr int kEventsPerPort = 20000;

    // Delivers a storm on every port at once; returns the expected image.
    std::vector<InputModel> Storm() {
        std::vector<InputModel> model(32);
        std::vector<std::thread> producers;
        for (uint32_t port = 0; port < 4; ++port) {
            producers.emplace_back([this, port, &model] {
                std::minstd_rand random(port + 1);
                for (int k = 0; k < kEventsPerPort; ++k) {
                    uint32_t bit = random() % 8;
                    unsigned level = random() % 2;
                    Callback()(EVENT_INPUT_CHANGE, port, bit, level ? kLevelOpen : kLevelMade);
                    model[vorn::driver::BitOfPort(port, bit)].Apply(level);
                }
            });
        }
        for (auto& p : producers) p.join();
        return model;
    }

    void ExpectImage(const std::vector<InputModel>& model) {
        uint32_t word = InputWord(), latch = State().latchedInputWord.load();
        for (int i = 0; i < 32; ++i) {
            EXPECT_EQ(word >> i & 1, model[i].level) << "bit " << i;
            EXPECT_EQ(SwitchCloses(i), model[i].rises) << "bit " << i;
            EXPECT_EQ(SwitchOpens(i), model[i].falls) << "bit " << i;
            EXPECT_EQ(latch >> i & 1, model[i].madeSeen ? 0u : model[i].level) << "bit " << i;
        }
    }
};

TEST_P(EventStormTest, LosesNoEventAndKeepsEachInputsOrder) {
    bool lockHeldThroughout = GetParam();
    Init();
    std::atomic<bool> stormOver{false};
    std::vector<std::thread> hosts;
    if (lockHeldThroughout) {
        frame::AcquireStateLock();
    } else {
        // Host threads take and let go of the lock all through the storm.
        for (int h = 0; h < 2; ++h) {
            hosts.emplace_back([&stormOver, h] {
                while (!stormOver) {
                    ReadSwitch(h + 1);
                    dio_writebyte(h, 0x5A);
                }
            });
        }
    }
    std::vector<InputModel> model = Storm();
    if (lockHeldThroughout) {
        EXPECT_EQ(InputWord(), 0xFFFFFFFFu) << "nothing applied while another thread holds the lock";
        frame::ReleaseStateLock();
    }
    stormOver = true;
    for (auto& h : hosts) h.join();
    // Our own release applied what waited for us; the hosts' last events may
    // still wait for the lamp thread.
    if (!lockHeldThroughout) Settle();
    ExpectImage(model);
}

INSTANTIATE_TEST_SUITE_P(Holders, EventStormTest, ::testing::Values(true, false), [](const auto& info) {
    return info.param ? "lockHeldThroughout" : "hostsContend";
});

}  // namespace
}  // namespace vorn::test
