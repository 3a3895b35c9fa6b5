/*
 * Formats printf-style messages and sends them to standard output, standard error or the trace
 * file. Both trace functions do nothing until the frame is attached, then share AppendTraceLine,
 * which builds prefix and message as one string and appends it with a single call; they differ
 * only in taking the state lock.
 */
#include "frame/logging.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "frame/frame.h"
#include "frame/state_lock.h"

namespace vorn::frame {

namespace {

std::atomic<bool> consoleSilenced{false};

// Formats into the stack buffer first and allocates only for longer text: 255 characters still fit
// beside the terminator, while 256 take the second pass with a 257-byte string. The first pass
// uses a copy because vsnprintf consumes its va_list and args is needed again.
void AppendFormatted(std::string& out, const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    char small[256];
    int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    // On a formatting error nothing is appended, so a trace line then holds its prefix alone.
    if (needed < 0) return;
    if (static_cast<std::size_t>(needed) < sizeof small) {
        out.append(small, static_cast<std::size_t>(needed));
        return;
    }
    std::string large(static_cast<std::size_t>(needed) + 1, '\0');
    std::vsnprintf(large.data(), large.size(), format, args);
    out.append(large.data(), static_cast<std::size_t>(needed));
}

}  // namespace

// Only minutes and seconds are zero-padded: hour 9, minute 4, second 7, millisecond 30 reads
// "9:04.07.30".
int FormatTracePrefix(const platform::UtcTime& t, char* out, std::size_t size) {
    return std::snprintf(out, size, "%d/%d/%d %d:%02d.%02d.%hu : ", t.day, t.month, t.year, t.hour, t.minute, t.second,
                         static_cast<unsigned short>(t.millisecond));
}

void LogConsole(const char* format, ...) {
    if (consoleSilenced.load(std::memory_order_relaxed)) return;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

void SilenceConsole() { consoleSilenced.store(true, std::memory_order_relaxed); }

namespace {

// Reads the file name from the shared block, so callers check Ready() first.
void AppendTraceLine(const char* format, va_list args) {
    char prefix[64];
    int length = FormatTracePrefix(platform::NowUtc(), prefix, sizeof prefix);
    std::string line(prefix, length > 0 ? static_cast<std::size_t>(length) : 0);
    AppendFormatted(line, format, args);
    const char* path = State().traceFileName;
    std::string backup = std::string(path) + kTraceBackupSuffix;
    platform::FileRotation rotation{kTraceFileLimit, backup.c_str()};
    platform::AppendToFile(path, line.data(), line.size(), &rotation);
}

}  // namespace

void LogTrace(const char* format, ...) {
    if (!Ready()) return;
    StateLockGuard hold;
    va_list args;
    va_start(args, format);
    AppendTraceLine(format, args);
    va_end(args);
}

void LogTraceWithoutLock(const char* format, ...) {
    if (!Ready()) return;
    va_list args;
    va_start(args, format);
    AppendTraceLine(format, args);
    va_end(args);
}

void LogStderr(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

}  // namespace vorn::frame
