/* What the host needs of the system, without a C runtime: a console line, a
 * clock, a sleep, and the end of the process. The host is built as a game
 * built with Microsoft's compiler would be, but with no CRT of its own: only
 * the compiler's freestanding headers, and kernel32.dll through an import
 * library made from kernel32.def. */
#ifndef VORN_MSVC_HOST_RUNTIME_H
#define VORN_MSVC_HOST_RUNTIME_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size, unsigned long* written,
                                              void* overlapped);
__declspec(dllimport) void __stdcall Sleep(unsigned long ms);
__declspec(dllimport) uint64_t __stdcall GetTickCount64(void);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);

/* Writes text and a number as one console line: "text number". */
void HostSay(const char* text);
void HostSayNumber(const char* text, uint32_t number);
/* Counts a failed check and says what failed. */
void HostCheck(int ok, const char* what);
int HostFailures(void);

/* Polls `done` every millisecond until it holds or 20 s have passed. */
typedef int (*HostCondition)(void);
int HostAwait(HostCondition done);

/* The two halves of the session. */
int HostSession(void);
void HostPortSession(void); /* the C++ translation unit: the decorated names */
void HostInputPortSession(void);

#ifdef __cplusplus
}
#endif

#endif
