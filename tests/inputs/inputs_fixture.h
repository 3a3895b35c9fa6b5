// The library attached with the recording driver, plus what the input tests
// share: device start-up, the registered callback, requests and trace as text.
#ifndef VORN_TESTS_INPUTS_INPUTS_FIXTURE_H
#define VORN_TESTS_INPUTS_INPUTS_FIXTURE_H

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frame/state_lock.h"
#include "libvorn.h"
#include "tests/inputs/request_text.h"
#include "tests/support/library_fixture.h"

namespace vorn::test {

// Where switch n (1..32) sits in the driver's numbering.
struct PortBit {
    uint32_t port;
    uint32_t bit;
};
inline PortBit SwitchPortBit(int n) { return {vorn::driver::PortOfBit(n - 1), vorn::driver::BitInPort(n - 1)}; }

constexpr int32_t kLevelMade = EVENT_LEVEL_LOW;
constexpr int32_t kLevelOpen = 1;

struct SwitchChange {
    int switchNumber;
    bool made;
};

// The driver reporting `changes` through `callback`, one after the other.
inline void Deliver(DriverEventCallback callback, const std::vector<SwitchChange>& changes) {
    for (const SwitchChange& c : changes) {
        PortBit at = SwitchPortBit(c.switchNumber);
        callback(EVENT_INPUT_CHANGE, at.port, at.bit, c.made ? kLevelMade : kLevelOpen);
    }
}

// Delivers from a thread of its own, as the driver does, and waits at most
// `timeout` for it: false means the delivery blocked (the thread is left to
// finish when it can, so a deadlock fails the test instead of hanging it).
inline bool DeliverOnOwnThread(DriverEventCallback callback, std::vector<SwitchChange> changes,
                               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto finished = std::make_shared<std::promise<void>>();
    auto done = finished->get_future();
    std::thread([callback, changes = std::move(changes), finished] {
        Deliver(callback, changes);
        finished->set_value();
    }).detach();
    return done.wait_for(timeout) == std::future_status::ready;
}

class InputsTest : public LibraryTest {
protected:
    // DeviceInit with its console lines kept out of the test log; remembers
    // the callback it registered.
    int32_t Init() {
        ConsoleCapture console;
        int32_t result = DeviceInit();
        for (auto& r : Driver().RequestsOf(CTL_DEVICE)) {
            if (r.Device().op == DEVICE_OP_REGISTER) callback_ = r.Device().callback;
        }
        return result;
    }
    DriverEventCallback Callback() const { return callback_; }

    // The driver reporting switch n made or open, settled.
    void SwitchEvent(int n, bool made) const {
        Deliver(callback_, {{n, made}});
        Settle();
    }

    // An event delivered while one of the library's own threads (the lamp
    // thread) is inside the state lock waits for it; once the lock has been
    // had, the event is in the image.
    static void Settle() { frame::StateLockGuard hold; }

    // The requests since the last call, as text.
    std::vector<std::string> TakeRequestTexts() {
        std::vector<std::string> texts;
        for (auto& r : Driver().Requests()) texts.push_back(RequestText(r.code, r.access, r.record.data()));
        Driver().ClearRequests();
        return texts;
    }

    // The trace file's messages, without their time prefixes.
    std::vector<std::string> TraceMessages() const {
        std::vector<std::string> messages;
        std::string text = TraceText();
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            end = end == std::string::npos ? text.size() : end + 1;
            std::string line = text.substr(at, end - at);
            std::size_t colon = line.find(" : ");
            messages.push_back(colon == std::string::npos ? line : line.substr(colon + 3));
            at = end;
        }
        return messages;
    }

    uint32_t InputWord() { return State().inputWord.load(); }

private:
    DriverEventCallback callback_ = nullptr;
};

}  // namespace vorn::test

#endif
