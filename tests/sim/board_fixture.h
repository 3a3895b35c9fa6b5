// A fresh simulated board per test: its own board name and SRAM folder, set in
// the environment before the first driver call, and nothing left behind.
#ifndef QMXSIM_TESTS_BOARD_FIXTURE_H
#define QMXSIM_TESTS_BOARD_FIXTURE_H

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "driver/driver_records.h"
#include "sim/qmxsim.h"

extern "C" int32_t QMX_CTLCODE(uint32_t code, uint32_t access, void* request);

namespace qmxsim_test {

constexpr uint64_t kMs = 1000 * 1000;

struct Received {
    uint32_t port;
    uint32_t bit;
    int32_t level;
    bool operator==(const Received&) const = default;
};
inline Received Made(uint32_t port, uint32_t bit) { return {port, bit, EVENT_LEVEL_LOW}; }
inline Received Opened(uint32_t port, uint32_t bit) { return {port, bit, 1}; }

// Events seen by the callback registered through Register().
class EventLog {
public:
    static void Record(int32_t event, uint32_t port, uint32_t bit, int32_t level);
    static std::vector<Received> Take();
    static void Clear();
};

class BoardTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    static int32_t Send(uint32_t code, uint32_t access, void* request) { return QMX_CTLCODE(code, access, request); }
    static int32_t Device(uint32_t op, DriverEventCallback callback = nullptr);
    static void Register(DriverEventCallback callback = &EventLog::Record);
    static void EnableInputs(uint32_t port_mask = 0x3FFF, uint8_t bit_mask = 0xFF);
    static void SetDebounce(uint32_t port, uint8_t ms);
    static int32_t ReadPort(uint32_t port, uint8_t* data);
    static int32_t WritePort(uint32_t port, uint8_t data);
    static int32_t Sram(uint32_t access, uint8_t bank_mask, uint32_t address, void* buffer, uint32_t length);
    static void Advance(uint64_t ns);
    // Delivers every queued event, then returns what the callback saw.
    static std::vector<Received> DeliveredEvents();

    std::string board_name_;
    std::string state_dir_;
};

}  // namespace qmxsim_test

#endif
