// The C runtime's file descriptors, for moving standard output about (the
// library prints on it) and telling a terminal from a pipe: POSIX calls on
// Linux, the C runtime's underscore names on Windows.
#ifndef VORN_TOOLS_DESCRIPTORS_H
#define VORN_TOOLS_DESCRIPTORS_H

#include <cstddef>
#include <cstdio>
#include <string>

namespace vorn_tools {

constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;

// A second descriptor for what `fd` refers to; -1 on failure.
int DuplicateDescriptor(int fd);
// Makes `target` refer to what `source` refers to (closing what it referred to).
bool RedirectDescriptor(int source, int target);
// A stream that writes to `fd`; null on failure.
FILE* WritingStream(int fd);
void CloseDescriptor(int fd);
// The null device, open for writing; -1 on failure.
int OpenNullDevice();
bool IsTerminal(int fd);
// A pipe as two descriptors; false when it cannot be made.
bool MakePipe(int& readEnd, int& writeEnd);
// Up to `size` bytes; 0 at the end, negative on error.
long ReadSome(int fd, char* buffer, std::size_t size);
// All of `text`, unless the descriptor fails.
void WriteAll(int fd, const std::string& text);

}  // namespace vorn_tools

#endif
