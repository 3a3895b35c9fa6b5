// Driver requests as one line of text each, every field shown, so a test can
// compare a whole request sequence at a glance (also one printed by a probe).
#ifndef VORN_TESTS_INPUTS_REQUEST_TEXT_H
#define VORN_TESTS_INPUTS_REQUEST_TEXT_H

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/driver_records.h"
#include "inputs/driver_events.h"

namespace vorn::test {

template <typename Record>
Record RecordFrom(const void* bytes) {
    Record r{};
    std::memcpy(&r, bytes, sizeof r);
    return r;
}

inline std::string DeviceText(const DeviceControlRequest& r) {
    char text[96];
    const char* callback = !r.callback ? "none" : r.callback == inputs::OnDriverEvent ? "OnDriverEvent" : "other";
    std::snprintf(text, sizeof text, "device op=%u r4=%u callback=%s", r.op, r.reserved4, callback);
    return text;
}

inline std::string InputConfigText(const InputConfigRequest& r) {
    char text[128];
    std::snprintf(text, sizeof text, "config cmd=0x%X ports=0x%X enable=%u debounce=%u bits=0x%X r8=%u r15=%u",
                  r.command, r.portMask, r.enable, r.debounce, r.bitMask, r.reserved8, r.reserved15);
    return text;
}

inline std::string PortText(uint32_t access, const PortRequest& r) {
    char text[128];
    std::snprintf(text, sizeof text, "port %s cmd=0x%X select=0x%X data=0x%X r=%u,%u,%u,%u",
                  access == ACCESS_GET ? "get" : "set", r.command, r.select, r.data, r.reserved8, r.reserved12,
                  r.reserved13, r.reserved15);
    return text;
}

inline std::string RequestText(uint32_t code, uint32_t access, const void* record) {
    bool set = access == ACCESS_SET;
    switch (code) {
        case CTL_DEVICE: return (set ? "" : "GET? ") + DeviceText(RecordFrom<DeviceControlRequest>(record));
        case CTL_INPUT_CONFIG: return (set ? "" : "GET? ") + InputConfigText(RecordFrom<InputConfigRequest>(record));
        case CTL_PORT: return PortText(access, RecordFrom<PortRequest>(record));
        default: return "code " + std::to_string(code);
    }
}

// What device start-up sends after the device requests: enable, fourteen
// debounce requests in the enable request's record, four port reads.
inline std::vector<std::string> StartInputsRequestTexts() {
    std::vector<std::string> texts;
    InputConfigRequest config{INPUT_CMD_ENABLE, 0x3FFF, 0, 1, 0, 0xFF, 0};
    texts.push_back(InputConfigText(config));
    for (int p = 0; p < 14; ++p) {
        config.command = INPUT_CMD_DEBOUNCE;
        config.portMask = 1u << p;
        config.debounce = 5;
        texts.push_back(InputConfigText(config));
    }
    for (int p = 0; p < 4; ++p) texts.push_back(PortText(ACCESS_GET, PortRequest{PORT_CMD, 1u << p, 0, 0, 0, 0, 0}));
    return texts;
}

}  // namespace vorn::test

#endif
