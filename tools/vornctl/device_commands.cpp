// init, deinit, debounce.
#include <memory>

#include "libvorn.h"
#include "vornctl.h"

namespace vornctl {

namespace {

const char* InitMeaning(int32_t result) {
    switch (result) {
        case 0: return "device open, inputs enabled and read, outputs started";
        case 1: return "the open request failed";
        case 2: return "the registration of the event callback failed";
        default: return "unknown result";
    }
}

}  // namespace

void AddDeviceCommands(Tool& tool, const Options& options) {
    CLI::App* init = tool.Command(
        tool.App(), "init", "Open the board, enable and debounce the inputs, start the outputs (DeviceInit)",
        R"({"result": int (0 started, 1 open failed, 2 registration failed), "meaning": string})");
    tool.OnRun(init, [&tool] {
        RequireDriver();
        int32_t result = DeviceInit();
        vorn_tools::Report(tool.Json(), {{"result", result}, {"meaning", InitMeaning(result)}});
        return result == 0 ? 0 : 1;
    });
    CLI::App* deinit = tool.Command(tool.App(), "deinit", "Close the board (DeviceDeinit)",
                                    R"({"result": int (0 closed or not open, 1 the close failed)})");
    tool.OnRun(deinit, [&tool] {
        RequireDriver();
        int32_t result = DeviceDeinit();
        vorn_tools::Report(tool.Json(), {{"result", result}});
        return result == 0 ? 0 : 1;
    });

    struct Args {
        int value = 0, port = -1;
    };
    auto args = std::make_shared<Args>();
    CLI::App* debounce = tool.Command(tool.App(), "debounce", "Set the input debounce of every port (0..13), or of one",
                                      R"({"debounce": int, "port": int or null (every port)})");
    debounce->add_option("VALUE", args->value, "debounce in the driver's units, 0..255")
        ->required()
        ->check(CLI::Range(0, 255));
    debounce->add_option("--port", args->port, "only this input port, 0..31")->check(CLI::Range(0, 31));
    tool.OnRun(debounce, [&tool, &options, args] {
        RequireDriver();
        DeviceSession session(options);
        args->port >= 0 ? DebounceSetPort(args->port, args->value) : DebounceSet(args->value);
        vorn_tools::Report(tool.Json(),
                           {{"debounce", args->value}, {"port", args->port >= 0 ? Json(args->port) : Json()}});
        return 0;
    });
}

}  // namespace vornctl
