#include "tests/support/recording_driver.h"

namespace vorn::test {

RecordingDriver& RecordingDriver::Instance() {
    static RecordingDriver driver;
    return driver;
}

int32_t VORN_CDECL RecordingDriver::Entry(uint32_t code, uint32_t access, void* request) {
    return Instance().Handle(code, access, request);
}

int32_t RecordingDriver::Handle(uint32_t code, uint32_t access, void* request) {
    Hook hook;
    {
        std::lock_guard lock(mutex_);
        DriverRequest recorded{code, access, {}};
        auto* bytes = static_cast<const uint8_t*>(request);
        if (bytes) recorded.record.assign(bytes, bytes + vorn::driver::RecordSize(code));
        requests_.push_back(std::move(recorded));
        hook = hook_;
    }
    // The hook runs without our mutex: it may deliver events that call back in.
    if (hook) {
        if (auto status = hook(code, access, request)) return *status;
    }
    if (code != CTL_PORT || !request) return 0;
    auto* port = static_cast<PortRequest*>(request);
    std::lock_guard lock(mutex_);
    for (int p = 0; p < 4; ++p) {
        if (access == ACCESS_GET && port->select == PORT_SELECT_INPUT(p)) port->data = inputPorts_[p];
        if (access == ACCESS_SET && port->select == PORT_SELECT_OUTPUT(p)) outputPorts_[p] = port->data;
    }
    return 0;
}

void RecordingDriver::Reset() {
    std::lock_guard lock(mutex_);
    requests_.clear();
    hook_ = nullptr;
    std::memset(inputPorts_, 0xFF, sizeof inputPorts_);
    std::memset(outputPorts_, 0, sizeof outputPorts_);
}

std::vector<DriverRequest> RecordingDriver::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<DriverRequest> RecordingDriver::RequestsOf(uint32_t code) const {
    std::vector<DriverRequest> matching;
    // Requests() locks and returns a copy; locking here as well would deadlock, since std::mutex
    // is not recursive.
    for (auto& r : Requests()) {
        if (r.code == code) matching.push_back(r);
    }
    return matching;
}

void RecordingDriver::ClearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void RecordingDriver::SetHook(Hook hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

uint8_t RecordingDriver::InputPort(int p) const {
    std::lock_guard lock(mutex_);
    return inputPorts_[p];
}

void RecordingDriver::SetInputPort(int p, uint8_t value) {
    std::lock_guard lock(mutex_);
    inputPorts_[p] = value;
}

uint8_t RecordingDriver::OutputPort(int k) const {
    std::lock_guard lock(mutex_);
    return outputPorts_[k];
}

}  // namespace vorn::test
