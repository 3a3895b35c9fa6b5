// Every exported function does nothing and returns this when the library could
// not attach (or has detached).
#ifndef VORN_LIBRARY_EXPORT_GUARD_H
#define VORN_LIBRARY_EXPORT_GUARD_H

#include "frame/frame.h"

#define VORN_RETURN_UNLESS_READY(...) \
    do { \
        if (!::vorn::frame::Ready()) return __VA_ARGS__; \
    } while (0)

#endif
