// How the board's library exports its functions: the driver entry and the
// qmxsim_* control interface, nothing else.
#ifndef QMXSIM_EXPORTS_H
#define QMXSIM_EXPORTS_H

#if defined(_WIN32)
#define QMXSIM_EXPORT extern "C" __declspec(dllexport)
#else
#define QMXSIM_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#endif
