// A tool's process on Windows: CreateProcess in a process group of its own
// (so that Ctrl-Break can be sent to it alone), standard output and standard
// error on anonymous pipes read as they fill.
#include <windows.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <map>
#include <thread>

#include "tests/support/command_line_win32.h"
#include "tool_process.h"

namespace vorn::test {

namespace {

constexpr int kKilled = 128 + 9;

// This process's environment with `overrides` in place, sorted as Windows wants it.
std::string EnvironmentBlock(const std::vector<std::string>& overrides) {
    std::map<std::string, std::string> entries;  // by upper-case name
    auto add = [&](const std::string& entry) {
        std::string name = entry.substr(0, entry.find('=', 1));
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
        entries[name] = entry;
    };
    char* strings = GetEnvironmentStringsA();
    for (const char* e = strings; *e; e += std::strlen(e) + 1) add(e);
    FreeEnvironmentStringsA(strings);
    for (const std::string& entry : overrides) add(entry);
    std::string block;
    for (auto& [name, entry] : entries) block.append(entry).push_back('\0');
    block.push_back('\0');
    return block;
}

// Takes in what `pipe` holds; closes it (and nulls it) once its writer is gone.
bool Drain(HANDLE& pipe, std::string& into) {
    if (!pipe) return false;
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
        CloseHandle(pipe);
        pipe = nullptr;
        return false;
    }
    if (available == 0) return false;
    char chunk[4096];
    DWORD n = 0;
    if (!ReadFile(pipe, chunk, std::min<DWORD>(available, sizeof chunk), &n, nullptr)) return false;
    // The C runtime's text mode ends lines with "\r\n"; the tests read "\n".
    for (DWORD i = 0; i < n; ++i) {
        if (chunk[i] != '\r') into.push_back(chunk[i]);
    }
    return n > 0;
}

}  // namespace

struct ToolProcess::System {
    HANDLE process = nullptr;
    DWORD id = 0;
    HANDLE out = nullptr, err = nullptr;
};

ToolProcess::ToolProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& folder)
    : system_(std::make_unique<System>()) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outWrite = nullptr, errWrite = nullptr;
    if (!CreatePipe(&system_->out, &outWrite, &inherit, 0)) return;
    if (!CreatePipe(&system_->err, &errWrite, &inherit, 0)) return;
    SetHandleInformation(system_->out, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(system_->err, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::string command = CommandLine(argv);
    std::string environment = EnvironmentBlock(env);
    PROCESS_INFORMATION info{};
    if (CreateProcessA(argv[0].c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                       environment.data(), folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
        CloseHandle(info.hThread);
        system_->process = info.hProcess;
        system_->id = info.dwProcessId;
    }
    CloseHandle(outWrite);
    CloseHandle(errWrite);
}

ToolProcess::~ToolProcess() {
    if (system_->process && status_ < 0) Wait(0ms);
    for (HANDLE handle : {system_->process, system_->out, system_->err}) {
        if (handle) CloseHandle(handle);
    }
}

bool ToolProcess::Pump(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        bool got = Drain(system_->out, out_);
        got = Drain(system_->err, err_) || got;
        if (!system_->out && !system_->err) return false;
        if (got || std::chrono::steady_clock::now() >= deadline) return true;
        std::this_thread::sleep_for(2ms);
    }
}

void ToolProcess::Signal(int signal) {
    if (!system_->process || status_ >= 0) return;
    // Ctrl-C cannot be sent to a group of its own; Ctrl-Break stands for both.
    // It reaches the tool when both share a console, which wine without a
    // window does not give (the tests that interrupt a tool are POSIX only).
    (void)signal;
    GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, system_->id);
}

int ToolProcess::Stop() { return Wait(std::chrono::milliseconds(0)); }

int ToolProcess::Wait(std::chrono::milliseconds timeout) {
    if (status_ >= 0 || !system_->process) return status_;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (WaitForSingleObject(system_->process, 0) == WAIT_TIMEOUT) {
        if (std::chrono::steady_clock::now() >= deadline) {
            TerminateProcess(system_->process, kKilled);
            WaitForSingleObject(system_->process, INFINITE);
            break;
        }
        Pump(2ms);
    }
    // What the process wrote before it ended is in the pipes.
    for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end && Pump(10ms);) {
    }
    DWORD code = 0;
    GetExitCodeProcess(system_->process, &code);
    status_ = static_cast<int>(code);
    return status_;
}

}  // namespace vorn::test
