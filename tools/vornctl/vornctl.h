// vornctl: the board test menu on the command line. Shared pieces of the commands.
#ifndef VORN_VORNCTL_H
#define VORN_VORNCTL_H

#include <cstdint>
#include <optional>
#include <string>

#include "results.h"
#include "tool_cli.h"

namespace vornctl {

using vorn_tools::Json;
using vorn_tools::Tool;

struct Options {
    bool init = false;  // DeviceInit before the command, DeviceDeinit after
    bool sim = false;   // acted on before parsing (vorn_tools::BindDriverLibrary)
};

// Each command group adds its subcommands.
void AddDeviceCommands(Tool& tool, const Options& options);
void AddSwitchCommands(Tool& tool, const Options& options);
void AddOutputCommands(Tool& tool, const Options& options);
void AddMeterCommands(Tool& tool, const Options& options);
void AddPayoutCommands(Tool& tool, const Options& options);
void AddSramCommands(Tool& tool, const Options& options);

// ---- The board behind the library (driver_presence.cpp) ----

// Throws vorn_tools::Failure when the library found no driver library, so
// that every request would be answered by its stand-in with success and no data.
void RequireDriver();
// On the simulated board: whether a process has started the device (an open
// came after the last close). Unknown (nullopt) on another driver.
std::optional<bool> DeviceStarted();
// RequireDriver, and unless --init starts it for the command, a device that
// some process has started: input events, the lamp thread and the payout's
// coin counting depend on it.
void RequireStartedDevice(const Options& options);
// The levels at the board, where the driver can tell (the simulated board).
std::optional<uint32_t> BoardOutputs();
// Writes output port `port`'s byte to the driver directly, past the library's
// check of what it sent last. Returns the driver's status.
int32_t WriteOutputPortDirectly(int port, uint8_t levels);

// With --init: DeviceInit for the command's life and DeviceDeinit after it,
// for a board that no game has started.
class DeviceSession {
public:
    explicit DeviceSession(const Options& options);
    ~DeviceSession();
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

private:
    bool started_ = false;
};

void SleepMs(int ms);

}  // namespace vornctl

#endif
