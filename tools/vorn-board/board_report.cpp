/*
 * Reads the simulated board through the qmxsim calls and renders it in two stages: the Report
 * functions turn board structures into Json values, and the Text functions format those values
 * without asking the board again. The key names are therefore a contract between each pair, and a
 * key that is renamed or left out in a report must be changed in its text function too. Board
 * calls go through Checked, so a negative status ends a report with a Failure instead of yielding
 * partial data. StatusReport and StatusText put the whole picture together from the smaller pairs.
 */
#include "board_report.h"

#include <cstdio>
#include <cstring>

#include "tool_cli.h"

namespace vorn_board {

namespace {

constexpr int kInputPorts = 14;  // the ports the driver configures

// Lists the 1-based numbers of the bits that equal `set`, in ascending order. With `set` false it
// collects the clear bits, which suits the active-low input word: 0xFFFFFFFE gives [1].
Json NumbersOfSetBits(uint32_t word, bool set) {
    Json numbers = Json::array();
    for (int n = 1; n <= 32; ++n) {
        if (((word >> (n - 1)) & 1u) == (set ? 1u : 0u)) numbers.push_back(n);
    }
    return numbers;
}

// The values go through C varargs, so each must have exactly the type its conversion expects; that
// is why callers spell out get<int>() or get<unsigned>() and pass c_str(). The result holds at
// most 511 characters, and longer text is cut.
std::string Format(const char* format, auto... values) {
    char text[512];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// Highest bit first, with a space between bytes: 0x80000001 gives "10000000 00000000 00000000
// 00000001". The rightmost digit is thus switch or output 1.
std::string Bits(uint32_t word) {
    std::string text;
    for (int bit = 31; bit >= 0; --bit) {
        text += (word >> bit) & 1 ? '1' : '0';
        if (bit % 8 == 0 && bit != 0) text += ' ';
    }
    return text;
}

// Each number brings its own leading space, as does " none" for an empty list, so callers put the
// result straight after a colon.
std::string Numbers(const Json& numbers) {
    std::string text;
    for (const Json& n : numbers) text += " " + std::to_string(n.get<int>());
    return text.empty() ? " none" : text;
}

// An unknown code gives "?"; the journal report also carries the numeric code, so such an entry
// can still be told apart.
const char* RequestName(uint32_t code) {
    switch (code) {
        case QMXSIM_CODE_DEVICE: return "DEVICE";
        case QMXSIM_CODE_INPUT_CONFIG: return "INPUT_CONFIG";
        case QMXSIM_CODE_PORT: return "PORT";
        case QMXSIM_CODE_SRAM: return "SRAM";
        default: return "?";
    }
}

// Reads the 32-bit word at position `index`, counted from 0, in host byte order. A record too
// short to hold it gives 0: index 1 needs at least 8 bytes. The copy through memcpy avoids any
// alignment demand on the record.
uint32_t RecordWord(const qmxsim_journal_entry& entry, int index) {
    uint32_t word = 0;
    if (entry.record_size >= uint32_t(4 * index + 4)) std::memcpy(&word, entry.record + 4 * index, 4);
    return word;
}

}  // namespace

// Zero and positive values pass through, so a call whose status doubles as its result can be
// wrapped in place, as SwitchReport does.
int Checked(int status) {
    if (status < 0) throw vorn_tools::Failure(Format("%s (status %d)", qmxsim_status_text(status), status));
    return status;
}

Json DeviceReport() {
    qmxsim_device_state device{};
    Checked(qmxsim_device_state_get(&device));
    // The receiver's pid is null unless a callback is registered; readers must test "registered"
    // before taking it as a number, as StatusText does.
    return {{"open", device.open != 0},
            {"registered", device.registered != 0},
            {"receiver_pid", device.registered ? Json(device.receiver_pid) : Json()},
            {"events_queued", device.events_queued},
            {"events_delivered", device.events_delivered},
            {"events_dropped", device.events_dropped}};
}

// Two words are reported: "reported" and "contacts". The "made" list is drawn from the first,
// where a clear bit means made, so it can differ from what the contacts show.
Json InputsReport() {
    uint32_t reported = 0, raw = 0;
    Checked(qmxsim_inputs_read(&reported, &raw));
    Json ports = Json::array();
    for (int port = 0; port < kInputPorts; ++port) {
        qmxsim_input_port config{};
        // One failing port fails the whole report, so "ports" has an entry for every configured
        // port or there is no report.
        Checked(qmxsim_input_port_get(port, &config));
        ports.push_back({{"port", port},
                         {"enabled", config.enabled != 0},
                         {"bit_mask", config.bit_mask},
                         {"debounce_ms", config.debounce_ms}});
    }
    return {{"reported", reported}, {"contacts", raw}, {"made", NumbersOfSetBits(reported, false)}, {"ports", ports}};
}

Json OutputsReport() {
    uint32_t word = 0;
    Checked(qmxsim_outputs_read(&word));
    // Outputs have the opposite sense to inputs: a set bit means on, so a word of 0x5 lists
    // outputs 1 and 3.
    return {{"levels", word}, {"on", NumbersOfSetBits(word, true)}};
}

// `n` counts from 1 and picks bit n-1 of the contact word.
Json SwitchReport(int n) {
    uint32_t raw = 0;
    Checked(qmxsim_inputs_read(nullptr, &raw));
    // The switch call answers 1 for made, and Checked removes the negative statuses before the
    // comparison. "contacts_made" comes from the raw word instead, where 0 is made: for n = 3 it
    // is true when bit 2 is clear.
    return {{"switch", n}, {"made", Checked(qmxsim_switch_get(n)) == 1}, {"contacts_made", ((raw >> (n - 1)) & 1u) == 0}};
}

// Output numbers start at 1, so an output of 0 marks a meter that is not wired.
Json MeterReport(int meter) {
    qmxsim_meter_state state{};
    Checked(qmxsim_meter_get(meter, &state));
    return {{"meter", meter},         {"wired", state.output != 0},
            {"output", state.output}, {"min_on_ms", state.min_on_ms},
            {"count", state.count},   {"short_pulses", state.short_pulses}};
}

Json HopperReport(int hopper) {
    qmxsim_hopper_state state{};
    Checked(qmxsim_hopper_get(hopper, &state));
    Json report = {{"hopper", hopper}, {"fitted", state.fitted != 0}};
    // An unfitted hopper's report has just these two keys, so a reader must look at "fitted"
    // before any other.
    if (!state.fitted) return report;
    // The bottomless marker is a special value of the coin count. It is turned into a flag, and
    // "coins_left" becomes null, so that nobody takes the marker for a real number of coins.
    bool bottomless = state.coins_left == QMXSIM_HOPPER_BOTTOMLESS;
    // Run time is converted from nanoseconds to seconds: 1500000000 becomes 1.5.
    report.update({{"motor_output", state.config.motor_output},
                   {"motor_active_low", state.config.motor_active_low != 0},
                   {"sensor_switch", state.config.sensor_switch},
                   {"coins_per_second", state.config.coins_per_second},
                   {"coin_ms", state.config.coin_ms},
                   {"motor_on", state.motor_on != 0},
                   {"sensor_made", state.sensor_made != 0},
                   {"coins_out", state.coins_out},
                   {"bottomless", bottomless},
                   {"coins_left", bottomless ? Json() : Json(state.coins_left)},
                   {"motor_run_s", double(state.motor_run_ns) / 1e9},
                   {"jammed", state.jammed != 0},
                   {"coin_resting", state.coin_resting != 0},
                   {"chatter_ms", state.chatter_ms}});
    return report;
}

Json SramReport() {
    qmxsim_sram_geometry geometry{};
    Checked(qmxsim_sram_geometry_get(&geometry));
    char file[512] = "";
    Checked(qmxsim_sram_file(file, sizeof file));
    Json aliases = Json::array();
    for (int bank = 0; bank < QMXSIM_SRAM_BANKS; ++bank) {
        // A negative entry means the bank has no alias. Zero has to count as one, because bank 0
        // is a valid target.
        if (geometry.alias[bank] >= 0) aliases.push_back({{"bank", bank}, {"target", geometry.alias[bank]}});
    }
    return {{"banks", geometry.banks}, {"bank_mib", geometry.bank_mib}, {"file", file}, {"aliases", aliases}};
}

// The board is asked in several separate calls, one group after another, so the parts are not a
// single snapshot if it changes meanwhile.
Json StatusReport() {
    char name[128] = "";
    Checked(qmxsim_board_name(name, sizeof name));
    Json meters = Json::array(), hoppers = Json::array();
    for (int meter = 0; meter < QMXSIM_METERS; ++meter) {
        Json report = MeterReport(meter);
        // Leaving out unwired meters does not renumber the rest: each report carries its own
        // "meter" number, which need not match its place in the array.
        if (report["wired"]) meters.push_back(report);
    }
    for (int hopper = 0; hopper < QMXSIM_HOPPERS; ++hopper) {
        Json report = HopperReport(hopper);
        if (report["fitted"]) hoppers.push_back(report);
    }
    return {{"board", name},    {"device", DeviceReport()}, {"inputs", InputsReport()}, {"outputs", OutputsReport()},
            {"meters", meters}, {"hoppers", hoppers},       {"sram", SramReport()}};
}

// The common fields come first, then those that belong to the request code. JournalEntryText
// recognises the kind of entry by the presence of these later keys, so their names must stay
// distinct between requests.
Json JournalEntryReport(const qmxsim_journal_entry& entry) {
    Json report = {{"seq", entry.seq},
                   {"time_s", double(entry.time_ns) / 1e9},
                   {"pid", entry.pid},
                   {"request", RequestName(entry.code)},
                   {"code", entry.code},
                   {"access", entry.access == QMXSIM_ACCESS_SET   ? "SET"
                              : entry.access == QMXSIM_ACCESS_GET ? "GET"
                                                                  : "?"},
                   {"status", entry.status},
                   {"injected", entry.injected != 0}};
    // With no record there is nothing to decode, and the entry keeps the common fields alone.
    if (entry.record_size == 0) return report;
    switch (entry.code) {
        case QMXSIM_CODE_DEVICE: report["op"] = RecordWord(entry, 0); break;
        // The select word is the second word of the record, while the data comes from the entry's
        // own field.
        case QMXSIM_CODE_PORT: report.update({{"select", RecordWord(entry, 1)}, {"data", entry.data}}); break;
        case QMXSIM_CODE_INPUT_CONFIG:
            report.update({{"command", RecordWord(entry, 0)},
                           {"port_mask", RecordWord(entry, 1)},
                           {"enable", entry.record[12]},
                           {"debounce", entry.record[13]},
                           {"bit_mask", entry.record[14]}});
            break;
        // Bank mask, address and length are taken from fields of the entry, not decoded from the
        // record bytes.
        case QMXSIM_CODE_SRAM:
            report.update(
                {{"bank_mask", entry.sram_bank_mask}, {"address", entry.sram_address}, {"length", entry.sram_length}});
            break;
        default: break;
    }
    return report;
}

std::string MeterText(const Json& m) {
    return Format("  meter %2d  output %2d  min %3u ms  count %u  short pulses %u\n", m["meter"].get<int>(),
                  m["output"].get<int>(), m["min_on_ms"].get<unsigned>(), m["count"].get<unsigned>(),
                  m["short_pulses"].get<unsigned>());
}

// Takes a HopperReport value, fitted or not, and ends with a newline in both cases.
std::string HopperText(const Json& h) {
    int hopper = h["hopper"];
    if (!h["fitted"]) return Format("  hopper %d  not fitted\n", hopper);
    // The count is null for a bottomless hopper, so it may be converted only on the other branch.
    std::string left = h["bottomless"] ? "bottomless" : std::to_string(h["coins_left"].get<int>());
    std::string text = Format("  hopper %d  motor out %d (%s)  sensor sw %d (%s)  %.2f coins/s  %u ms/coin\n", hopper,
                              h["motor_output"].get<int>(), h["motor_on"] ? "running" : "stopped",
                              h["sensor_switch"].get<int>(), h["sensor_made"] ? "made" : "open",
                              h["coins_per_second"].get<double>(), h["coin_ms"].get<unsigned>());
    text += Format("            coins out %u  left %s  run %.3f s%s%s", h["coins_out"].get<unsigned>(), left.c_str(),
                   h["motor_run_s"].get<double>(), h["jammed"] ? "  JAMMED" : "",
                   h["coin_resting"] ? "  coin resting" : "");
    // Chatter is shown only when it is set; the line is closed afterwards, so optional parts can
    // still be appended here.
    if (h["chatter_ms"] != 0) text += Format("  chatter %u ms", h["chatter_ms"].get<unsigned>());
    return text + "\n";
}

std::string SramText(const Json& s) {
    std::string text = Format("sram     %d bank(s) of %d MiB, file %s\n", s["banks"].get<int>(),
                              s["bank_mib"].get<int>(), s["file"].get<std::string>().c_str());
    // Banks without an alias are absent from the list, so an unaliased board gets the first line
    // alone.
    for (const Json& alias : s["aliases"]) {
        text += Format("  bank %d answers on bank %d\n", alias["bank"].get<int>(), alias["target"].get<int>());
    }
    return text;
}

// Expects a complete StatusReport value. The text is assembled in pieces, which keeps each Format
// call within its buffer limit however many ports, meters and hoppers there are.
std::string StatusText(const Json& status) {
    const Json& device = status["device"];
    std::string text = Format("board    %s  device %s  callback %s", status["board"].get<std::string>().c_str(),
                              device["open"] ? "open" : "closed", device["registered"] ? "registered" : "none");
    if (device["registered"]) text += Format(" (pid %d)", device["receiver_pid"].get<int>());
    text += Format("  events %llu queued, %llu delivered, %llu dropped\n",
                   device["events_queued"].get<unsigned long long>(),
                   device["events_delivered"].get<unsigned long long>(),
                   device["events_dropped"].get<unsigned long long>());
    const Json& inputs = status["inputs"];
    // The same word is printed in binary and in hex. For 0xFFFFFFFE the last binary digit is 0,
    // which reads as switch 1 made.
    uint32_t reported = inputs["reported"], contacts = inputs["contacts"];
    text += "inputs   (bit n-1 = switch n, 0 = made; port 0 is the top byte)\n";
    text += Format("  reported  %s  0x%08X\n", Bits(reported).c_str(), reported);
    text += Format("  contacts  %s  0x%08X\n", Bits(contacts).c_str(), contacts);
    text += "  made:" + Numbers(inputs["made"]) + "\n";
    text += "  port  enabled  bits  debounce\n";
    for (const Json& port : inputs["ports"]) {
        text += Format("  %4d  %7s  0x%02X  %5u ms\n", port["port"].get<int>(), port["enabled"] ? "yes" : "no",
                       port["bit_mask"].get<unsigned>(), port["debounce_ms"].get<unsigned>());
    }
    uint32_t levels = status["outputs"]["levels"];
    text += "outputs  (bit n-1 = output n, 1 = on; port 0 is the low byte)\n";
    text += Format("  levels    %s  0x%08X\n", Bits(levels).c_str(), levels);
    text += "  on:" + Numbers(status["outputs"]["on"]) + "\n";
    text += "meters\n";
    // The heading is printed even when no meter is wired; the same goes for hoppers below.
    for (const Json& meter : status["meters"]) text += MeterText(meter);
    text += "hoppers\n";
    for (const Json& hopper : status["hoppers"]) text += HopperText(hopper);
    return text + SramText(status["sram"]);
}

// Gives one line without a final newline, unlike MeterText and HopperText, so the caller has to
// end it.
std::string JournalEntryText(const Json& e) {
    std::string text = Format("%6llu %12.6f pid %-7d %-12s %-3s", e["seq"].get<unsigned long long>(),
                              e["time_s"].get<double>(), e["pid"].get<int>(), e["request"].get<std::string>().c_str(),
                              e["access"].get<std::string>().c_str());
    if (e.contains("select"))
        text += Format(" select 0x%06X data 0x%02X", e["select"].get<unsigned>(), e["data"].get<unsigned>());
    if (e.contains("op")) text += Format(" op %u", e["op"].get<unsigned>());
    // One key stands for the whole group: the report adds all the input configuration fields
    // together or none of them.
    if (e.contains("port_mask")) {
        text += Format(" cmd 0x%08X ports 0x%08X enable %u debounce %u bits 0x%02X", e["command"].get<unsigned>(),
                       e["port_mask"].get<unsigned>(), e["enable"].get<unsigned>(), e["debounce"].get<unsigned>(),
                       e["bit_mask"].get<unsigned>());
    }
    if (e.contains("bank_mask")) {
        text += Format(" bank 0x%02X address 0x%06X length %u", e["bank_mask"].get<unsigned>(),
                       e["address"].get<unsigned>(), e["length"].get<unsigned>());
    }
    // The status closes every line, whatever fields came before it.
    return text + Format("  -> %d%s", e["status"].get<int>(), e["injected"] ? " (injected)" : "");
}

}  // namespace vorn_board
