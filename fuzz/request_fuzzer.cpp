// The simulated board's request entry, fuzzed: records of random bytes under
// every code and access, good and bad, their pointers aimed at memory of this
// process or null, between moves of the world (switches, the board clock).
// After every request the board must have answered as the driver records and
// qmxsim.h promise; a broken promise ends the run like a crash.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "driver/driver_records.h"
#include "fuzz/promise.h"
#include "fuzz/ranges.h"
#include "sim/qmxsim.h"

// Each fuzz input becomes at most 64 steps on one board that is powered on once per process and
// keeps its state between inputs. MakeRequest shapes a request, Send hands the board a copy of its
// record, and CheckAnswer holds the status, the changed copy and the next journal entry against
// what was sent. WriteAndReadBack makes its calls without CheckAnswer. Both paths must move
// g_journalSeen on by one for each request, or the next journal check fails.
extern "C" int32_t QMX_CTLCODE(uint32_t code, uint32_t access, void* request);

namespace {

using namespace vorn::fuzz;

constexpr int kMaxSteps = 64;
constexpr uint32_t kBufferSize = 512;
constexpr uint64_t kNsPerMs = 1000 * 1000;

std::string g_folder;
uint64_t g_journalSeen = 0;

// Events as the driver records describe them.
void VORN_CDECL Receiver(int32_t event, uint32_t port, uint32_t bit, int32_t level) {
    PROMISE(event == EVENT_INPUT_CHANGE);
    // Four ports of eight bits cover the 32 switches.
    PROMISE(port <= 3 && bit <= 7);
    PROMISE(level == EVENT_LEVEL_LOW || level == 1);
}

void LeaveTheBoard() {
    qmxsim_power_off();
    // The error_code overload keeps a failed removal from throwing out of an exit handler, which
    // would terminate the process.
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
}

// A board of its own, on a clock that moves only when told to.
void EnterTheBoard() {
    // The process id goes into both the folder and the board name, so fuzzers running side by side
    // do not share either.
    std::string id = std::to_string(getpid());
    g_folder = (std::filesystem::temp_directory_path() / ("qmxsim-fuzz-" + id)).string();
    std::filesystem::create_directories(g_folder);
    setenv("QMXSIM_BOARD", ("vt" + id + "_requests").c_str(), 1);
    setenv("QMXSIM_SRAM_FILE", (g_folder + "/board.sram").c_str(), 1);
    PROMISE(qmxsim_power_on() == QMXSIM_OK);
    PROMISE(qmxsim_clock_set_manual(1) == QMXSIM_OK);
    // Registered after g_folder was constructed, so it runs before that string is destroyed.
    std::atexit(LeaveTheBoard);
}

// The range test relies on the codes running downwards: QMXSIM_E_UNKNOWN_CODE is its highest value
// and QMXSIM_E_BAD_FIELD its lowest.
bool KnownStatus(int32_t status) {
    return status == QMXSIM_OK || (status <= QMXSIM_E_UNKNOWN_CODE && status >= QMXSIM_E_BAD_FIELD) ||
           status == QMXSIM_E_BOARD_FULL || status == QMXSIM_E_SRAM_FILE;
}

// The byte view lets one random fill and one memcmp serve every kind of record; comparisons cover
// only the first RecordSize(code) bytes.
union Record {
    DeviceControlRequest device;
    InputConfigRequest input;
    PortRequest port;
    SramRequest sram;
    uint8_t bytes[32];
};

struct Request {
    uint32_t code;
    uint32_t access;
    bool null;
    Record record;
};

// Shared by all SRAM requests and not cleared between them, so a read has to overwrite what
// earlier ones left.
std::array<uint8_t, kBufferSize> g_buffer;

// Random bytes, with the fields the board reads drawn mostly from what it knows.
Request MakeRequest(FuzzedDataProvider& in) {
    static constexpr uint32_t kCodes[] = {CTL_DEVICE, CTL_INPUT_CONFIG, CTL_PORT, CTL_SRAM, 0, 0x020F0201};
    static constexpr uint32_t kAccesses[] = {ACCESS_SET, ACCESS_GET, 0, ACCESS_SET | ACCESS_GET};
    Request r{};
    r.code = in.ConsumeProbability<float>() < 0.9f ? in.PickValueInArray(kCodes) : in.ConsumeIntegral<uint32_t>();
    r.access = in.ConsumeProbability<float>() < 0.9f ? in.PickValueInArray(kAccesses) : Number(in);
    r.null = in.ConsumeProbability<float>() < 0.05f;
    std::string bytes = in.ConsumeBytesAsString(sizeof r.record);
    // Near the end of the input fewer bytes come back than were asked for, so the copy goes by the
    // string's own size.
    std::memcpy(r.record.bytes, bytes.data(), bytes.size());
    // One record in five or so keeps its random command, so that refusals are exercised too.
    bool shaped = in.ConsumeProbability<float>() < 0.8f;
    switch (r.code) {
        case CTL_DEVICE: {
            static constexpr uint32_t kOps[] = {DEVICE_OP_OPEN, DEVICE_OP_REGISTER, DEVICE_OP_CLOSE, 0, 3};
            if (shaped) r.record.device.op = in.PickValueInArray(kOps);
            // Set even in an unshaped record: random bytes here would be a function address that
            // the board might call.
            r.record.device.callback = in.ConsumeBool() ? Receiver : nullptr;
            break;
        }
        case CTL_INPUT_CONFIG:
            if (shaped) r.record.input.command = in.ConsumeBool() ? INPUT_CMD_ENABLE : INPUT_CMD_DEBOUNCE;
            r.record.input.portMask = Number(in);
            break;
        case CTL_PORT: {
            // Port 4 is one past the four that PortOf looks for.
            int port = in.ConsumeIntegralInRange(0, 4);
            if (shaped) r.record.port.command = PORT_CMD;
            r.record.port.select = in.ConsumeBool()
                                       ? (r.access == ACCESS_GET ? PORT_SELECT_INPUT(port) : PORT_SELECT_OUTPUT(port))
                                       : Number(in);
            break;
        }
        case CTL_SRAM: {
            if (shaped) r.record.sram.command = SRAM_CMD;
            bool none = in.ConsumeProbability<float>() < 0.1f;
            r.record.sram.buffer = none ? nullptr : g_buffer.data();
            // The caller's buffer must hold `length` bytes: only a null one may claim more.
            r.record.sram.length = none ? Number(in) : in.ConsumeIntegralInRange<uint32_t>(0, kBufferSize);
            r.record.sram.address = Number(in);
            break;
        }
        default: break;
    }
    return r;
}

// Port 0 is the top byte: it shifts by 24, port 3 by 0. OutputPort counts the other way, with port
// 0 in the lowest byte.
uint8_t InputPort(int port) {
    uint32_t reported = 0;
    PROMISE(qmxsim_inputs_read(&reported, nullptr) == QMXSIM_OK);
    return static_cast<uint8_t>(reported >> (8 * (3 - port)));
}

uint8_t OutputPort(int port) {
    uint32_t word = 0;
    PROMISE(qmxsim_outputs_read(&word) == QMXSIM_OK);
    return static_cast<uint8_t>(word >> (8 * port));
}

// Only an exact single-port select matches: first << 2 gives 2, while two ports combined give -1.
int PortOf(uint32_t select, uint32_t first) {
    for (int port = 0; port < 4; ++port) {
        if (select == first << port) return port;
    }
    return -1;
}

// The board's answer, the journal's account of it and what it did.
void CheckAnswer(const Request& sent, const Record& after, int32_t status) {
    PROMISE(KnownStatus(status));
    std::size_t size = vorn::driver::RecordSize(sent.code);
    if (size == 0) PROMISE(status == QMXSIM_E_UNKNOWN_CODE);
    if (size != 0 && sent.null) PROMISE(status == QMXSIM_E_NULL_REQUEST);

    qmxsim_journal_entry entry{};
    PROMISE(qmxsim_journal_read(g_journalSeen, &entry, 1) == 1);
    PROMISE(entry.seq == g_journalSeen + 1);  // every request, once, in order
    g_journalSeen = entry.seq;
    PROMISE(entry.code == sent.code && entry.access == sent.access && entry.status == status);
    PROMISE(entry.record_size == (sent.null ? 0 : size));
    if (sent.null || size == 0) return;
    // The journal must hold the record as it was sent, before a port read filled in its data.
    PROMISE(std::memcmp(entry.record, sent.record.bytes, size) == 0);

    bool portRead = sent.code == CTL_PORT && sent.access == ACCESS_GET;
    Record unchanged = after;
    // Putting the sent data back lets the comparison below cover all the other fields of a port
    // read.
    if (portRead) unchanged.port.data = sent.record.port.data;
    PROMISE(std::memcmp(unchanged.bytes, sent.record.bytes, size) == 0);  // only a read's data is written
    if (status != QMXSIM_OK) return;

    switch (sent.code) {
        case CTL_PORT: {
            // A successful port request that is not a read is judged as an output write, whatever
            // its access value was.
            int port = PortOf(sent.record.port.select, portRead ? PORT_SELECT_INPUT(0) : PORT_SELECT_OUTPUT(0));
            PROMISE(port >= 0 && sent.record.port.command == PORT_CMD);
            PROMISE(portRead ? after.port.data == InputPort(port) : OutputPort(port) == sent.record.port.data);
            break;
        }
        case CTL_DEVICE: {
            qmxsim_device_state device{};
            PROMISE(qmxsim_device_state_get(&device) == QMXSIM_OK);
            if (sent.record.device.op == DEVICE_OP_OPEN) PROMISE(device.open == 1);
            if (sent.record.device.op == DEVICE_OP_CLOSE) PROMISE(device.open == 0);
            if (sent.record.device.op == DEVICE_OP_REGISTER) PROMISE(sent.record.device.callback != nullptr);
            break;
        }
        case CTL_SRAM: {
            const SramRequest& sram = sent.record.sram;
            PROMISE(sram.command == SRAM_CMD && (sram.buffer != nullptr || sram.length == 0));
            if (sent.access == ACCESS_GET && sram.bankMask == 0) {
                // A length above 0 implies a buffer by the promise above, and that buffer is
                // g_buffer, so i stays below kBufferSize.
                for (uint32_t i = 0; i < sram.length; ++i) PROMISE(g_buffer[i] == 0xFF);  // nothing answers
            }
            break;
        }
        default: break;
    }
}

void Send(const Request& request) {
    // The board may write into its record, so it gets a copy and the request stays as sent for the
    // comparison.
    Record record = request.record;
    int32_t status = QMX_CTLCODE(request.code, request.access, request.null ? nullptr : &record);
    CheckAnswer(request, record, status);
}

// A write and a read of the same cells: the read gives back what was written.
void WriteAndReadBack(FuzzedDataProvider& in) {
    SramRequest write{};
    write.command = SRAM_CMD;
    write.address = Number(in);
    write.length = in.ConsumeIntegralInRange<uint32_t>(1, kBufferSize);
    // At least one bank, since a read with mask 0 yields 0xFF bytes instead of stored ones.
    write.bankMask = in.ConsumeIntegralInRange<uint8_t>(1, 255);
    std::array<uint8_t, kBufferSize> written{}, read{};
    std::string bytes = in.ConsumeBytesAsString(write.length);
    // If the input runs short, the rest of the written block stays zero and is still written and
    // compared.
    std::memcpy(written.data(), bytes.data(), bytes.size());
    write.buffer = written.data();
    SramRequest back = write;
    // A separate buffer, so that a read that delivers nothing cannot pass by finding the written
    // bytes in place.
    back.buffer = read.data();
    PROMISE(QMX_CTLCODE(CTL_SRAM, ACCESS_SET, &write) == QMXSIM_OK);
    PROMISE(QMX_CTLCODE(CTL_SRAM, ACCESS_GET, &back) == QMXSIM_OK);
    PROMISE(std::memcmp(written.data(), read.data(), write.length) == 0);
    // With 10 seen, the write is entry 11 and the read 12; without this step the next CheckAnswer
    // would take entry 11 for its own request.
    g_journalSeen += 2;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnterTheBoard();
    // Read after power-on, so entries already in the journal are not taken for the first
    // request's.
    g_journalSeen = qmxsim_journal_last_seq();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    for (int step = 0; step < kMaxSteps && in.remaining_bytes() > 0; ++step) {
        switch (in.ConsumeIntegralInRange(0, 5)) {
            case 0:
                qmxsim_switch_set(static_cast<int>(in.ConsumeIntegralInRange<uint32_t>(1, 32)), in.ConsumeBool());
                break;
            // The remainder comes before the multiplication, keeping each move under a second and
            // the product from overflowing: UINT64_MAX leaves 615, so the clock moves 615,000,000
            // ns.
            case 1: qmxsim_clock_advance(Duration(in) % 1000 * kNsPerMs); break;
            case 2: WriteAndReadBack(in); break;
            // Values 3 to 5 land here, so about half of the steps are requests.
            default: Send(MakeRequest(in)); break;
        }
    }
    return 0;
}
