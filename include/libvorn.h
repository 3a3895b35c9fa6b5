/*
 * LibVorn: one flat interface to the machine's I/O controller board:
 * 32 switch inputs, 32 lamp and driver outputs with flashing, electromechanical
 * meters, up to ten coin hoppers and battery-backed SRAM in banks.
 *
 * Numbering: switches 1..32 in ReadSwitch (flags 0x4000 latched, 0x8000
 * inverted); transition counters by bit index 0..31; outputs 1..32, 255 = all,
 * 4095 = none; meters 0..31; payout devices 0..9. Out-of-range arguments are
 * ignored, never reported. All functions are caller-cleans (cdecl).
 */
#ifndef LIBVORN_H
#define LIBVORN_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define VORN_CALL __cdecl
#if defined(VORN_BUILDING_LIBRARY)
#define VORN_API __declspec(dllexport)
#else
#define VORN_API __declspec(dllimport)
#endif
#else
#define VORN_CALL
#define VORN_API __attribute__((visibility("default")))
#endif

#if defined(__cplusplus)
#define VORN_ALIGNAS(n) alignas(n)
#else
#define VORN_ALIGNAS(n) _Alignas(n)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Option bits of PayoutConfig.options. */
#define OPT_ANY_EDGE 0x01
#define OPT_COIN_AT_START 0x02
#define OPT_NO_CYCLE 0x04

/* PayoutStatusRecord.result. */
#define RESULT_DONE 1
#define RESULT_EMPTY (-1)
#define RESULT_FAILED (-2)

/* A hopper's configuration; every time is in milliseconds. */
typedef struct PayoutConfig {
    uint16_t motorOutput;  /* output that runs the motor, as OutputOn takes it */
    uint16_t exitSwitch;   /* ReadSwitch code of the exit sensor */
    uint32_t reserved4;
    VORN_ALIGNAS(8) uint64_t cycleTime;    /* motor-on budget before a forced pause */
    VORN_ALIGNAS(8) uint64_t restartDelay; /* least off time after a forced pause */
    VORN_ALIGNAS(8) uint64_t emptyTimeout; /* no coin for this long: hopper empty */
    VORN_ALIGNAS(8) uint64_t minLevelTime; /* a sensor level must last this long to count */
    VORN_ALIGNAS(8) uint64_t maxMadeTime;  /* sensor made this long: sensor fault */
    VORN_ALIGNAS(8) uint64_t pauseTime;    /* length of a forced pause */
    uint16_t options;                      /* OPT_ bits (low byte) */
    uint8_t reserved58[6];
} PayoutConfig;

/* The status of one payout device. */
typedef struct PayoutStatusRecord {
    uint32_t requested;
    uint32_t remaining;
    uint32_t paid;
    uint32_t reserved12;
    int32_t result; /* RESULT_ code of the last payout that finished, 0 before */
    uint8_t inProgress;
    uint8_t reserved21[3];
    uint32_t deviceIndex;
} PayoutStatusRecord;

/* A meter's configuration; as one little-endian u32: unitsPerPulse * 65536 + output. */
typedef struct MeterEntry {
    uint16_t output;        /* output number as OutputOn takes it */
    uint16_t unitsPerPulse; /* units one pulse stands for; 0: never pulsed */
} MeterEntry;

/* Device start-up, shutdown and debounce. */
VORN_API int32_t VORN_CALL DeviceInit(void);
VORN_API int32_t VORN_CALL DeviceDeinit(void);
VORN_API void VORN_CALL DebounceSet(int32_t value);
VORN_API void VORN_CALL DebounceSetPort(int32_t port, int32_t value);

/* Switch inputs. */
VORN_API uint8_t VORN_CALL ReadSwitch(int32_t code);
VORN_API uint32_t VORN_CALL SwitchOpens(int32_t index);
VORN_API uint32_t VORN_CALL SwitchCloses(int32_t index);

/* Output inversion. */
VORN_API void VORN_CALL ReverseOutputs(int32_t flag);
VORN_API void VORN_CALL ReverseOutput(int32_t output, int32_t flag);

/* Lamps and outputs. */
VORN_API void VORN_CALL LampOn(int32_t output);
VORN_API void VORN_CALL LampOff(int32_t output);
VORN_API void VORN_CALL LampFlash(int32_t output, int32_t generatorAndPhase);
VORN_API void VORN_CALL OutputOn(int32_t output);
VORN_API void VORN_CALL OutputOff(int32_t output);

/* Meters. MeterInit and MeterTableSet are one function. */
VORN_API int32_t VORN_CALL MeterInit(const MeterEntry* const* entries, int32_t count);
VORN_API int32_t VORN_CALL MeterTableSet(const MeterEntry* const* entries, int32_t count);
VORN_API void VORN_CALL MeterSet(int32_t meter, const MeterEntry* entry);
VORN_API void VORN_CALL MeterAdd(int32_t meter, uint32_t units);
VORN_API void VORN_CALL MeterInc(int32_t meter);

