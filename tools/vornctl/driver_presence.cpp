// What stands behind the library: the driver library it loaded, if any, and
// on the simulated board whether the device has been started.
#include <chrono>
#include <thread>

#include "driver/driver_records.h"
#include "driver_library.h"
#include "libvorn.h"
#include "sim/qmxsim.h"
#include "vornctl.h"

namespace vornctl {

namespace {

constexpr const char* kDriverEntry = "QMX_CTLCODE";

// The driver library the library has loaded; null if it found none.
void* LoadedDriver() {
    static void* const driver = [] {
        void* library = vorn_tools::LoadedDriverLibrary();
        return vorn_tools::DriverFunction(library, kDriverEntry) ? library : nullptr;
    }();
    return driver;
}

template <typename Function>
Function* SimulatorFunction(const char* name) {
    return reinterpret_cast<Function*>(vorn_tools::DriverFunction(LoadedDriver(), name));
}

}  // namespace

void RequireDriver() {
    if (LoadedDriver()) return;
    throw vorn_tools::Failure(std::string("no driver library: ") + vorn_tools::kDriverLibraryFile + " is not in " +
                              vorn_tools::kDriverSearchPlaces +
                              ", so the library answers every "
                              "request itself with success and no data (and writes \"ERROR QMX Library not loaded\" to "
                              "LibVorn_Trace.txt in the current folder); use --sim for the simulated board");
}

std::optional<bool> DeviceStarted() {
    auto* get = SimulatorFunction<decltype(qmxsim_device_state_get)>("qmxsim_device_state_get");
    qmxsim_device_state state{};
    if (!get || get(&state) != QMXSIM_OK) return std::nullopt;
    return state.open != 0;
}

void RequireStartedDevice(const Options& options) {
    RequireDriver();
    if (options.init || DeviceStarted().value_or(true)) return;
    throw vorn_tools::Failure(
        "the device has not been started: no process has called DeviceInit on this board, so no switch "
        "changes arrive and no lamp thread runs; start the game, or add --init");
}

std::optional<uint32_t> BoardOutputs() {
    auto* read = SimulatorFunction<decltype(qmxsim_outputs_read)>("qmxsim_outputs_read");
    uint32_t word = 0;
    if (!read || read(&word) != QMXSIM_OK) return std::nullopt;
    return word;
}

int32_t WriteOutputPortDirectly(int port, uint8_t levels) {
    RequireDriver();
    auto entry = reinterpret_cast<DriverEntry>(vorn_tools::DriverFunction(LoadedDriver(), kDriverEntry));
    PortRequest request{};
    request.command = PORT_CMD;
    request.select = PORT_SELECT_OUTPUT(port);
    request.data = levels;
    return entry(CTL_PORT, ACCESS_SET, &request);
}

DeviceSession::DeviceSession(const Options& options) {
    if (!options.init) return;
    RequireDriver();
    int32_t result = DeviceInit();
    if (result != 0) throw vorn_tools::Failure("DeviceInit failed with " + std::to_string(result));
    started_ = true;
}

DeviceSession::~DeviceSession() {
    if (started_) DeviceDeinit();
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace vornctl
