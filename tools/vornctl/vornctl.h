// vornctl: the board test menu on the command line. Shared pieces of the commands.
#ifndef VORN_VORNCTL_H
#define VORN_VORNCTL_H

#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace vornctl {

struct Options {
    bool json = false;
    bool init = false;  // DeviceInit before the command, DeviceDeinit after
};

// A flat record printed as "key: value" lines or as one JSON object.
class Report {
public:
    Report& Add(const std::string& key, const std::string& value);
    Report& Add(const std::string& key, int64_t value);
    void Print(bool json) const;
    std::string Json() const;
    const std::vector<std::pair<std::string, std::string>>& Fields() const { return fields_; }

private:
    std::vector<std::pair<std::string, std::string>> fields_;
    std::vector<bool> quoted_;
};

// Each command group adds its subcommands; their callbacks run the command and
// store the exit code in `exitCode`.
void AddDeviceCommands(CLI::App& app, const Options& options, int& exitCode);
void AddSwitchCommands(CLI::App& app, const Options& options, int& exitCode);
void AddOutputCommands(CLI::App& app, const Options& options, int& exitCode);
void AddMeterCommands(CLI::App& app, const Options& options, int& exitCode);
void AddPayoutCommands(CLI::App& app, const Options& options, int& exitCode);
void AddSramCommands(CLI::App& app, const Options& options, int& exitCode);

// With --sim anywhere on the command line, runs this program again with the
// simulator's folder first on LD_LIBRARY_PATH, so the library binds it. Does
// not return on success.
void ReexecOnSimulatorIfAsked(int argc, char** argv);

// Where results go. With --json the library's own progress lines are moved to
// standard error, so that standard output holds the JSON alone.
FILE* ResultStream();
void SeparateResultsFromLibraryLines(int argc, char** argv);

std::string Hex(uint64_t value, int digits);
void Fail(const std::string& message);  // to stderr, prefixed "vornctl: "
void SleepMs(int ms);

}  // namespace vornctl

namespace vornctl {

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

// Prints rows of equal keys as an aligned table or as a JSON array.
void PrintRows(const std::vector<Report>& rows, bool json);

}  // namespace vornctl

#endif
