// A second process on the board for the multi-process tests.
//   receive COUNT TIMEOUT_MS [DEBOUNCE_MS]
//                             register a callback, drive output port 0 to 0x5A,
//                             debounce ports 0..3 (0 unless given), say "ready",
//                             then print COUNT events as "port bit level"
//   make-switch N             make switch N (attaching, maybe creating, the board)
//   hammer                    say "ready", then write output ports until killed
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "driver/driver_records.h"
#include "sim/qmxsim.h"

extern "C" int32_t QMX_CTLCODE(uint32_t code, uint32_t access, void* request);

namespace {

struct Event {
    uint32_t port, bit;
    int32_t level;
};
std::mutex g_mutex;
std::vector<Event> g_events;

// Takes the lock because delivery may happen on a different thread from the one polling in
// Receive. The event code is ignored, so whatever kind of event arrives counts toward COUNT.
void OnEvent(int32_t, uint32_t port, uint32_t bit, int32_t level) {
    std::lock_guard<std::mutex> hold(g_mutex);
    g_events.push_back({port, bit, level});
}

size_t EventCount() {
    std::lock_guard<std::mutex> hold(g_mutex);
    return g_events.size();
}

int Receive(size_t count, int timeout_ms, uint8_t debounce_ms) {
    DeviceControlRequest registration{};
    registration.op = DEVICE_OP_REGISTER;
    registration.callback = &OnEvent;
    InputConfigRequest enable{};
    enable.command = INPUT_CMD_ENABLE;
    enable.portMask = 0xF;
    enable.enable = 1;
    enable.bitMask = 0xFF;
    InputConfigRequest debounce{};
    debounce.command = INPUT_CMD_DEBOUNCE;
    debounce.portMask = 0xF;
    debounce.debounce = debounce_ms;
    PortRequest output{};
    output.command = PORT_CMD;
    output.select = PORT_SELECT_OUTPUT(0);
    output.data = 0x5A;
    if (QMX_CTLCODE(CTL_DEVICE, ACCESS_SET, &registration) != 0 ||
        QMX_CTLCODE(CTL_INPUT_CONFIG, ACCESS_SET, &enable) != 0 ||
        QMX_CTLCODE(CTL_INPUT_CONFIG, ACCESS_SET, &debounce) != 0 || QMX_CTLCODE(CTL_PORT, ACCESS_SET, &output) != 0) {
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (EventCount() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard<std::mutex> hold(g_mutex);
    for (const Event& event : g_events) std::printf("%u %u %d\n", event.port, event.bit, event.level);
    std::fflush(stdout);
    return g_events.size() >= count ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "receive") == 0) {
        auto debounce = static_cast<uint8_t>(argc == 5 ? std::atoi(argv[4]) : 0);
        return Receive(std::strtoul(argv[2], nullptr, 10), std::atoi(argv[3]), debounce);
    }
    if (argc == 3 && std::strcmp(argv[1], "make-switch") == 0) {
        return qmxsim_switch_set(std::atoi(argv[2]), 1) == 0 ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "hammer") == 0) {
        PortRequest request{};
        request.command = PORT_CMD;
        request.select = PORT_SELECT_OUTPUT(2);
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;) {
            ++request.data;
            QMX_CTLCODE(CTL_PORT, ACCESS_SET, &request);
        }
    }
    std::fprintf(stderr, "usage: %s receive COUNT TIMEOUT_MS [DEBOUNCE_MS] | make-switch N | hammer\n", argv[0]);
    return 64;
}
