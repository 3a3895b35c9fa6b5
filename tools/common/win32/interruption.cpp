// The console's control events. For Ctrl-C and Ctrl-Break the process goes on
// once the handler returns; for a closed window, a log-off or a shutdown the
// system ends the process when the handler returns, so the handler holds it
// until the guard has gone (the operation has wound down), within the few
// seconds the system grants.
#include <windows.h>

#include <atomic>
#include <csignal>

#include "interruption.h"

namespace vorn_tools {

namespace {

constexpr DWORD kWindDownMs = 4000;  // the system allows 5 s after a close

std::atomic<int> firstSignal{0};
HANDLE woundDown = nullptr;  // set while no guard lives
HANDLE arrived = nullptr;    // set once an interruption has come

BOOL WINAPI Note(DWORD event) {
    int none = 0;
    firstSignal.compare_exchange_strong(none, event == CTRL_C_EVENT ? SIGINT : SIGTERM);
    SetEvent(arrived);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        WaitForSingleObject(woundDown, kWindDownMs);
    }
    return TRUE;
}

}  // namespace

struct InterruptionGuard::Saved {};

InterruptionGuard::InterruptionGuard() {
    if (!woundDown) woundDown = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!arrived) arrived = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ResetEvent(woundDown);
    SetConsoleCtrlHandler(Note, TRUE);
}

InterruptionGuard::~InterruptionGuard() {
    SetEvent(woundDown);
    SetConsoleCtrlHandler(Note, FALSE);
}

bool InterruptionGuard::Interrupted() { return firstSignal.load() != 0; }

int InterruptionGuard::Signal() { return firstSignal.load(); }

void InterruptionGuard::WaitForOne() {
    if (!Interrupted()) WaitForSingleObject(arrived, INFINITE);
}

}  // namespace vorn_tools
