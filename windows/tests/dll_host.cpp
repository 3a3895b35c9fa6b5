// A host program as one built with Microsoft's compiler links it: the C++-linkage
// exports are imported under their MSVC-decorated names through an import
// library. It calls each and prints the results; the driver it gets is the
// echoing stand-in, so the output also shows what reached the board.
#include <cstdio>

#include "libvorn.h"  // VORN_CALL

// Bound to the decorated names (quoted for the assembler: they hold '?' and
// '@'); calls go through the import library's thunks. The signatures are the
// exports' own.
#define VORN_MSVC_IMPORT(name, mangled, result, ...) \
    extern "C" result VORN_CALL name(__VA_ARGS__) __asm__("\"" mangled "\"")

VORN_MSVC_IMPORT(msvc_dio_readbyte, "?dio_readbyte@@YAEK@Z", unsigned char, unsigned long);
VORN_MSVC_IMPORT(msvc_dio_readword, "?dio_readword@@YAGK@Z", unsigned short, unsigned long);
VORN_MSVC_IMPORT(msvc_dio_readdword, "?dio_readdword@@YAKK@Z", unsigned long, unsigned long);
VORN_MSVC_IMPORT(msvc_dio_writebyte, "?dio_writebyte@@YAEKE@Z", unsigned char, unsigned long, unsigned char);
VORN_MSVC_IMPORT(msvc_dio_writeword, "?dio_writeword@@YAEKI@Z", unsigned char, unsigned long, unsigned int);
VORN_MSVC_IMPORT(msvc_dio_writedword, "?dio_writedword@@YAEKI@Z", unsigned char, unsigned long, unsigned int);
VORN_MSVC_IMPORT(msvc_dio_setbit, "?dio_setbit@@YAEKK@Z", unsigned char, unsigned long, unsigned long);
VORN_MSVC_IMPORT(msvc_dio_clearbit, "?dio_clearbit@@YAEKK@Z", unsigned char, unsigned long, unsigned long);
VORN_MSVC_IMPORT(msvc_lamp_flashing, "?lamp_flashing@@YAKKKKK@Z", unsigned long, unsigned long, unsigned long,
                 unsigned long, unsigned long);

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::printf("writebyte %u\n", msvc_dio_writebyte(1, 0xA5));
    std::printf("writeword %u\n", msvc_dio_writeword(0, 0x1234));
    std::printf("writedword %u\n", msvc_dio_writedword(0, 0));
    std::printf("setbit %u\n", msvc_dio_setbit(3, 0x81));
    std::printf("clearbit %u\n", msvc_dio_clearbit(3, 0x01));
    std::printf("readbyte 0x%x\n", msvc_dio_readbyte(0));
    std::printf("readword 0x%x\n", msvc_dio_readword(0));
    std::printf("readdword 0x%lx\n", msvc_dio_readdword(0));
    std::printf("lamp_flashing %lu %lu\n", msvc_lamp_flashing(64, 0, 0, 0), msvc_lamp_flashing(1, 7, 0, 0));
    return 0;
}
