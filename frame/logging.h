// Diagnostics: printf-style lines on standard output, and timestamped lines
// appended to the trace file in the current directory.
#ifndef VORN_FRAME_LOGGING_H
#define VORN_FRAME_LOGGING_H

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace vorn::frame {

// Standard output; no lock, no flush.
void LogConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Ends console output for good. At a process exit where the system has ended
// the other threads first, one of them may have died holding the C runtime's
// output lock, and the next print would never return.
void SilenceConsole();
// The trace file's greatest size: a line that finds it this long or longer
// first moves it to "<name>.1" (replacing the older one) and starts it anew.
constexpr std::uint64_t kTraceFileLimit = 8u << 20;
constexpr const char* kTraceBackupSuffix = ".1";

// One line appended to the trace file under the state lock, with the UTC time
// prefix. A file that cannot be opened drops the line.
void LogTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same without the state lock, for a line about the lock itself (its
// holder stalls): one write, appended whole, beside any other writer's lines.
void LogTraceWithoutLock(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Standard error; no lock.
void LogStderr(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "day/month/year hour:minute.second.millisecond : "
int FormatTracePrefix(const platform::UtcTime& time, char* out, std::size_t size);

}  // namespace vorn::frame

#endif
