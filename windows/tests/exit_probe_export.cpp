// Test-only export of the exit probe DLL: starts the outputs and the lamp
// thread the way device start-up does.
#include "frame/state_lock.h"
#include "outputs/output_modes.h"
#include "outputs/output_startup.h"

extern "C" __declspec(dllexport) void StartOutputsForExitTest() {
    vorn::frame::StateLockGuard hold;
    vorn::outputs::StartOutputs();
}
