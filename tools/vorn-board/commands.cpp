#include "commands.h"

#include <cstring>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "driver/driver_records.h"
#include "sim/qmxsim.h"

namespace vorn_board {

namespace {

// Base 0 accepts decimal, hex and octal, so 0x10 is 16 and 010 is 8. Trailing text such as 12x is
// refused because end stops before the terminator. The empty word needs its own test: it would
// parse as 0. A value too large for long long is clamped to its limit, which lies outside the
// ranges used here.
long long Number(const std::string& word, long long low, long long high, const char* what) {
    char* end = nullptr;
    long long value = std::strtoll(word.c_str(), &end, 0);
    if (word.empty() || *end != '\0' || value < low || value > high) {
        throw UsageError{std::string(what) + " must be a number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not '" + word + "'"};
    }
    return value;
}

double Rate(const std::string& word) {
    char* end = nullptr;
    double value = std::strtod(word.c_str(), &end);
    // Written as !(value > 0) rather than value <= 0 so that NaN, which strtod accepts as a word,
    // is refused too.
    if (word.empty() || *end != '\0' || !(value > 0)) throw UsageError{"RATE must be a positive number"};
    return value;
}

bool OnOff(const std::string& word) {
    if (word == "on") return true;
    if (word == "off") return false;
    throw UsageError{"expected on or off, not '" + word + "'"};
}

// The count leaves out the command's own name although the shape text shows it: "switch N
// made|open" goes with a count of 2.
void Expect(const Words& words, size_t count, const char* shape) {
    if (words.size() != count) throw UsageError{std::string("expected: ") + shape};
}

// Reports a failed board call and gives the exit status.
int Checked(int status) {
    // Zero and above is success, so calls that return a count or an identifier can be checked here
    // too.
    if (status >= 0) return 0;
    std::fprintf(stderr, "vorn-board: %s (status %d)\n", qmxsim_status_text(status), status);
    return 1;
}

// Writes the highest bit first with a space between bytes: 0x80000001 becomes 10000000 00000000
// 00000000 00000001. The test for bit 0 avoids a trailing space.
std::string Bits(uint32_t word) {
    std::string text;
    for (int bit = 31; bit >= 0; --bit) {
        text += (word >> bit) & 1 ? '1' : '0';
        if (bit % 8 == 0 && bit != 0) text += ' ';
    }
    return text;
}

void PrintInputs() {
    uint32_t reported = 0, raw = 0;
    qmxsim_inputs_read(&reported, &raw);
    std::printf("inputs   (bit n-1 = switch n, 0 = made; port 0 is the top byte)\n");
    std::printf("  reported  %s  0x%08X\n", Bits(reported).c_str(), reported);
    std::printf("  contacts  %s  0x%08X\n", Bits(raw).c_str(), raw);
    std::string made;
    for (int n = 1; n <= 32; ++n) {
        // Inputs are active low, so a clear bit is a made switch: 0xFFFFFFFA has bits 0 and 2
        // clear and lists switches 1 and 3.
        if ((reported & (1u << (n - 1))) == 0) made += " " + std::to_string(n);
    }
    std::printf("  made:%s\n", made.empty() ? " none" : made.c_str());
    std::printf("  port  enabled  bits  debounce\n");
    for (int port = 0; port < 14; ++port) {
        qmxsim_input_port config{};
        qmxsim_input_port_get(port, &config);
        std::printf("  %4d  %7s  0x%02X  %5u ms\n", port, config.enabled ? "yes" : "no", config.bit_mask,
                    config.debounce_ms);
    }
}

void PrintOutputs() {
    uint32_t word = 0;
    qmxsim_outputs_read(&word);
    std::printf("outputs  (bit n-1 = output n, 1 = on; port 0 is the low byte)\n");
    std::printf("  levels    %s  0x%08X\n", Bits(word).c_str(), word);
    std::string on;
    for (int n = 1; n <= 32; ++n) {
        // Outputs have the opposite sense to inputs: a set bit is on, so 0x00000005 lists outputs
        // 1 and 3.
        if (word & (1u << (n - 1))) on += " " + std::to_string(n);
    }
    std::printf("  on:%s\n", on.empty() ? " none" : on.c_str());
}

// With always false, as in the status report, a meter whose output is 0 is skipped; the meter
// command passes true so that a meter asked for by number is shown even then.
void PrintMeter(int meter, bool always) {
    qmxsim_meter_state state{};
    if (qmxsim_meter_get(meter, &state) != 0 || (!always && state.output == 0)) return;
    std::printf("  meter %2d  output %2d  min %3u ms  count %u  short pulses %u\n", meter, state.output,
                state.min_on_ms, state.count, state.short_pulses);
}

void PrintHopper(int hopper, bool always) {
    qmxsim_hopper_state state{};
    // The status report leaves out hoppers that are not fitted, while a hopper asked for by number
    // gets a "not fitted" line.
    if (qmxsim_hopper_get(hopper, &state) != 0 || (!always && !state.fitted)) return;
    if (!state.fitted) {
        std::printf("  hopper %d  not fitted\n", hopper);
        return;
    }
    // The bottomless marker is a special value in the coin count, so it must be tested before the
    // count is printed as a number.
    std::string left = state.coins_left == QMXSIM_HOPPER_BOTTOMLESS ? "bottomless" : std::to_string(state.coins_left);
    std::printf("  hopper %d  motor out %d (%s)  sensor sw %d (%s)  %.2f coins/s  %u ms/coin\n", hopper,
                state.config.motor_output, state.motor_on ? "running" : "stopped", state.config.sensor_switch,
                state.sensor_made ? "made" : "open", state.config.coins_per_second, state.config.coin_ms);
    std::printf("            coins out %u  left %s  run %.3f s%s%s", state.coins_out, left.c_str(),
                double(state.motor_run_ns) / 1e9, state.jammed ? "  JAMMED" : "",
                state.coin_resting ? "  coin resting" : "");
    if (state.chatter_ms) std::printf("  chatter %u ms", state.chatter_ms);
    std::printf("\n");
}

void PrintGeometry() {
    qmxsim_sram_geometry geometry{};
    qmxsim_sram_geometry_get(&geometry);
    char file[512] = "";
    qmxsim_sram_file(file, sizeof file);
    std::printf("sram     %d bank(s) of %d MiB, file %s\n", geometry.banks, geometry.bank_mib, file);
    for (int bank = 0; bank < QMXSIM_SRAM_BANKS; ++bank) {
        // A negative alias means the bank is not redirected; the sram alias command passes -1 for
        // "none".
        if (geometry.alias[bank] >= 0) std::printf("  bank %d answers on bank %d\n", bank, geometry.alias[bank]);
    }
}

const char* CodeName(uint32_t code) {
    switch (code) {
        case CTL_DEVICE: return "DEVICE";
        case CTL_INPUT_CONFIG: return "INPUT_CONFIG";
        case CTL_PORT: return "PORT";
        case CTL_SRAM: return "SRAM";
        default: return "?";
    }
}

void PrintEntry(const qmxsim_journal_entry& entry) {
    std::printf("%6llu %12.6f pid %-7d %-12s %s", static_cast<unsigned long long>(entry.seq),
                double(entry.time_ns) / 1e9, entry.pid, CodeName(entry.code),
                entry.access == ACCESS_SET ? "SET" : entry.access == ACCESS_GET ? "GET" : "?  ");
    // The record is a byte array, so its first two words are copied out with memcpy instead of
    // being read through a cast pointer, which could be misaligned. They stay 0 when the record is
    // shorter than 8 bytes. An entry with no record at all prints just its header and status.
    uint32_t word0 = 0, word1 = 0;
    if (entry.record_size >= 8) {
        std::memcpy(&word0, entry.record, 4);
        std::memcpy(&word1, entry.record + 4, 4);
    }
    if (entry.code == CTL_PORT && entry.record_size) std::printf(" select 0x%06X data 0x%02X", word1, entry.data);
    if (entry.code == CTL_DEVICE && entry.record_size) std::printf(" op %u", word0);
    if (entry.code == CTL_INPUT_CONFIG && entry.record_size) {
        std::printf(" cmd 0x%08X ports 0x%08X enable %u debounce %u bits 0x%02X", word0, word1, entry.record[12],
                    entry.record[13], entry.record[14]);
    }
    if (entry.code == CTL_SRAM && entry.record_size) {
        std::printf(" bank 0x%02X address 0x%06X length %u", entry.sram_bank_mask, entry.sram_address,
                    entry.sram_length);
    }
    std::printf("  -> %d%s\n", entry.status, entry.injected ? " (injected)" : "");
}

struct RequestName {
    const char* name;
    uint32_t code, access, command;
};
// Maps the request words of the fail command to the fields of a fault rule. The command field
// tells apart requests that share a code and access, such as open and close; port and sram rows
// need no such split and leave it 0.
const RequestName kRequests[] = {
    {"open", CTL_DEVICE, ACCESS_SET, DEVICE_OP_OPEN},
    {"register", CTL_DEVICE, ACCESS_SET, DEVICE_OP_REGISTER},
    {"close", CTL_DEVICE, ACCESS_SET, DEVICE_OP_CLOSE},
    {"enable", CTL_INPUT_CONFIG, ACCESS_SET, INPUT_CMD_ENABLE},
    {"debounce", CTL_INPUT_CONFIG, ACCESS_SET, INPUT_CMD_DEBOUNCE},
    {"port-get", CTL_PORT, ACCESS_GET, 0},
    {"port-set", CTL_PORT, ACCESS_SET, 0},
    {"sram-get", CTL_SRAM, ACCESS_GET, 0},
    {"sram-set", CTL_SRAM, ACCESS_SET, 0},
    {"any", 0, 0, 0},
};

}  // namespace

int Status(const Words& words) {
    Expect(words, 0, "status");
    char name[128] = "";
    // This call comes before any output, so if the board cannot be reached the report ends with an
    // error and no partial listing.
    if (int failed = Checked(qmxsim_board_name(name, sizeof name))) return failed;
    qmxsim_device_state device{};
    qmxsim_device_state_get(&device);
    std::printf("board    %s  device %s  callback %s", name, device.open ? "open" : "closed",
                device.registered ? "registered" : "none");
    if (device.registered) std::printf(" (pid %d)", device.receiver_pid);
    std::printf("  events %llu queued, %llu delivered, %llu dropped\n",
                static_cast<unsigned long long>(device.events_queued),
                static_cast<unsigned long long>(device.events_delivered),
                static_cast<unsigned long long>(device.events_dropped));
    PrintInputs();
    PrintOutputs();
    std::printf("meters\n");
    for (int meter = 0; meter < QMXSIM_METERS; ++meter) PrintMeter(meter, false);
    std::printf("hoppers\n");
    for (int hopper = 0; hopper < QMXSIM_HOPPERS; ++hopper) PrintHopper(hopper, false);
    PrintGeometry();
    return 0;
}

int Switch(const Words& words) {
    if (words.size() < 2) throw UsageError{"expected: switch N made|open|pulse MS"};
    int n = int(Number(words[0], 1, 32, "N"));
    // Both levels take the same path: the comparison passes true for made and false for open.
    // Expect then refuses extra words, such as a duration after made.
    if (words[1] == "made" || words[1] == "open") {
        Expect(words, 2, "switch N made|open");
        return Checked(qmxsim_switch_set(n, words[1] == "made"));
    }
    if (words[1] != "pulse") throw UsageError{"expected made, open or pulse, not '" + words[1] + "'"};
    Expect(words, 3, "switch N pulse MS");
    auto ms = uint32_t(Number(words[2], 0, 3600000, "MS"));
    if (int failed = Checked(qmxsim_switch_pulse(n, ms))) return failed;
    // Stay until the pulse is over, so the board opens it on time even when no
    // other process has the driver loaded.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms + 2));
    // The switch level itself is not printed. Either level counts as success in Checked, and only
    // a negative status makes the command fail.
    return Checked(qmxsim_switch_get(n));
}

int Hopper(const Words& words) {
    if (words.empty()) throw UsageError{"expected: hopper H [fit|fill|remove|jam|coin-at-start|chatter ...]"};
    int hopper = int(Number(words[0], 0, QMXSIM_HOPPERS - 1, "H"));
    if (words.size() == 1) {
        PrintHopper(hopper, true);
        return 0;
    }
    const std::string& action = words[1];
    // Shared by fit and fill so that both accept the same words: a count from 0 to INT32_MAX, or
    // bottomless.
    auto coins = [](const std::string& word) {
        return word == "bottomless" ? QMXSIM_HOPPER_BOTTOMLESS : int32_t(Number(word, 0, INT32_MAX, "COINS"));
    };
    if (action == "fit") {
        Expect(words, 7, "hopper H fit MOTOR SENSOR RATE COIN_MS COINS|bottomless");
        // The whole configuration is parsed into a local first. A bad word throws before the board
        // call, so a hopper is never left half configured.
        qmxsim_hopper_config config{};
        config.motor_output = int32_t(Number(words[2], 1, 32, "MOTOR"));
        config.sensor_switch = int32_t(Number(words[3], 1, 32, "SENSOR"));
        config.coins_per_second = Rate(words[4]);
        config.coin_ms = uint32_t(Number(words[5], 1, 60000, "COIN_MS"));
        config.coins = coins(words[6]);
        return Checked(qmxsim_hopper_configure(hopper, &config));
    }
    if (action == "fill") {
        Expect(words, 3, "hopper H fill COINS|bottomless");
        return Checked(qmxsim_hopper_fill(hopper, coins(words[2])));
    }
    if (action == "remove") {
        Expect(words, 2, "hopper H remove");
        return Checked(qmxsim_hopper_remove(hopper));
    }
    if (action == "jam" || action == "coin-at-start") {
        Expect(words, 3, "hopper H jam|coin-at-start on|off");
        int fault = action == "jam" ? QMXSIM_HOPPER_JAM : QMXSIM_HOPPER_COIN_AT_START;
        return Checked(qmxsim_hopper_fault(hopper, fault, OnOff(words[2]) ? 1 : 0));
    }
    if (action == "chatter") {
        Expect(words, 3, "hopper H chatter MS");
        // Chatter uses the same fault call as jam, but its value is a time in milliseconds instead
        // of 1 or 0. With 0, PrintHopper shows no chatter.
        return Checked(qmxsim_hopper_fault(hopper, QMXSIM_HOPPER_CHATTER, uint32_t(Number(words[2], 0, 60000, "MS"))));
    }
    throw UsageError{"unknown hopper action '" + action + "'"};
}

int Meter(const Words& words) {
    if (words.empty()) throw UsageError{"expected: meter M [wire OUTPUT [MIN_ON_MS]]"};
    int meter = int(Number(words[0], 0, QMXSIM_METERS - 1, "M"));
    if (words.size() == 1) {
        PrintMeter(meter, true);
        return 0;
    }
    if (words[1] != "wire" || words.size() < 3 || words.size() > 4) {
        throw UsageError{"expected: meter M wire OUTPUT [MIN_ON_MS]"};
    }
    int output = int(Number(words[2], 0, 32, "OUTPUT"));
    // When MIN_ON_MS is left out, 0 is passed. It cannot be confused with a typed value, because
    // the accepted range starts at 1.
    auto min_on = words.size() == 4 ? uint32_t(Number(words[3], 1, 60000, "MIN_ON_MS")) : 0u;
    return Checked(qmxsim_meter_wire(meter, output, min_on));
}

int Sram(const Words& words) {
    if (words.empty()) throw UsageError{"expected: sram geometry|alias|dump|load ..."};
    const std::string& action = words[0];
    if (action == "geometry") {
        if (words.size() == 1) {
            PrintGeometry();
            return 0;
        }
        Expect(words, 3, "sram geometry [BANKS MIB]");
        return Checked(qmxsim_sram_set_geometry(int(Number(words[1], 1, 8, "BANKS")), int(Number(words[2], 1, 4, "MIB"))));
    }
    if (action == "alias") {
        Expect(words, 3, "sram alias BANK TARGET|none");
        // The word none becomes -1, which no typed bank number can produce since those run from 0
        // to 7.
        int target = words[2] == "none" ? -1 : int(Number(words[2], 0, 7, "TARGET"));
        return Checked(qmxsim_sram_set_alias(int(Number(words[1], 0, 7, "BANK")), target));
    }
    if (action == "dump") {
        Expect(words, 4, "sram dump BANK ADDRESS LENGTH");
        int bank = int(Number(words[1], 0, 7, "BANK"));
        auto address = uint32_t(Number(words[2], 0, UINT32_MAX, "ADDRESS"));
        // The buffer is allocated in full before the read, so the limit of 16 MiB also bounds the
        // memory a mistyped length can claim.
        auto length = uint32_t(Number(words[3], 0, 16 * 1024 * 1024, "LENGTH"));
        std::vector<uint8_t> bytes(length);
        if (int failed = Checked(qmxsim_sram_peek(bank, address, bytes.data(), length))) return failed;
        // Each row shows up to 16 bytes after its address. A length of 20 from address 0x100 gives
        // a full row at 00000100 and a row of 4 bytes at 00000110.
        for (uint32_t row = 0; row < length; row += 16) {
            std::printf("%08X ", address + row);
            for (uint32_t i = row; i < row + 16 && i < length; ++i) std::printf(" %02X", bytes[i]);
            std::printf("\n");
        }
        return 0;
    }
    if (action == "load") {
        Expect(words, 4, "sram load BANK ADDRESS FILE");
        int bank = int(Number(words[1], 0, 7, "BANK"));
        auto address = uint32_t(Number(words[2], 0, UINT32_MAX, "ADDRESS"));
        std::ifstream file(words[3], std::ios::binary);
        if (!file) throw UsageError{"cannot read '" + words[3] + "'"};
        // The extra parentheses around the first iterator are needed; without them this line would
        // declare a function instead of a vector.
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        return Checked(qmxsim_sram_poke(bank, address, bytes.data(), uint32_t(bytes.size())));
    }
    throw UsageError{"unknown sram action '" + action + "'"};
}

int Fail(const Words& words) {
    if (words.empty()) throw UsageError{"expected: fail REQUEST STATUS [COUNT|forever] [port P] [bank B] | fail clear [ID]"};
    if (words[0] == "clear") {
        if (words.size() > 2) throw UsageError{"expected: fail clear [ID]"};
        // Without an ID, -1 is passed, a value outside the range of rule numbers.
        int id = words.size() == 2 ? int(Number(words[1], 0, QMXSIM_FAULTS - 1, "ID")) : -1;
        return Checked(qmxsim_fault_clear(id));
    }
    const RequestName* request = nullptr;
    for (const RequestName& candidate : kRequests) {
        if (words[0] == candidate.name) request = &candidate;
    }
    if (!request) throw UsageError{"unknown request '" + words[0] + "'"};
    if (words.size() < 2) throw UsageError{"missing STATUS"};
    // Zero initialisation matters: port_mask and bank_mask stay 0 unless the port or bank option
    // is given below.
    qmxsim_fault fault{};
    fault.code = request->code;
    fault.access = request->access;
    fault.command = request->command;
    fault.status = int32_t(Number(words[1], INT32_MIN, INT32_MAX, "STATUS"));
    if (fault.status == 0) throw UsageError{"STATUS must not be 0"};
    // A rule applies once by default; a number or "forever" among the options replaces this.
    fault.count = 1;
    // Options may come in any order, and a later one replaces an earlier one of its kind. For
    // example, "port-get -5 3 port 2" gives status -5, count 3 and port_mask 1 << 2 = 4. A word
    // that is no known option is read as the count, so a misspelt one is refused by Number.
    for (size_t i = 2; i < words.size(); ++i) {
        if (words[i] == "forever") {
            fault.count = QMXSIM_FAULT_UNTIL_CLEARED;
        } else if ((words[i] == "port" || words[i] == "bank") && i + 1 < words.size()) {
            // The range depends on the option: ports go up to 31, the highest shift a 32-bit mask
            // allows, and banks up to 7.
            uint32_t bit = 1u << Number(words[i + 1], 0, words[i] == "port" ? 31 : 7, words[i] == "port" ? "P" : "B");
            (words[i] == "port" ? fault.port_mask : fault.bank_mask) = bit;
            // Steps over the number just used, which would otherwise be read as the count in the
            // next round.
            ++i;
        } else {
            fault.count = int32_t(Number(words[i], 1, INT32_MAX, "COUNT"));
        }
    }
    // The result is either a negative status or the number of the new rule, which is printed
    // because "fail clear ID" takes it.
    int id = qmxsim_fault_add(&fault);
    if (int failed = Checked(id)) return failed;
    std::printf("fault rule %d\n", id);
    return 0;
}

int Journal(const Words& words) {
    bool follow = words.size() == 1 && words[0] == "--follow";
    if (!words.empty() && !follow) throw UsageError{"expected: journal [--follow]"};
    uint64_t after = 0;
    std::vector<qmxsim_journal_entry> entries(256);
    for (;;) {
        int count = qmxsim_journal_read(after, entries.data(), int(entries.size()));
        if (int failed = Checked(count)) return failed;
        for (int i = 0; i < count; ++i) PrintEntry(entries[i]);
        // The sequence number of the last printed entry is the starting point of the next read, so
        // nothing is printed twice. It stays as it was when no entry arrived.
        if (count > 0) after = entries[count - 1].seq;
        // Output to a pipe is buffered in blocks, so a reader following the journal would
        // otherwise see entries late.
        std::fflush(stdout);
        // A full buffer may mean that more entries are waiting, so read again at once. With 600
        // entries the reads give 256, 256 and 88; the short one ends the command or, when
        // following, starts the 50 ms wait.
        if (count == int(entries.size())) continue;
        if (!follow) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

int Reset(const Words& words) {
    // Plain reset and --power-off are separate board calls; the option replaces the reset and does
    // not add to it.
    if (words.empty()) return Checked(qmxsim_reset());
    Expect(words, 1, "reset [--power-off]");
    if (words[0] != "--power-off") throw UsageError{"unknown option '" + words[0] + "'"};
    return Checked(qmxsim_power_off());
}

}  // namespace vorn_board
