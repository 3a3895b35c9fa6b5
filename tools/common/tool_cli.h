// The command-line frame of the tools: CLI11 with the conventions all three
// follow.
//   - exit 0 on success, 1 when the operation failed, 2 for a usage error;
//   - --help on the program and on every subcommand, --version from the
//     project's version;
//   - the global options (--json and the tool's own) anywhere on the line;
//   - each command names the schema of its JSON report in its help.
#ifndef VORN_TOOLS_TOOL_CLI_H
#define VORN_TOOLS_TOOL_CLI_H

#include <CLI/CLI.hpp>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>

namespace vorn_tools {

enum ExitCode { kSucceeded = 0, kFailed = 1, kUsageError = 2 };

// A command line that names something the command cannot do: exit 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The operation could not be carried out: the message goes to standard error, exit 1.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Tool {
public:
    Tool(const std::string& name, const std::string& description);
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    CLI::App& App() { return app_; }
    const std::string& Name() const { return name_; }
    // True when --json was given anywhere on the line.
    bool Json() const { return json_; }

    // A subcommand of `parent`; `jsonSchema` describes its --json report.
    CLI::App* Command(CLI::App& parent, const std::string& name, const std::string& description,
                      const std::string& jsonSchema = "");
    // What runs when `command` is the last subcommand named on the line (or
    // the nearest named one above it that has a handler). Returns the exit code.
    void OnRun(CLI::App* command, std::function<int()> handler);

    // Parses, runs the chosen command and returns the exit code.
    int Run(int argc, char** argv);

private:
    int RunChosen();

    std::string name_;
    CLI::App app_;
    bool json_ = false;
    std::map<const CLI::App*, std::function<int()>> handlers_;
};

// Validators whose messages name the allowed range.
// An output as the library numbers it: 1..32, or 255 for all.
CLI::Validator OutputNumber();

}  // namespace vorn_tools

#endif
