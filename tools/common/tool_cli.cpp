/*
 * Wraps a CLI11 program whose subcommands are bound to handlers. Setup builds the command tree
 * with Command and attaches handlers with OnRun; Run then parses the line, calls the handler of
 * the deepest command named, and turns parse errors, UsageError and Failure into exit codes.
 * Handlers run after parsing has finished, so they can rely on Json() and their own option values.
 */
#include "tool_cli.h"

#include "results.h"

namespace vorn_tools {

Tool::Tool(const std::string& name, const std::string& description) : name_(name), app_(description, name) {
    SetProgramName(name);
    // Set before any subcommand exists: subcommands inherit it, so an option
    // of the program is taken wherever it stands on the line.
    app_.fallthrough();
    app_.set_version_flag("--version", name + " " + VORN_VERSION, "print the version and exit");
    app_.add_flag("--json", json_, "print results as JSON (streams as JSON Lines); see each command's --help");
    app_.footer("Exit status: 0 success, 1 the operation failed, 2 usage error.");
}

CLI::App* Tool::Command(CLI::App& parent, const std::string& name, const std::string& description,
                        const std::string& jsonSchema) {
    CLI::App* command = parent.add_subcommand(name, description);
    // Set even without a schema: a new subcommand inherits its parent's footer, which this
    // replaces.
    command->footer(jsonSchema.empty() ? "" : "JSON (--json): " + jsonSchema);
    return command;
}

// A second call for the same command replaces its handler.
void Tool::OnRun(CLI::App* command, std::function<int()> handler) { handlers_[command] = std::move(handler); }

int Tool::Run(int argc, char** argv) {
    try {
        app_.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help and version print to standard output and succeed; every other
        // parse error is a usage error.
        return app_.exit(error) == 0 ? kSucceeded : kUsageError;
    }
    // Other exception types pass through to the caller.
    try {
        return RunChosen();
    } catch (const UsageError& error) {
        Complain(error.what());
        std::fprintf(stderr, "Run with --help for more information.\n");
        return kUsageError;
    } catch (const Failure& error) {
        Complain(error.what());
        return kFailed;
    }
}

int Tool::RunChosen() {
    // Walks down to the last command named, then back up to the nearest handler; the program's own
    // handler is tried last.
    const CLI::App* chosen = &app_;
    while (!chosen->get_subcommands().empty()) chosen = chosen->get_subcommands().front();
    for (const CLI::App* command = chosen; command; command = command->get_parent()) {
        auto handler = handlers_.find(command);
        if (handler != handlers_.end()) return handler->second();
    }
    throw UsageError("name a command");
}

CLI::Validator OutputNumber() {
    // An empty result accepts the text: "32" and "255" pass, while "0", "33" and "abc" give the
    // message.
    return CLI::Validator(
        [](std::string& text) -> std::string {
            int value = 0;
            if (CLI::detail::lexical_cast(text, value) && ((value >= 1 && value <= 32) || value == 255)) return {};
            return "output must be 1..32, or 255 for all, not " + text;
        },
        "OUTPUT 1..32 or 255", "OutputNumber");
}

}  // namespace vorn_tools
