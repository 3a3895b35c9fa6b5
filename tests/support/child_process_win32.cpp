// ChildProcess on Windows: CreateProcess with standard output on an anonymous pipe.
#include <windows.h>

#include <cstring>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/command_line_win32.h"
#include "tests/support/probe.h"

namespace vorn::test {

unsigned ChildProcess::Pid() const { return process_ ? static_cast<unsigned>(GetProcessId(process_)) : 0u; }

namespace {

// The parent's environment plus the extra entries, as CreateProcess takes it.
std::string EnvironmentBlock(const std::vector<std::string>& extra) {
    // Entries are joined with a zero after each and one more at the end, which marks the end of
    // the block. The extra entries come first, ahead of inherited ones with the same name.
    std::string block;
    for (const auto& entry : extra) block.append(entry).push_back('\0');
    char* strings = GetEnvironmentStringsA();
    for (const char* e = strings; *e; e += std::strlen(e) + 1) block.append(e).push_back('\0');
    FreeEnvironmentStringsA(strings);
    block.push_back('\0');
    return block;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::string command = CommandLine(argv);
    std::string environment = EnvironmentBlock(env);
    PROCESS_INFORMATION info{};
    if (CreateProcessA(argv[0].c_str(), command.data(), nullptr, nullptr, TRUE, 0, environment.data(), nullptr,
                       &startup, &info)) {
        CloseHandle(info.hThread);
        process_ = info.hProcess;
    }
    CloseHandle(writeEnd);
    out_ = readEnd;
}

ChildProcess::~ChildProcess() {
    // Must come before the handle is closed, since Wait uses it; a child still running is ended at
    // once.
    if (process_ && !status_) Wait(std::chrono::milliseconds(0));
    if (process_) CloseHandle(process_);
    if (out_) CloseHandle(out_);
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto end = buffer_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            // Text-mode output ends its lines with a carriage return and a line feed; the test
            // sees the same line as on other platforms.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        DWORD available = 0;
        // ReadFile would block on an empty pipe and overrun the deadline, so the pipe is peeked
        // first. The peek fails once the child's end is closed and the data has been read.
        if (!PeekNamedPipe(out_, nullptr, 0, nullptr, &available, nullptr)) return std::nullopt;
        if (available == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        char chunk[256];
        DWORD n = 0;
        if (!::ReadFile(out_, chunk, sizeof chunk, &n, nullptr) || n == 0) return std::nullopt;
        buffer_.append(chunk, n);
    }
}

void ChildProcess::Kill(int signal) {
    if (process_ && !status_) TerminateProcess(process_, static_cast<UINT>(128 + signal));
}

namespace {

// The system's own suspension of a whole process, from ntdll: no documented
// call suspends every thread at once.
using ProcessCall = LONG(NTAPI*)(HANDLE);
ProcessCall NtProcessCall(const char* name) {
    return reinterpret_cast<ProcessCall>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), name)));
}

}  // namespace

void ChildProcess::Stop() {
    static const ProcessCall suspend = NtProcessCall("NtSuspendProcess");
    if (process_ && !status_ && suspend) suspend(process_);
}

void ChildProcess::Continue() {
    static const ProcessCall resume = NtProcessCall("NtResumeProcess");
    if (process_ && !status_ && resume) resume(process_);
}

void ChildProcess::AskToLeave() {
    if (!process_ || status_) return;
    // The event name is built from the child's process id, so only that probe is asked. If the
    // event cannot be opened, nothing is sent and a later Wait runs into its timeout.
    HANDLE leave = OpenEventA(EVENT_MODIFY_STATE, FALSE, LeaveEventName(GetProcessId(process_)).c_str());
    if (!leave) return;
    SetEvent(leave);
    CloseHandle(leave);
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (status_) return *status_;
    if (!process_) return -1;
    if (WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
        TerminateProcess(process_, 128 + kKillAtOnce);
        // TerminateProcess only starts the ending, so the exit code is read after the process is
        // really gone. It is then 128 + 9 = 137.
        WaitForSingleObject(process_, INFINITE);
    }
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    // Stored so that later calls return it without asking again, and Kill and AskToLeave do
    // nothing from now on.
    status_ = static_cast<int>(code);
    return *status_;
}

}  // namespace vorn::test
