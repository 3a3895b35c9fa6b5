/* The host's entry and the little of a C runtime that it needs. */
#include "host_runtime.h"

#include <stddef.h>

/* The compiler refers to this in any program that uses floating point. */
int _fltused = 0;

/* The compiler may call these for struct copies and initialisers. */
void* memset(void* target, int value, size_t size) {
    unsigned char* p = target;
    while (size--) *p++ = (unsigned char)value;
    return target;
}

void* memcpy(void* target, const void* source, size_t size) {
    unsigned char* p = target;
    const unsigned char* q = source;
    while (size--) *p++ = *q++;
    return target;
}

static int failures;

static void Write(const char* text, unsigned long size) {
    unsigned long written = 0;
    WriteFile(GetStdHandle((unsigned long)-11), text, size, &written, NULL); /* STD_OUTPUT_HANDLE */
}

static unsigned long Length(const char* text) {
    unsigned long n = 0;
    while (text[n]) ++n;
    return n;
}

void HostSay(const char* text) {
    Write(text, Length(text));
    Write("\r\n", 2);
}

void HostSayNumber(const char* text, uint32_t number) {
    char digits[12];
    int at = (int)sizeof digits;
    digits[--at] = '\0';
    do {
        digits[--at] = (char)('0' + number % 10);
        number /= 10;
    } while (number);
    Write(text, Length(text));
    Write(" ", 1);
    HostSay(digits + at);
}

void HostCheck(int ok, const char* what) {
    if (ok) return;
    ++failures;
    Write("FAILED: ", 8);
    HostSay(what);
}

int HostFailures(void) { return failures; }

int HostAwait(HostCondition done) {
    uint64_t deadline = GetTickCount64() + 20000;
    while (!done()) {
        if (GetTickCount64() > deadline) return 0;
        Sleep(1);
    }
    return 1;
}

/* The process's entry (the linker's /entry): no C runtime to start. */
void __cdecl HostEntry(void) {
    HostSession();
    if (HostFailures() == 0) HostSay("session passed");
    ExitProcess(HostFailures() == 0 ? 0 : 1);
}
