/* coin_game: a small coin-operated game on LibVorn, as a game developer
 * writes one.
 *
 * Coins come in on switch 1; each adds a credit, kept in battery-backed SRAM
 * with a check word, and steps the coin-in meter. Switch 3 (collect) pays the
 * credits out of hopper 0 and follows the payout to its end; the coins paid
 * step the coin-out meter. Switch 4 (the service key) ends the game. A lamp
 * flashes in attract mode and the credit lamp is lit while credits remain.
 *
 * Build it against an installed LibVorn (see the README, "Working at a desk"):
 *   cc coin_game.c $(pkg-config --cflags --libs libvorn) -o coin_game
 * or with CMake: find_package(LibVorn) and LibVorn::vorn (CMakeLists.txt here).
 * On a desk, put the simulated board's folder on the library path:
 *   LD_LIBRARY_PATH=P/lib/vorn-sim ./coin_game
 */
#define _POSIX_C_SOURCE 199309L /* nanosleep */
#include <libvorn.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

/* The cabinet's wiring. */
enum { COIN_SWITCH = 1, COLLECT_SWITCH = 3, SERVICE_KEY = 4, HOPPER_SENSOR = 10 };
enum { ATTRACT_LAMP = 9, CREDIT_LAMP = 14, COIN_IN_METER_OUTPUT = 20, COIN_OUT_METER_OUTPUT = 21, HOPPER_MOTOR = 24 };
enum { COIN_IN_METER = 0, COIN_OUT_METER = 1, HOPPER = 0 };

/* The credits record in SRAM bank 0. */
#define CREDITS_BANK_MASK 0x01u
#define CREDITS_ADDRESS 0x200u
#define RECORD_MAGIC 0x564F524Eu

struct CreditsRecord {
    uint32_t magic;
    uint32_t credits;
    uint32_t check;
};

static uint32_t CheckWord(uint32_t credits) { return ~(RECORD_MAGIC ^ (credits * 2654435761u)); }

static void SleepMs(long ms) {
    struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, NULL);
}

/* 1 with the stored credits, 0 when no sound record is there, -1 when the
 * driver failed. MemBlockSet selects the bank for every process on the
 * machine, so it is set right before each transfer. */
static int LoadCredits(uint32_t* credits) {
    struct CreditsRecord record;
    MemBlockSet(CREDITS_BANK_MASK);
    if (MemRead(&record, CREDITS_ADDRESS, sizeof record) != 0) return -1;
    if (record.magic != RECORD_MAGIC || record.check != CheckWord(record.credits)) return 0;
    *credits = record.credits;
    return 1;
}

static int SaveCredits(uint32_t credits) {
    struct CreditsRecord record = {RECORD_MAGIC, credits, CheckWord(credits)};
    MemBlockSet(CREDITS_BANK_MASK);
    return MemWrite(&record, CREDITS_ADDRESS, sizeof record);
}

/* Edge detection without the latch: SwitchOpens(n - 1) counts every time
 * switch n was made (its input bit fell to 0), also a press shorter than the
 * time between two polls, and a press is counted once however long it is held. */
static uint32_t NewPresses(int sw, uint32_t* seen) {
    uint32_t now = SwitchOpens(sw - 1);
    uint32_t presses = now - *seen; /* the counter wraps at 2^32; so does this */
    *seen = now;
    return presses;
}

static void ConfigureCabinet(void) {
    MeterEntry coinIn = {COIN_IN_METER_OUTPUT, 1}, coinOut = {COIN_OUT_METER_OUTPUT, 1};
    PayoutConfig hopper = {0};
    MeterSet(COIN_IN_METER, &coinIn);
    MeterSet(COIN_OUT_METER, &coinOut);
    hopper.motorOutput = HOPPER_MOTOR;
    hopper.exitSwitch = HOPPER_SENSOR;
    hopper.cycleTime = 30000;
    hopper.restartDelay = 500;
    hopper.emptyTimeout = 3000;
    hopper.minLevelTime = 5;
    hopper.maxMadeTime = 1000;
    hopper.pauseTime = 1000;
    PayoutDeviceSet(HOPPER, &hopper);
}

/* Pays the credits and follows the payout until its worker has ended; returns
 * the coins paid. */
static uint32_t Collect(uint32_t* credits) {
    PayoutStatusRecord status;
    uint32_t owed = *credits;
    Payout(HOPPER, (uint16_t)owed);
    /* PayoutStatus returns inProgress: 0 once the motor is off and the figures are final. */
    while (PayoutStatus(HOPPER, &status) == 1) SleepMs(20);
    MeterAdd(COIN_OUT_METER, status.paid);
    *credits -= status.paid;
    SaveCredits(*credits);
    printf("game: paid %u of %u: %s\n", status.paid, owed,
           status.result == RESULT_DONE    ? "thank you"
           : status.result == RESULT_EMPTY ? "the hopper is empty, please call an attendant"
                                           : "the hopper jammed, please call an attendant");
    return status.paid;
}

int main(void) {
    uint32_t credits = 0, coinsSeen, collectsSeen, keySeen, owedAtCollect = 0, paid = 0;
    int32_t banks = 0, bankKiB = 0;
    int stored;
    int32_t started;

    setvbuf(stdout, NULL, _IOLBF, 0); /* the library writes its own lines to standard output too */
    started = DeviceInit();
    if (started != 0) {
        fprintf(stderr, "game: the board did not start (DeviceInit %d)\n", started);
        return 1;
    }
    SRAMDetect(&banks, &bankKiB);
    printf("game: SRAM %d bank(s) of %d KiB\n", banks, bankKiB);
    stored = LoadCredits(&credits);
    if (stored < 0) {
        fprintf(stderr, "game: SRAM cannot be read\n");
        return 1;
    }
    printf(stored ? "game: restored %u credits from SRAM\n" : "game: no credits record, starting at %u\n", credits);
    ConfigureCabinet();
    LampFlash(ATTRACT_LAMP, 3); /* generator 3, about 3 Hz */

    coinsSeen = SwitchOpens(COIN_SWITCH - 1);
    collectsSeen = SwitchOpens(COLLECT_SWITCH - 1);
    keySeen = SwitchOpens(SERVICE_KEY - 1);
    printf("game: ready\n");
    for (;;) {
        uint32_t coins = NewPresses(COIN_SWITCH, &coinsSeen);
        if (coins) {
            credits += coins;
            SaveCredits(credits);
            MeterAdd(COIN_IN_METER, coins);
            printf("game: coin in, %u credits\n", credits);
        }
        credits ? LampOn(CREDIT_LAMP) : LampOff(CREDIT_LAMP);
        if (NewPresses(COLLECT_SWITCH, &collectsSeen) && credits) {
            owedAtCollect += credits;
            paid += Collect(&credits);
        }
        if (NewPresses(SERVICE_KEY, &keySeen)) break;
        SleepMs(10);
    }
    /* The meter thread runs in this process: units it has not pulsed when the
     * process ends stay pending until the next game adds to a meter. */
    LampOff(ATTRACT_LAMP);
    LampOff(CREDIT_LAMP);
    DeviceDeinit();
    printf("game: service key, %u credits kept\n", credits);
    return paid == owedAtCollect ? 0 : 1;
}
