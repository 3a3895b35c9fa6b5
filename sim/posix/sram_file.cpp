/*
 * Maps a file shared and writable into this process, creating or growing it first.
 */
#include "sim/sram_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/board_names.h"

namespace qmxsim {

uint8_t* MapSramFile(const char* path, uint64_t size) {
    MakeParentFolders(path);
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    struct stat info {};
    // A file that is already longer keeps its length; bytes added by growing read as zero.
    bool sized = fstat(fd, &info) == 0 &&
                 (static_cast<uint64_t>(info.st_size) >= size || ftruncate(fd, static_cast<off_t>(size)) == 0);
    void* memory = sized ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    // The mapping stays valid after its descriptor is closed.
    close(fd);
    return memory == MAP_FAILED ? nullptr : static_cast<uint8_t*>(memory);
}

void UnmapSramFile(uint8_t* cells, uint64_t size) { munmap(cells, size); }

}  // namespace qmxsim
