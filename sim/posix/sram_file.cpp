/*
 * Maps the SRAM file as shared memory, so that writes to the cells reach the file; the folder is
 * checked first, then the file is opened or made, sized and mapped.
 */
#include "sim/sram_file.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "os/posix/owned_object.h"
#include "sim/board_names.h"
#include "sim/refusal.h"

namespace qmxsim {

namespace {

constexpr const char* kNoSram = "the SRAM is unavailable";

// "/a/b.sram" gives "/a", "/b.sram" gives "/", and a bare "b.sram" gives ".".
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file made afresh, or this user's file that is there; -1 with the
// refusal reported.
int OpenOwnedSramFile(const std::string& path) {
    namespace posix = vorn::os::posix;
    std::string fault = posix::FolderFault(FolderOf(path));
    // A folder that is refused keeps the file from being opened or created at all.
    int fd = fault.empty() ? posix::OpenOrCreateOwnedFile(path, posix::Wording::kBoard, fault) : -1;
    if (fd < 0) ReportRefusal(fault, kNoSram);
    return fd;
}

}  // namespace

uint8_t* MapSramFile(const char* path, uint64_t size) {
    MakeParentFolders(path);
    int fd = OpenOwnedSramFile(path);
    if (fd < 0) return nullptr;
    struct stat info {};
    // The file is only ever grown, with zero bytes; a larger one keeps its length and contents.
    bool sized = fstat(fd, &info) == 0 &&
                 (static_cast<uint64_t>(info.st_size) >= size || ftruncate(fd, static_cast<off_t>(size)) == 0);
    void* memory = sized ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    close(fd);
    return memory == MAP_FAILED ? nullptr : static_cast<uint8_t*>(memory);
}

// `size` must be the one given to MapSramFile.
void UnmapSramFile(uint8_t* cells, uint64_t size) { munmap(cells, size); }

}  // namespace qmxsim