/* Hopper payout; device tables are per process. */
VORN_API int32_t VORN_CALL PayoutTableSet(const PayoutConfig* const* configs, int32_t count);
VORN_API void VORN_CALL PayoutDeviceSet(uint16_t device, const PayoutConfig* config);
VORN_API void VORN_CALL PayoutStop(uint16_t device);
VORN_API uint8_t VORN_CALL PayoutInProgress(uint16_t device);
VORN_API uint8_t VORN_CALL PayoutStatus(uint16_t device, PayoutStatusRecord* record);
VORN_API void VORN_CALL Payout(uint16_t device, uint16_t count);

/* Battery-backed memory. */
VORN_API void VORN_CALL MemBlockSet(uint32_t block);
VORN_API int32_t VORN_CALL MemRead(void* buffer, uint32_t address, uint32_t length);
VORN_API int32_t VORN_CALL MemWrite(const void* buffer, uint32_t address, uint32_t length);
VORN_API void VORN_CALL SRAMDetect(int32_t* banknum, int32_t* banksize);

#ifdef __cplusplus
} /* extern "C" */

/* Port access by dio_ port (0 = outputs/inputs 25..32) and the flash-pattern
 * call; exported with C++ linkage, so their types are part of their names. */
VORN_API unsigned char VORN_CALL dio_readbyte(unsigned long port);
VORN_API unsigned short VORN_CALL dio_readword(unsigned long index);
VORN_API unsigned long VORN_CALL dio_readdword(unsigned long index);
VORN_API unsigned char VORN_CALL dio_writebyte(unsigned long port, unsigned char value);
VORN_API unsigned char VORN_CALL dio_writeword(unsigned long index, unsigned int value);
VORN_API unsigned char VORN_CALL dio_writedword(unsigned long index, unsigned int value);
VORN_API unsigned char VORN_CALL dio_setbit(unsigned long port, unsigned long bits);
VORN_API unsigned char VORN_CALL dio_clearbit(unsigned long port, unsigned long bits);
VORN_API unsigned long VORN_CALL lamp_flashing(unsigned long lamp, unsigned long type,
                                               unsigned long a3, unsigned long a4);

static_assert(sizeof(PayoutConfig) == 64, "PayoutConfig layout");
static_assert(offsetof(PayoutConfig, motorOutput) == 0, "PayoutConfig layout");
static_assert(offsetof(PayoutConfig, exitSwitch) == 2, "PayoutConfig layout");
static_assert(offsetof(PayoutConfig, cycleTime) == 8, "PayoutConfig layout");
static_assert(offsetof(PayoutConfig, restartDelay) == 16, "PayoutConfig layout");
static_assert(offsetof(PayoutConfig, emptyTimeout) == 24, "PayoutConfig layout");
static_assert(offsetof(PayoutConfig, minLevelTime) == 32, "PayoutConfig layout");
static_assert(offsetof(PayoutConfig, maxMadeTime) == 40, "PayoutConfig layout");
static_assert(offsetof(PayoutConfig, pauseTime) == 48, "PayoutConfig layout");
static_assert(offsetof(PayoutConfig, options) == 56, "PayoutConfig layout");
static_assert(sizeof(PayoutStatusRecord) == 28, "PayoutStatusRecord layout");
static_assert(offsetof(PayoutStatusRecord, requested) == 0, "PayoutStatusRecord layout");
static_assert(offsetof(PayoutStatusRecord, remaining) == 4, "PayoutStatusRecord layout");
static_assert(offsetof(PayoutStatusRecord, paid) == 8, "PayoutStatusRecord layout");
static_assert(offsetof(PayoutStatusRecord, result) == 16, "PayoutStatusRecord layout");
static_assert(offsetof(PayoutStatusRecord, inProgress) == 20, "PayoutStatusRecord layout");
static_assert(offsetof(PayoutStatusRecord, deviceIndex) == 24, "PayoutStatusRecord layout");
static_assert(sizeof(MeterEntry) == 4, "MeterEntry layout");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(PayoutConfig) == 64, "PayoutConfig layout");
_Static_assert(offsetof(PayoutConfig, options) == 56, "PayoutConfig layout");
_Static_assert(sizeof(PayoutStatusRecord) == 28, "PayoutStatusRecord layout");
_Static_assert(offsetof(PayoutStatusRecord, deviceIndex) == 24, "PayoutStatusRecord layout");
_Static_assert(sizeof(MeterEntry) == 4, "MeterEntry layout");
#endif

#endif /* LIBVORN_H */
