// Requests understood by the board's driver library and the signatures of its
// entry and event callback. Shared by the library and the simulated board.
//
// The records are the driver's own little-endian layouts. Pointers sit at the
// driver's offsets with 4-byte alignment, so the 32-bit records are exactly the
// driver's and the 64-bit ones keep every offset (only the size grows).
#ifndef VORN_DRIVER_DRIVER_RECORDS_H
#define VORN_DRIVER_DRIVER_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define VORN_CDECL __cdecl
#else
#define VORN_CDECL
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CTL_DEVICE = 0x02010100,
    CTL_INPUT_CONFIG = 0x020F0100,
    CTL_PORT = 0x020F0200,
    CTL_SRAM = 0x02030100,
};

enum {
    ACCESS_SET = 0x08,
    ACCESS_GET = 0x20,
};

enum {
    DEVICE_OP_OPEN = 1,
    DEVICE_OP_REGISTER = 2,
    DEVICE_OP_CLOSE = 4,
};

#define INPUT_CMD_ENABLE 0x20000000u
#define INPUT_CMD_DEBOUNCE 0x10000000u
#define PORT_CMD 0x80000000u
#define PORT_SELECT_INPUT(p) (1u << (p))
#define PORT_SELECT_OUTPUT(p) (0x100000u << (p))
#define SRAM_CMD 0x8000000u

enum { EVENT_INPUT_CHANGE = 0x400 };
/* Low byte of an event's level that reports a bit now 0 (switch made). */
enum { EVENT_LEVEL_LOW = 8 };

typedef void(VORN_CDECL* DriverEventCallback)(int32_t event, uint32_t port, uint32_t bit, int32_t level);
typedef int32_t(VORN_CDECL* DriverEntry)(uint32_t code, uint32_t access, void* request);

#pragma pack(push, 4)

typedef struct DeviceControlRequest {
    uint32_t op;
    uint32_t reserved4;
    DriverEventCallback callback;
} DeviceControlRequest;

typedef struct InputConfigRequest {
    uint32_t command;
    uint32_t portMask;
    uint32_t reserved8;
    uint8_t enable;
    uint8_t debounce;
    uint8_t bitMask;
    uint8_t reserved15;
} InputConfigRequest;

typedef struct PortRequest {
    uint32_t command;
    uint32_t select;
    uint32_t reserved8;
    uint8_t reserved12;
    uint8_t reserved13;
    uint8_t data;
    uint8_t reserved15;
} PortRequest;

typedef struct SramRequest {
    uint32_t command;
    uint32_t address;
    uint32_t length;
    uint8_t bankMask;
    uint8_t reserved13[3];
    uint32_t reserved16;
    void* buffer;
} SramRequest;

#pragma pack(pop)

#ifdef __cplusplus
}  // extern "C"

static_assert(offsetof(DeviceControlRequest, op) == 0);
static_assert(offsetof(DeviceControlRequest, callback) == 8);
static_assert(sizeof(DeviceControlRequest) == 8 + sizeof(void*));

static_assert(offsetof(InputConfigRequest, command) == 0);
static_assert(offsetof(InputConfigRequest, portMask) == 4);
static_assert(offsetof(InputConfigRequest, enable) == 12);
static_assert(offsetof(InputConfigRequest, debounce) == 13);
static_assert(offsetof(InputConfigRequest, bitMask) == 14);
static_assert(sizeof(InputConfigRequest) == 16);

static_assert(offsetof(PortRequest, command) == 0);
static_assert(offsetof(PortRequest, select) == 4);
static_assert(offsetof(PortRequest, data) == 14);
static_assert(sizeof(PortRequest) == 16);

static_assert(offsetof(SramRequest, command) == 0);
static_assert(offsetof(SramRequest, address) == 4);
static_assert(offsetof(SramRequest, length) == 8);
static_assert(offsetof(SramRequest, bankMask) == 12);
static_assert(offsetof(SramRequest, buffer) == 20);
static_assert(sizeof(SramRequest) == 20 + sizeof(void*));

namespace vorn::driver {

// The record a request code carries; 0 for a code the driver does not know.
constexpr size_t RecordSize(uint32_t code) {
    switch (code) {
        case CTL_DEVICE: return sizeof(DeviceControlRequest);
        case CTL_INPUT_CONFIG: return sizeof(InputConfigRequest);
        case CTL_PORT: return sizeof(PortRequest);
        case CTL_SRAM: return sizeof(SramRequest);
        default: return 0;
    }
}

// The four 8-bit ports of each direction make one 32-bit word, port p in byte
// 3 - p: port 0 is bits 24..31, port 3 bits 0..7. Bit n - 1 of the word is
// switch n (inputs) or output n (dio_ writes).
constexpr unsigned kPortCount = 4;
constexpr unsigned kBitsPerPort = 8;
constexpr unsigned PortByteShift(unsigned port) { return kBitsPerPort * (kPortCount - 1 - port); }
constexpr unsigned PortOfBit(unsigned bit) { return kPortCount - 1 - bit / kBitsPerPort; }
constexpr unsigned BitInPort(unsigned bit) { return bit % kBitsPerPort; }
constexpr unsigned BitOfPort(unsigned port, unsigned bitInPort) { return PortByteShift(port) + bitInPort; }

}  // namespace vorn::driver
#endif

#endif  // VORN_DRIVER_DRIVER_RECORDS_H
