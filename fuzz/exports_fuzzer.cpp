// The exported interface on the simulated board, fuzzed: each input is a
// sequence of up to 64 exported calls whose arguments come from the ranges
// where faults hide (negative, huge, the edges of every range, null pointers).
// After every call the promises of libvorn.h are checked, and a broken one
// ends the run like a crash.
//
// Each input runs on a machine of its own: a fresh board, the library attached
// anew with no device configured, and at its end every worker, the meter and
// the lamp thread ended, the library detached and the board removed. No state
// and no thread carries from one input to the next, so a saved input replays
// to the verdict it had.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "frame/frame.h"
#include "library/library.h"
#include "frame/state_lock.h"
#include "fuzz/promise.h"
#include "fuzz/ranges.h"
#include "libvorn.h"
#include "sim/qmxsim.h"

extern "C" int32_t QMX_CTLCODE(uint32_t code, uint32_t access, void* request);

namespace {

using vorn::frame::State;
using namespace vorn::fuzz;

constexpr int kMaxCalls = 64;
constexpr int kDevices = 10;
constexpr int kWiredHoppers = 3;
constexpr int kFirstHopperOutput = 30;  // hopper h: motor output and exit switch 30 + h
constexpr std::size_t kMaxTransfer = 512;

std::string g_folder;
std::string g_prefix;
bool g_configured[kDevices] = {};

// The detach ends every worker (motor off), the meter and the lamp thread,
// and forgets the devices; the board goes with its SRAM file.
void EndInput() {
    vorn::LibraryDetach(false);
    qmxsim_power_off();
    std::error_code ignored;
    std::filesystem::remove(g_folder + "/board.sram", ignored);
}

void LeaveTheMachine() {
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
}

// Names of this run: a board, SRAM in a folder of this run, machine-wide
// names no other run uses. The trace file goes to the working folder
// (scripts/fuzz runs in one of its own).
void EnterTheMachine() {
    std::string id = std::to_string(getpid());
    g_folder = (std::filesystem::temp_directory_path() / ("vorn-fuzz-" + id)).string();
    std::filesystem::create_directories(g_folder);
    setenv("QMXSIM_BOARD", ("vt" + id + "_fuzz").c_str(), 1);
    setenv("QMXSIM_SRAM_FILE", (g_folder + "/board.sram").c_str(), 1);
    g_prefix = "vt" + id + "_fuzz_";
    std::atexit(LeaveTheMachine);
}

// A fresh board with hoppers that pay while their motor runs, and the
// library attached to it with no device configured.
void StartInput() {
    PROMISE(qmxsim_power_on() == QMXSIM_OK);
    for (int h = 0; h < kWiredHoppers; ++h) {
        qmxsim_hopper_config hopper{};
        hopper.motor_output = kFirstHopperOutput + h;
        hopper.sensor_switch = kFirstHopperOutput + h;
        hopper.coins_per_second = 200;
        hopper.coin_ms = 2;
        hopper.coins = QMXSIM_HOPPER_BOTTOMLESS;
        PROMISE(qmxsim_hopper_configure(h, &hopper) == QMXSIM_OK);
    }
    vorn::frame::AttachOptions options;
    options.namePrefix = g_prefix.c_str();
    options.entryOverride = QMX_CTLCODE;
    PROMISE(vorn::LibraryAttach(options));
    std::fill(std::begin(g_configured), std::end(g_configured), false);
}

uint32_t LogicalOutputs() { return State().outputWord.load() ^ State().outputInvertMask.load(); }

// Nothing but this thread moves outputs: no meter pulses, no payout runs.
bool Quiet() {
    if (State().meterThreadRunning.load() != 0) return false;
    for (int device = 0; device < kDevices; ++device) {
        if (PayoutInProgress(static_cast<uint16_t>(device)) != 0) return false;
    }
    return true;
}

// The promises that hold after any call.
void CheckStanding() {
    vorn::frame::StateLockGuard hold;
    uint32_t board = 0;
    PROMISE(qmxsim_outputs_read(&board) == QMXSIM_OK);
    PROMISE(board == State().outputWord.load());  // every level sent reached the board
    uint32_t block = State().sramBlock.load();
    PROMISE(block >= 1 && block <= 255);
    for (auto& mode : State().outputMode) {
        uint8_t m = mode.load();
        PROMISE((m & 8) != 0 || m <= 1);
    }
    for (int device = 0; device < kDevices + 2; ++device) {
        PayoutStatusRecord record;
        std::memset(&record, 0xEE, sizeof record);
        uint8_t running = PayoutStatus(static_cast<uint16_t>(device), &record);
        if (device >= kDevices || !g_configured[device]) {
            PROMISE(running == 0);
            PROMISE(record.requested == 0xEEEEEEEEu);  // left untouched
            continue;
        }
        PROMISE(running == record.inProgress && running <= 1);
        PROMISE(record.reserved12 == 0);
        PROMISE(record.reserved21[0] == 0 && record.reserved21[1] == 0 && record.reserved21[2] == 0);
        PROMISE(record.result == 0 || record.result == RESULT_DONE || record.result == RESULT_EMPTY ||
                record.result == RESULT_FAILED);
        PROMISE(record.deviceIndex == 0 || record.deviceIndex == static_cast<uint32_t>(device));
        // paid: every coin that left, also beyond the request; remaining: what
        // is still owed. During a run a copy may hold a remaining that the
        // coins just counted have not yet brought down.
        uint32_t owed = record.paid < record.requested ? record.requested - record.paid : 0;
        if (running == 0) {
            PROMISE(record.remaining == owed);
        } else {
            PROMISE(record.remaining >= owed && record.remaining <= record.requested);
        }
    }
}

// The output calls below run under the state lock, which every writer of the
// outputs takes: no refresh of the lamp thread, meter pulse or payout comes
// between a call and the check of what it promised. (The lock is re-entrant.)
void CheckOutputMode(uint32_t output, bool on) {
    // A meter or payout may have set its output's mode just before the call.
    if (!Quiet()) return;
    uint32_t n = output & 0xFFFF;
    uint32_t mask = n == 255 ? 0xFFFFFFFFu : (n >= 1 && n <= 32 ? 1u << (n - 1) : 0);
    PROMISE((LogicalOutputs() & mask) == (on ? mask : 0));
}

void CheckPortByte(unsigned long port, uint8_t mustBeSet, uint8_t mustBeClear) {
    if (port > 3) return;
    uint8_t byte = static_cast<uint8_t>(LogicalOutputs() >> (8 * (3 - port)));
    PROMISE((byte & mustBeSet) == mustBeSet && (byte & mustBeClear) == 0);
}

PayoutConfig Config(FuzzedDataProvider& in) {
    static constexpr uint16_t kOutputs[] = {
        kFirstHopperOutput, kFirstHopperOutput + 1, kFirstHopperOutput + 2, 0, 1, 32, 33, 255, 4095, 0xFFFF};
    static constexpr uint16_t kSwitches[] = {
        kFirstHopperOutput,
        kFirstHopperOutput + 1,
        kFirstHopperOutput | 0x4000,
        kFirstHopperOutput | 0x8000,
        0,
        33,
        34,
        0x3FFF,
        0xFFFF};
    PayoutConfig config{};
    config.motorOutput = in.ConsumeBool() ? in.PickValueInArray(kOutputs) : in.ConsumeIntegral<uint16_t>();
    config.exitSwitch = in.ConsumeBool() ? in.PickValueInArray(kSwitches) : in.ConsumeIntegral<uint16_t>();
    config.cycleTime = Duration(in);
    config.restartDelay = Duration(in);
    config.emptyTimeout = Duration(in);
    config.minLevelTime = Duration(in);
    config.maxMadeTime = Duration(in);
    config.pauseTime = Duration(in);
    config.options = in.ConsumeIntegral<uint16_t>();
    return config;
}

// What libvorn.h accepts as a motor or meter output and as an exit sensor.
bool OneOutput(uint32_t output) { return output >= 1 && output <= 32; }
bool UsableConfig(const PayoutConfig& c) { return OneOutput(c.motorOutput) && OneOutput(c.exitSwitch & 0x3FFFu); }

// A table call stores all of it, or nothing when one entry read is refused.
template <typename Entry, typename Usable>
bool TableAccepted(const std::array<const Entry*, 32>& pointers, int32_t positions, Usable usable) {
    for (int32_t i = 0; i < positions; ++i) {
        if (pointers[static_cast<std::size_t>(i)] && !usable(*pointers[static_cast<std::size_t>(i)])) return false;
    }
    return true;
}

void CallPayout(FuzzedDataProvider& in, int which) {
    uint32_t device = Number(in);
    switch (which) {
        case 0: {
            PayoutConfig config = Config(in);
            bool none = in.ConsumeProbability<float>() < 0.1f;
            PayoutDeviceSet(static_cast<uint16_t>(device), none ? nullptr : &config);
            if (!none && (device & 0xFFFF) < kDevices && UsableConfig(config)) g_configured[device & 0xFFFF] = true;
            break;
        }
        case 1: {
            static constexpr int32_t kCounts[] = {-1, 0, 1, 3, 9, 10, 11, 12};
            int32_t count = in.PickValueInArray(kCounts);
            std::array<PayoutConfig, kDevices> configs{};
            std::array<const PayoutConfig*, 32> pointers{};
            for (int i = 0; i < kDevices; ++i) {
                configs[i] = Config(in);
                pointers[i] = in.ConsumeBool() ? &configs[i] : nullptr;
            }
            bool accepted = TableAccepted(pointers, std::min(count, kDevices), UsableConfig);
            PROMISE(PayoutTableSet(pointers.data(), count) == (count <= 0 || !accepted ? 0 : count));
            for (int i = 0; accepted && i < kDevices && i < count; ++i)
                g_configured[i] = g_configured[i] || pointers[i];
            break;
        }
        case 2: {
            auto d = static_cast<uint16_t>(device);
            bool idle = d < kDevices && g_configured[d] && PayoutInProgress(d) == 0;
            bool open = State().deviceOpen.load() != 0;
            Payout(d, static_cast<uint16_t>(Number(in)));
            if (idle && !open) {  // no DeviceInit: fails at once, the motor never on
                PayoutStatusRecord record{};
                PROMISE(PayoutStatus(d, &record) == 0);
                PROMISE(record.result == RESULT_FAILED && record.paid == 0);
            }
            break;
        }
        case 3: PayoutStop(static_cast<uint16_t>(device)); break;
        default: PROMISE(PayoutInProgress(static_cast<uint16_t>(device)) <= 1); break;
    }
}

void CallMeters(FuzzedDataProvider& in, int which) {
    MeterEntry entry{static_cast<uint16_t>(Number(in)), static_cast<uint16_t>(Number(in))};
    switch (which) {
        case 0: {
            static constexpr int32_t kCounts[] = {INT32_MIN, -1, 0, 1, 31, 32, 33, 40, INT32_MAX};
            int32_t count = in.PickValueInArray(kCounts);
            std::array<MeterEntry, 32> entries{};
            std::array<const MeterEntry*, 32> pointers{};
            for (int i = 0; i < 32; ++i) {
                entries[i] = {static_cast<uint16_t>(Number(in)), static_cast<uint16_t>(Number(in))};
                pointers[i] = in.ConsumeBool() ? &entries[i] : nullptr;
            }
            auto set = in.ConsumeBool() ? MeterInit : MeterTableSet;
            bool given = in.ConsumeBool();
            bool accepted = !given || TableAccepted(pointers, std::clamp(count, 0, 32), [](const MeterEntry& e) {
                return OneOutput(e.output);
            });
            PROMISE(set(given ? pointers.data() : nullptr, count) == (count <= 0 || !accepted ? 0 : count));
            break;
        }
        case 1: MeterSet(static_cast<int32_t>(Number(in)), in.ConsumeBool() ? &entry : nullptr); break;
        case 2: MeterAdd(static_cast<int32_t>(Number(in)), Number(in)); break;
        default: MeterInc(static_cast<int32_t>(Number(in))); break;
    }
}

void CallSram(FuzzedDataProvider& in, int which) {
    uint32_t address = Number(in);
    switch (which) {
        case 0: MemBlockSet(Number(in)); break;
        case 1: {
            // A null buffer is refused by the library before the driver sees it.
            bool none = in.ConsumeProbability<float>() < 0.1f;
            uint32_t length = none ? Number(in) : in.ConsumeIntegralInRange<uint32_t>(0, kMaxTransfer);
            std::string bytes = in.ConsumeBytesAsString(none ? 0 : length);
            bytes.resize(none ? 0 : length, '\x5A');
            int32_t status = MemWrite(none ? nullptr : bytes.data(), address, length);
            if (none) {
                PROMISE(length == 0 || status != 0);
                break;
            }
            if (status != 0) break;
            std::string back(length, '\0');
            PROMISE(MemRead(back.data(), address, length) == 0);
            PROMISE(back == bytes);  // what was written reads back
            break;
        }
        case 2: {
            uint32_t length = in.ConsumeIntegralInRange<uint32_t>(0, kMaxTransfer);
            std::string back(length, '\0');
            MemRead(in.ConsumeBool() ? back.data() : nullptr, address, in.ConsumeBool() ? length : 0);
            break;
        }
        default: {
            int32_t banks = -7, size = -7;
            SRAMDetect(in.ConsumeBool() ? &banks : nullptr, in.ConsumeBool() ? &size : nullptr);
            PROMISE(banks == -7 || (banks >= 1 && banks <= 8));
            PROMISE(size == -7 || size == 1024 || size == 2048 || size == 3072 || size == 4096);
            break;
        }
    }
}

void CallOutputs(FuzzedDataProvider& in, int which) {
    uint32_t output = Number(in);
    unsigned long port = Long(in);
    vorn::frame::StateLockGuard hold;
    switch (which) {
        case 0:
            OutputOn(static_cast<int32_t>(output));
            CheckOutputMode(output, true);
            break;
        case 1:
            OutputOff(static_cast<int32_t>(output));
            CheckOutputMode(output, false);
            break;
        case 2: LampOn(static_cast<int32_t>(output)); break;
        case 3: LampOff(static_cast<int32_t>(output)); break;
        case 4: LampFlash(static_cast<int32_t>(output), static_cast<int32_t>(Number(in))); break;
        case 5: {
            unsigned long lamp = Long(in), type = Long(in);
            unsigned long result = lamp_flashing(lamp, type, Long(in), Long(in));
            PROMISE(result == (lamp > 63 ? 1ul : type <= 2 ? 0ul : 2ul));
            break;
        }
        case 6: {
            auto value = static_cast<unsigned char>(Number(in));
            PROMISE(dio_writebyte(port, value) == 0);
            CheckPortByte(port, value, static_cast<uint8_t>(~value));
            break;
        }
        case 7: {
            uint32_t value = Number(in);
            PROMISE(dio_writeword(port, value) == 0);
            int shift = (port & 6) == 0 ? 16 : (port & 6) == 2 ? 0 : -1;  // only bits 1 and 2 of the index count
            if (shift >= 0) PROMISE(((LogicalOutputs() >> shift) & 0xFFFF) == (value & 0xFFFF));
            break;
        }
        case 8: {
            uint32_t value = Number(in);
            PROMISE(dio_writedword(port, value) == 0);
            if (port == 0) PROMISE(LogicalOutputs() == value);
            break;
        }
        case 9: {
            unsigned long bits = Long(in);
            PROMISE(dio_setbit(port, bits) == 0);
            CheckPortByte(port, static_cast<uint8_t>(bits), 0);
            break;
        }
        case 10: {
            unsigned long bits = Long(in);
            PROMISE(dio_clearbit(port, bits) == 0);
            CheckPortByte(port, 0, static_cast<uint8_t>(bits));
            break;
        }
        case 11: ReverseOutputs(static_cast<int32_t>(Number(in))); break;
        default: ReverseOutput(static_cast<int32_t>(output), static_cast<int32_t>(Number(in))); break;
    }
}

void CallInputs(FuzzedDataProvider& in, int which) {
    uint32_t value = Number(in);
    switch (which) {
        case 0: PROMISE(ReadSwitch(static_cast<int32_t>(value)) <= 1); break;
        case 1: SwitchOpens(static_cast<int32_t>(value)); break;
        case 2: SwitchCloses(static_cast<int32_t>(value)); break;
        case 3: dio_readbyte(Long(in)); break;
        case 4: dio_readword(Long(in)); break;
        case 5: dio_readdword(Long(in)); break;
        case 6: DebounceSet(static_cast<int32_t>(value)); break;
        case 7: DebounceSetPort(static_cast<int32_t>(value), static_cast<int32_t>(Number(in))); break;
        case 8: PROMISE(DeviceInit() == 0); break;
        case 9: PROMISE(DeviceDeinit() == 0); break;
        default:
            // The world moves a switch; the board tells the library, if it listens.
            qmxsim_switch_set(static_cast<int>(in.ConsumeIntegralInRange<uint32_t>(1, 32)), in.ConsumeBool());
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnterTheMachine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    StartInput();
    for (int call = 0; call < kMaxCalls && in.remaining_bytes() > 0; ++call) {
        int family = in.ConsumeIntegralInRange(0, 4);
        switch (family) {
            case 0: CallInputs(in, in.ConsumeIntegralInRange(0, 10)); break;
            case 1: CallOutputs(in, in.ConsumeIntegralInRange(0, 12)); break;
            case 2: CallMeters(in, in.ConsumeIntegralInRange(0, 3)); break;
            case 3: CallPayout(in, in.ConsumeIntegralInRange(0, 4)); break;
            default: CallSram(in, in.ConsumeIntegralInRange(0, 3)); break;
        }
        CheckStanding();
    }
    EndInput();
    return 0;
}
