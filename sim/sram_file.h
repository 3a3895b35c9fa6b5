// The file that holds the SRAM cells, mapped into this process.
#ifndef QMXSIM_SRAM_FILE_H
#define QMXSIM_SRAM_FILE_H

#include <cstdint>

namespace qmxsim {

// Opens or creates the file (owner-only, with its missing folders), grows it
// to `size` bytes and maps it shared; null if any step fails. A file that is
// not this user's own is refused, with a line on standard error.
uint8_t* MapSramFile(const char* path, uint64_t size);
void UnmapSramFile(uint8_t* cells, uint64_t size);

}  // namespace qmxsim

#endif
