// What a tool's process does the same way on every system.
#include "tool_process.h"

namespace vorn::test {

// `stream` refers to out_ or err_, which Pump appends to, so each turn searches all output since
// the start. Text split across two reads is found, and text already there succeeds even with no
// time left.
bool ToolProcess::WaitFor(const std::string& text, const std::string& stream, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (stream.find(text) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !Pump(std::min(left, std::chrono::milliseconds(100)))) return false;
    }
    return true;
}

bool ToolProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    return WaitFor(text, out_, timeout);
}

bool ToolProcess::WaitForError(const std::string& text, std::chrono::milliseconds timeout) {
    return WaitFor(text, err_, timeout);
}

ToolResult RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& folder,
                   std::chrono::milliseconds timeout) {
    ToolProcess tool(argv, env, folder);
    // Must come before the output is copied, since Wait is what reads the pipes to their end.
    int status = tool.Wait(timeout);
    return {status, tool.Out(), tool.Err()};
}

}  // namespace vorn::test
