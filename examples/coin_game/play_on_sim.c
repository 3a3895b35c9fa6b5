/* play_on_sim: the world around coin_game on the simulated board, through its
 * control API (qmxsim.h, LibVorn::sim or libvorn-sim.pc).
 *   play_on_sim wire   fits the hopper and wires the meters (before the game starts)
 *   play_on_sim play   inserts three coins, presses collect once the meter has
 *                      counted them, checks the hopper and the meters, then
 *                      turns the service key; exit 0 when the board agrees.
 */
#define _POSIX_C_SOURCE 199309L /* nanosleep */
#include <qmxsim.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

enum { COIN_SWITCH = 1, COLLECT_SWITCH = 3, SERVICE_KEY = 4, HOPPER_SENSOR = 10 };
enum { COIN_IN_METER_OUTPUT = 20, COIN_OUT_METER_OUTPUT = 21, HOPPER_MOTOR = 24 };
enum { COINS = 3, WAIT_MS = 30000 };

static void SleepMs(long ms) {
    struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, NULL);
}

static uint32_t MeterCount(int meter) {
    qmxsim_meter_state state;
    memset(&state, 0, sizeof state);
    qmxsim_meter_get(meter, &state);
    return state.count;
}

static int DeviceOpen(void) {
    qmxsim_device_state state;
    memset(&state, 0, sizeof state);
    return qmxsim_device_state_get(&state) == QMXSIM_OK && state.open && state.registered;
}

static int HopperPaid(void) {
    qmxsim_hopper_state state;
    memset(&state, 0, sizeof state);
    qmxsim_hopper_get(0, &state);
    return state.coins_out == COINS && !state.motor_on;
}

static int MetersAgree(void) { return MeterCount(1) == COINS; }
static int CoinsCounted(void) { return MeterCount(0) == COINS; }

/* Waits until done() holds; 0 after WAIT_MS. */
static int WaitFor(int (*done)(void), const char* what) {
    for (int waited = 0; waited < WAIT_MS; waited += 5) {
        if (done()) return 1;
        SleepMs(5);
    }
    fprintf(stderr, "play_on_sim: no %s\n", what);
    return 0;
}

/* A press: made for 40 ms (longer than the debounce), then open. */
static void Press(int sw) {
    qmxsim_switch_pulse(sw, 40);
    SleepMs(120);
}

static int Wire(void) {
    qmxsim_hopper_config hopper;
    memset(&hopper, 0, sizeof hopper);
    hopper.motor_output = HOPPER_MOTOR;
    hopper.sensor_switch = HOPPER_SENSOR;
    hopper.coins_per_second = 10;
    hopper.coin_ms = 20;
    hopper.coins = 50;
    if (qmxsim_hopper_configure(0, &hopper) != QMXSIM_OK) return 1;
    if (qmxsim_meter_wire(0, COIN_IN_METER_OUTPUT, 0) != QMXSIM_OK) return 1;
    return qmxsim_meter_wire(1, COIN_OUT_METER_OUTPUT, 0) != QMXSIM_OK;
}

static int Play(void) {
    if (!WaitFor(DeviceOpen, "started device")) return 1;
    SleepMs(200); /* the game configures its cabinet after DeviceInit */
    for (int coin = 0; coin < COINS; ++coin) Press(COIN_SWITCH);
    if (!WaitFor(CoinsCounted, "coin-in meter count of 3")) return 1;
    Press(COLLECT_SWITCH);
    if (!WaitFor(HopperPaid, "payout of 3 coins")) return 1;
    if (!WaitFor(MetersAgree, "coin-out meter count of 3")) return 1;
    Press(SERVICE_KEY);
    printf("play_on_sim: 3 coins in, 3 paid, meters 3 and 3\n");
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "wire") == 0) return Wire();
    if (argc == 2 && strcmp(argv[1], "play") == 0) return Play();
    fprintf(stderr, "usage: play_on_sim wire|play\n");
    return 2;
}
