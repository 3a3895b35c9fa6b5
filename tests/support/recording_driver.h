// A driver entry for unit tests: records every request in order and answers
// like a board (input ports from `inputPorts`, outputs into `outputPorts`),
// unless a test's hook answers first.
#ifndef VORN_TESTS_RECORDING_DRIVER_H
#define VORN_TESTS_RECORDING_DRIVER_H

#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "driver/driver_records.h"

namespace vorn::test {

struct DriverRequest {
    uint32_t code = 0;
    uint32_t access = 0;
    std::vector<uint8_t> record;  // the record's bytes as the driver got them

    template <typename Record>
    Record As() const {
        Record r{};
        std::memcpy(&r, record.data(), std::min(sizeof r, record.size()));
        return r;
    }
    PortRequest Port() const { return As<PortRequest>(); }
    InputConfigRequest InputConfig() const { return As<InputConfigRequest>(); }
    DeviceControlRequest Device() const { return As<DeviceControlRequest>(); }
    SramRequest Sram() const { return As<SramRequest>(); }
};

class RecordingDriver {
public:
    using Hook = std::function<std::optional<int32_t>(uint32_t code, uint32_t access, void* record)>;

    static RecordingDriver& Instance();
    static int32_t VORN_CDECL Entry(uint32_t code, uint32_t access, void* request);

    void Reset();
    std::vector<DriverRequest> Requests() const;
    std::vector<DriverRequest> RequestsOf(uint32_t code) const;
    void ClearRequests();
    // Answers requests before the default board behaviour; nullopt falls through.
    void SetHook(Hook hook);

    uint8_t InputPort(int p) const;
    void SetInputPort(int p, uint8_t value);
    uint8_t OutputPort(int k) const;

private:
    int32_t Handle(uint32_t code, uint32_t access, void* request);

    mutable std::mutex mutex_;
    std::vector<DriverRequest> requests_;
    Hook hook_;
    uint8_t inputPorts_[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t outputPorts_[4] = {};
};

}  // namespace vorn::test

#endif
