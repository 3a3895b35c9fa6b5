// A promise of an interface that the fuzzed calls must keep: a broken one is
// named on standard error and ends the run as a crash would, so libFuzzer
// keeps the input that broke it.
#ifndef VORN_FUZZ_PROMISE_H
#define VORN_FUZZ_PROMISE_H

#include <cstdio>
#include <cstdlib>

#define PROMISE(condition) \
    do { \
        if (!(condition)) { \
            std::fprintf(stderr, "%s:%d: broken promise: %s\n", __FILE__, __LINE__, #condition); \
            std::abort(); \
        } \
    } while (0)

#endif
