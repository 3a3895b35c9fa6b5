// init, deinit, debounce.
#include "libvorn.h"
#include "vornctl.h"

namespace vornctl {

// Without --init neither constructor nor destructor touches the board. Commands hold the session
// as a local, so an early return closes the board as well.
DeviceSession::DeviceSession(const Options& options) {
    if (!options.init) return;
    DeviceInit();
    started_ = true;
}

DeviceSession::~DeviceSession() {
    if (started_) DeviceDeinit();
}

void AddDeviceCommands(CLI::App& app, const Options& options, int& exitCode) {
    app.add_subcommand("init", "Open the board, enable and debounce the inputs, start the outputs")
        ->callback([&] {
            // Calls the library directly, because a session would close the board again as the
            // callback returns.
            int32_t result = DeviceInit();
            Report().Add("DeviceInit", result).Print(options.json);
            exitCode = result == 0 ? 0 : 1;
        });
    app.add_subcommand("deinit", "Close the board")->callback([&] {
        int32_t result = DeviceDeinit();
        Report().Add("DeviceDeinit", result).Print(options.json);
        exitCode = result == 0 ? 0 : 1;
    });

    auto* debounce = app.add_subcommand("debounce", "Set the input debounce of every port, or of one");
    // Static because the parser fills them, and the callback reads them, after this function has
    // returned.
    static int value = 0, port = -1;
    debounce->add_option("VALUE", value, "debounce in the driver's units (0..255)")->required()->check(CLI::Range(0, 255));
    auto* portOption = debounce->add_option("--port", port, "only this input port (0..31)")->check(CLI::Range(0, 31));
    // portOption is copied, since the local pointer is gone when the callback runs; the two
    // references lead to main's variables.
    debounce->callback([&options, &exitCode, portOption] {
        DeviceSession session(options);
        // Tests whether the option was given, so port 0 can be chosen like the others.
        if (portOption->count()) {
            DebounceSetPort(port, value);
        } else {
            DebounceSet(value);
        }
        exitCode = 0;
    });
}

}  // namespace vornctl
