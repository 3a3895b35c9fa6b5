#include "board_watch.h"

#include <chrono>
#include <optional>

#include "tool_cli.h"

namespace vorn_board::serve {

namespace {

using namespace std::chrono_literals;

constexpr auto kHistoryTick = 5ms;
constexpr int kStateTicks = 4;  // meters, hoppers and the device every 20 ms

const char* InputKindName(int kind) {
    switch (kind) {
        case QMXSIM_INPUT_SWITCH: return "switch";
        case QMXSIM_INPUT_PULSE: return "pulse";
        case QMXSIM_INPUT_PULSE_END: return "pulse_end";
        case QMXSIM_INPUT_HOPPER_FILL: return "hopper_fill";
        case QMXSIM_INPUT_HOPPER_FAULT: return "hopper_fault";
        default: return "?";
    }
}

// Reads a ring from after `seq` on, in chunks; calls `take` for each entry,
// `gap` with the number of entries lost before one.
template <typename Entry, typename Take, typename Gap>
void ReadRing(int (*read)(uint64_t, Entry*, int), uint64_t& seq, Take take, Gap gap) {
    static thread_local std::vector<Entry> buffer(1024);
    for (;;) {
        int count = read(seq, buffer.data(), static_cast<int>(buffer.size()));
        if (count <= 0) return;
        for (int i = 0; i < count; ++i) {
            if (seq != 0 && buffer[i].seq > seq + 1) gap(buffer[i].seq - seq - 1);
            take(buffer[i]);
            seq = buffer[i].seq;
        }
        if (count < static_cast<int>(buffer.size())) return;
    }
}

Json GapJson(const char* history, uint64_t missed) { return {{"history", history}, {"missed", missed}}; }

}  // namespace

Json OutputChangeJson(const qmxsim_output_change& change) {
    return {{"seq", change.seq}, {"t_ns", change.time_ns}, {"old", change.old_word}, {"new", change.new_word}};
}

Json InputChangeJson(const qmxsim_input_change& change) {
    Json json = {{"seq", change.seq},
                 {"t_ns", change.time_ns},
                 {"kind", InputKindName(change.kind)},
                 {"target", change.target},
                 {"value", change.value}};
    if (change.kind == QMXSIM_INPUT_HOPPER_FAULT) json["fault"] = change.fault;
    return json;
}

Json PanelState() {
    char name[128] = "";
    Checked(qmxsim_board_name(name, sizeof name));
    uint32_t reported = 0, contacts = 0, outputs = 0;
    Checked(qmxsim_inputs_read(&reported, &contacts));
    Checked(qmxsim_outputs_read(&outputs));
    Json meters = Json::array(), hoppers = Json::array();
    for (int meter = 0; meter < QMXSIM_METERS; ++meter) meters.push_back(MeterReport(meter));
    for (int hopper = 0; hopper < QMXSIM_HOPPERS; ++hopper) hoppers.push_back(HopperReport(hopper));
    Json sram = SramReport();
    return {{"board", name},
            {"now_ns", qmxsim_now_ns()},
            {"device", DeviceReport()},
            {"inputs", {{"reported", reported}, {"contacts", contacts}}},
            {"outputs", outputs},
            {"meters", meters},
            {"hoppers", hoppers},
            {"sram", {{"banks", sram["banks"]}, {"bank_mib", sram["bank_mib"]}}}};
}

Json PanelHistory() {
    Json outputs = Json::array(), inputs = Json::array();
    uint64_t outputSeq = 0, inputSeq = 0;
    auto none = [](uint64_t) {};
    ReadRing<qmxsim_output_change>(
        qmxsim_output_history, outputSeq, [&](const auto& c) { outputs.push_back(OutputChangeJson(c)); }, none);
    ReadRing<qmxsim_input_change>(
        qmxsim_input_history, inputSeq, [&](const auto& c) { inputs.push_back(InputChangeJson(c)); }, none);
    return {{"now_ns", qmxsim_now_ns()}, {"outputs", outputs}, {"inputs", inputs}};
}

BoardWatch::BoardWatch(EventLog& log) : log_(log) {
    CatchUp();
    thread_ = std::thread([this] { Run(); });
}

BoardWatch::~BoardWatch() {
    stop_ = true;
    thread_.join();
}

void BoardWatch::CatchUp() {
    // The stream starts with the state; only what comes later is an event.
    ReadRing<qmxsim_output_change>(
        qmxsim_output_history, outputSeq_, [this](const auto& change) { outputTime_ = change.time_ns; }, [](uint64_t) {});
    ReadRing<qmxsim_input_change>(
        qmxsim_input_history, inputSeq_, [](const auto&) {}, [](uint64_t) {});
    journalSeq_ = qmxsim_journal_last_seq();
    qmxsim_inputs_read(&reported_, &contacts_);
    for (int meter = 0; meter < QMXSIM_METERS; ++meter) meters_[meter] = MeterReport(meter);
    for (int hopper = 0; hopper < QMXSIM_HOPPERS; ++hopper) hoppers_[hopper] = HopperReport(hopper);
    device_ = DeviceReport();
}

void BoardWatch::Run() {
    for (int tick = 0; !stop_; ++tick) {
        try {
            TakeOutputs();
            TakeInputs();
            TakeJournal();
            if (tick % kStateTicks == 0) TakeStates();
        } catch (const vorn_tools::Failure&) {
            // The board is gone for a moment (powered off); it comes back on its next attach.
        }
        std::this_thread::sleep_for(kHistoryTick);
    }
}

void BoardWatch::Publish(const char* name, const Json& data) { log_.Publish(name, data.dump()); }

// A reset (or a clear) restarts the output history's numbers: the last change
// read is then no longer where it was.
bool BoardWatch::OutputHistoryRestarted() const {
    if (outputSeq_ == 0) return false;
    qmxsim_output_change last{};
    int count = Checked(qmxsim_output_history(outputSeq_ - 1, &last, 1));
    return count == 0 || last.seq != outputSeq_ || last.time_ns != outputTime_;
}

void BoardWatch::TakeOutputs() {
    if (OutputHistoryRestarted()) {
        outputSeq_ = inputSeq_ = 0;
        CatchUp();
        Publish("state", PanelState());
        return;
    }
    Json changes = Json::array();
    ReadRing<qmxsim_output_change>(
        qmxsim_output_history, outputSeq_,
        [&](const qmxsim_output_change& change) {
            changes.push_back(OutputChangeJson(change));
            outputTime_ = change.time_ns;
        },
        [&](uint64_t missed) { Publish("gap", GapJson("outputs", missed)); });
    if (!changes.empty()) Publish("outputs", {{"changes", changes}});
}

namespace {

// The contacts after a change the control API made to a switch, if it was one.
std::optional<uint32_t> ContactsAfter(uint32_t contacts, const qmxsim_input_change& change) {
    if (change.target < 1 || change.target > 32) return std::nullopt;
    uint32_t mask = 1u << (change.target - 1);
    switch (change.kind) {
        case QMXSIM_INPUT_SWITCH: return change.value ? contacts & ~mask : contacts | mask;
        case QMXSIM_INPUT_PULSE: return contacts & ~mask;
        case QMXSIM_INPUT_PULSE_END: return contacts | mask;
        default: return std::nullopt;
    }
}

}  // namespace

void BoardWatch::TakeInputs() {
    Json changes = Json::array();
    // Switches set and pulsed come with their board time from the history; what
    // else moved the contacts (a hopper's sensor) or the debounced levels comes
    // at the time it was seen.
    ReadRing<qmxsim_input_change>(
        qmxsim_input_history, inputSeq_,
        [&](const qmxsim_input_change& change) {
            changes.push_back(InputChangeJson(change));
            auto after = ContactsAfter(contacts_, change);
            if (!after || *after == contacts_) return;
            contacts_ = *after;
            Publish("inputs", {{"t_ns", change.time_ns}, {"reported", reported_}, {"contacts", contacts_}});
        },
        [&](uint64_t missed) { Publish("gap", GapJson("inputs", missed)); });
    if (!changes.empty()) Publish("input_history", {{"changes", changes}});
    // Read after the history: a change it does not hold yet comes a little late
    // here, never as a glitch.
    uint32_t reported = 0, contacts = 0;
    Checked(qmxsim_inputs_read(&reported, &contacts));
    if (reported == reported_ && contacts == contacts_) return;
    reported_ = reported;
    contacts_ = contacts;
    Publish("inputs", {{"t_ns", qmxsim_now_ns()}, {"reported", reported}, {"contacts", contacts}});
}

void BoardWatch::TakeJournal() {
    Json entries = Json::array(), writes = Json::array();
    ReadRing<qmxsim_journal_entry>(
        qmxsim_journal_read, journalSeq_,
        [&](const qmxsim_journal_entry& entry) {
            entries.push_back(JournalEntryReport(entry));
            if (entry.code == QMXSIM_CODE_SRAM && entry.access == QMXSIM_ACCESS_SET && entry.status == 0) {
                writes.push_back({{"t_ns", entry.time_ns},
                                  {"bank_mask", entry.sram_bank_mask},
                                  {"address", entry.sram_address},
                                  {"length", entry.sram_length}});
            }
        },
        [&](uint64_t missed) { Publish("gap", GapJson("journal", missed)); });
    if (!entries.empty()) Publish("journal", {{"entries", entries}});
    if (!writes.empty()) Publish("sram_write", {{"writes", writes}});
}

void BoardWatch::TakeStates() {
    Json meters = Json::array(), hoppers = Json::array();
    for (int meter = 0; meter < QMXSIM_METERS; ++meter) {
        Json now = MeterReport(meter);
        if (now != meters_[meter]) meters.push_back(meters_[meter] = now);
    }
    for (int hopper = 0; hopper < QMXSIM_HOPPERS; ++hopper) {
        Json now = HopperReport(hopper);
        Json before = hoppers_[hopper];
        hoppers_[hopper] = now;
        // The motor's run time grows while it runs: a change of its own is no news.
        if (now.contains("motor_run_s")) before["motor_run_s"] = now["motor_run_s"];
        if (now != before) hoppers.push_back(now);
    }
    if (!meters.empty()) Publish("meters", {{"meters", meters}});
    if (!hoppers.empty()) Publish("hoppers", {{"hoppers", hoppers}});
    Json device = DeviceReport();
    // The event counters move with every switch event; the page wants open/registered.
    if (device["open"] != device_["open"] || device["registered"] != device_["registered"] ||
        device["receiver_pid"] != device_["receiver_pid"]) {
        Publish("device", device);
    }
    device_ = device;
}

}  // namespace vorn_board::serve
