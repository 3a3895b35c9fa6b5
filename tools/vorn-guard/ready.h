// Telling the service manager that the guard has started the device, so that
// a game ordered after the guard starts only then: systemd's readiness
// notification (Type=notify) on Linux, nothing elsewhere.
#ifndef VORN_GUARD_READY_H
#define VORN_GUARD_READY_H

namespace vorn_guard {

// Sends "READY=1" to the manager that started this process, if any
// (NOTIFY_SOCKET names it); false when it named one that took nothing.
bool TellServiceManagerReady();

}  // namespace vorn_guard

#endif
