/* A short session of a game on the simulated board, through LibVorn.dll's C
 * interface, with qmxsim.h playing the world around the board: device
 * start-up, a switch, a flashing lamp, a meter, a payout and the SRAM. */
#include "host_runtime.h"
#include "libvorn.h"
#include "qmxsim.h"

enum {
    kSwitch = 9,       /* a button */
    kLamp = 4,         /* its lamp */
    kMeterOutput = 10, /* meter 2's coil */
    kMeter = 2,
    kMotorOutput = 3, /* hopper 0: motor and exit sensor */
    kSensorSwitch = 7,
    kCoins = 3,
};

static int SwitchMade(void) { return ReadSwitch(kSwitch) == 1; }
static int SwitchOpen(void) { return ReadSwitch(kSwitch) == 0; }

/* At least two rises and two falls of the lamp in the board's output history. */
static int LampFlashed(void) {
    qmxsim_output_change changes[64];
    int n = qmxsim_output_history(0, changes, 64);
    uint32_t bit = 1u << (kLamp - 1);
    int rises = 0, falls = 0;
    for (int i = 0; i < n; ++i) {
        if ((changes[i].old_word ^ changes[i].new_word) & bit) {
            if (changes[i].new_word & bit) ++rises;
            else ++falls;
        }
    }
    return rises >= 2 && falls >= 2;
}
static int LampDark(void) { return qmxsim_output_get(kLamp) == 0; }

static uint32_t MeterCount(void) {
    qmxsim_meter_state meter;
    return qmxsim_meter_get(kMeter, &meter) == QMXSIM_OK ? meter.count : 0;
}
static int MeterCounted(void) { return MeterCount() >= kCoins; }
static int MeterCoilOff(void) { return qmxsim_output_get(kMeterOutput) == 0; }

static int PayoutEnded(void) { return PayoutInProgress(0) == 0; }

static void DeviceStartUp(void) {
    HostSayNumber("device start-up", (uint32_t)DeviceInit());
    qmxsim_device_state device;
    HostCheck(qmxsim_device_state_get(&device) == QMXSIM_OK && device.open && device.registered,
              "the board's device is open with the library's callback");
}

static void SwitchSeen(void) {
    uint32_t falls = SwitchOpens(kSwitch - 1), rises = SwitchCloses(kSwitch - 1);
    qmxsim_switch_set(kSwitch, 1);
    HostCheck(HostAwait(SwitchMade), "ReadSwitch sees the switch made");
    qmxsim_switch_set(kSwitch, 0);
    HostCheck(HostAwait(SwitchOpen), "ReadSwitch sees the switch open");
    HostCheck(SwitchOpens(kSwitch - 1) - falls == 1 && SwitchCloses(kSwitch - 1) - rises == 1,
              "each edge of the switch counted once");
    HostSay("switch seen");
}

static void LampFlashing(void) {
    qmxsim_output_history_clear();
    LampFlash(kLamp, 1); /* generator 1, phase 0 */
    HostCheck(HostAwait(LampFlashed), "the lamp flashes on the board");
    LampOff(kLamp);
    HostCheck(HostAwait(LampDark), "the lamp goes dark");
    HostSay("lamp flashed");
}

static void MeterCounting(void) {
    qmxsim_meter_wire(kMeter, kMeterOutput, 0);
    MeterEntry entry = {kMeterOutput, 1};
    MeterSet(kMeter, &entry);
    MeterAdd(kMeter, kCoins);
    HostCheck(HostAwait(MeterCounted) && HostAwait(MeterCoilOff), "the board's meter counts the units");
    qmxsim_meter_state meter;
    qmxsim_meter_get(kMeter, &meter);
    HostCheck(meter.count == kCoins && meter.short_pulses == 0, "every pulse counted once, none short");
    HostSayNumber("meter counted", meter.count);
}

static void PayoutPaid(void) {
    qmxsim_hopper_config hopper = {0};
    hopper.motor_output = kMotorOutput;
    hopper.sensor_switch = kSensorSwitch;
    hopper.coins_per_second = 10;
    hopper.coin_ms = 20;
    hopper.coins = 50;
    qmxsim_hopper_configure(0, &hopper);
    PayoutConfig config = {0};
    config.motorOutput = kMotorOutput;
    config.exitSwitch = kSensorSwitch;
    config.cycleTime = 600000;
    config.emptyTimeout = 5000;
    config.minLevelTime = 5;
    config.maxMadeTime = 300;
    PayoutDeviceSet(0, &config);
    Payout(0, kCoins);
    HostCheck(HostAwait(PayoutEnded), "the payout ends");
    PayoutStatusRecord status = {0};
    PayoutStatus(0, &status);
    qmxsim_hopper_state board;
    qmxsim_hopper_get(0, &board);
    HostCheck(status.result == RESULT_DONE && status.paid == kCoins && status.remaining == 0, "the payout is done");
    HostCheck(board.coins_out == kCoins && !board.motor_on, "the hopper let the coins out and stopped");
    HostSayNumber("payout paid", status.paid);
}

static void SramWrittenAndRead(void) {
    static const char pattern[] = "battery-backed";
    char back[sizeof pattern] = {0};
    char cells[sizeof pattern] = {0};
    MemBlockSet(4); /* bank 2 */
    int32_t wrote = MemWrite(pattern, 0x100, sizeof pattern);
    int32_t read = MemRead(back, 0x100, sizeof back);
    qmxsim_sram_peek(2, 0x100, cells, sizeof cells);
    int same = wrote == 0 && read == 0;
    for (unsigned i = 0; i < sizeof pattern; ++i) same = same && back[i] == pattern[i] && cells[i] == pattern[i];
    HostCheck(same, "SRAM bank 2 holds what was written and reads it back");
    HostSay("sram read back");
}

/* Takes the address of every C function of the interface, so that the
 * loader resolves them all from LibVorn.lib's names at start-up, also those
 * the session does not call. */
static void EveryFunctionImported(void) {
    typedef void (*Function)(void);
    const Function every[] = {
        (Function)DeviceInit,      (Function)DeviceDeinit, (Function)DebounceSet,      (Function)DebounceSetPort,
        (Function)ReadSwitch,      (Function)SwitchOpens,  (Function)SwitchCloses,     (Function)ReverseOutputs,
        (Function)ReverseOutput,   (Function)LampOn,       (Function)LampOff,          (Function)LampFlash,
        (Function)OutputOn,        (Function)OutputOff,    (Function)MeterInit,        (Function)MeterTableSet,
        (Function)MeterSet,        (Function)MeterAdd,     (Function)MeterInc,         (Function)PayoutTableSet,
        (Function)PayoutDeviceSet, (Function)PayoutStop,   (Function)PayoutInProgress, (Function)PayoutStatus,
        (Function)Payout,          (Function)MemBlockSet,  (Function)MemRead,          (Function)MemWrite,
        (Function)SRAMDetect,
    };
    uint32_t resolved = 0;
    for (unsigned i = 0; i < sizeof every / sizeof every[0]; ++i) resolved += every[i] != 0;
    HostSayNumber("functions imported", resolved);
}

int HostSession(void) {
    EveryFunctionImported();
    /* Before the lamp thread runs, the port writes stay on the board. */
    HostPortSession();
    DeviceStartUp();
    SwitchSeen();
    HostInputPortSession();
    LampFlashing();
    MeterCounting();
    PayoutPaid();
    SramWrittenAndRead();
    return HostFailures();
}
