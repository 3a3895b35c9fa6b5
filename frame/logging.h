// Diagnostics: printf-style lines on standard output, and timestamped lines
// appended to the trace file in the current directory.
#ifndef VORN_FRAME_LOGGING_H
#define VORN_FRAME_LOGGING_H

#include <cstddef>

#include "platform/platform.h"

namespace vorn::frame {

// Standard output; no lock, no flush.
void LogConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
// One line appended to the trace file under the state lock, with the UTC time
// prefix. A file that cannot be opened drops the line.
void LogTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "day/month/year hour:minute.second.millisecond : "
int FormatTracePrefix(const platform::UtcTime& time, char* out, std::size_t size);

}  // namespace vorn::frame

#endif
