// QMX_CTLCODE: the driver's single entry. Each call checks its request, lets
// an injected fault answer instead, carries it out on the board and writes it
// to the journal, all in one hold of the board lock; a held request's caller
// then waits, the lock let go.
#include <cstring>

#include "sim/board_session.h"
#include "sim/events.h"
#include "sim/exports.h"
#include "sim/faults.h"
#include "sim/inputs.h"
#include "sim/outputs.h"
#include "sim/request_hold.h"
#include "sim/sram.h"
#include "sim/this_process.h"

namespace qmxsim {
namespace {

constexpr int kPortsEachWay = 4;  // input ports 0..3, output ports 0..3

using vorn::driver::RecordSize;

// The port a select names (exactly one bit of the direction's range), or -1.
int PortOfSelect(uint32_t select, uint32_t first_bit) {
    for (int port = 0; port < kPortsEachWay; ++port) {
        if (select == (first_bit << port)) return port;
    }
    return -1;
}

int32_t CheckDevice(uint32_t access, const DeviceControlRequest& request, RequestKey& key) {
    if (access != ACCESS_SET) return QMXSIM_E_BAD_ACCESS;
    if (request.op != DEVICE_OP_OPEN && request.op != DEVICE_OP_REGISTER && request.op != DEVICE_OP_CLOSE) {
        return QMXSIM_E_BAD_COMMAND;
    }
    // Deliver skips a null callback but still counts the events as delivered, so a registration
    // without one would swallow them silently.
    if (request.op == DEVICE_OP_REGISTER && request.callback == nullptr) return QMXSIM_E_BAD_FIELD;
    key.command = request.op;
    return QMXSIM_OK;
}

int32_t CheckInputConfig(uint32_t access, const InputConfigRequest& request, RequestKey& key) {
    if (access != ACCESS_SET) return QMXSIM_E_BAD_ACCESS;
    if (request.command != INPUT_CMD_ENABLE && request.command != INPUT_CMD_DEBOUNCE) return QMXSIM_E_BAD_COMMAND;
    key.command = request.command;
    // Kept in the key so that the fault lookup knows which ports the request is about.
    key.port_mask = request.portMask;
    return QMXSIM_OK;
}

int32_t CheckPort(uint32_t access, const PortRequest& request, RequestKey& key) {
    if (access != ACCESS_GET && access != ACCESS_SET) return QMXSIM_E_BAD_ACCESS;
    if (request.command != PORT_CMD) return QMXSIM_E_BAD_COMMAND;
    // The access chooses the range: a read must name an input port and a write an output port. An
    // output select in a read is therefore a bad select. Port 2 ends up as mask 4 in the key.
    int port = PortOfSelect(request.select, access == ACCESS_GET ? PORT_SELECT_INPUT(0) : PORT_SELECT_OUTPUT(0));
    if (port < 0) return QMXSIM_E_BAD_SELECT;
    key.command = request.command;
    key.port_mask = 1u << port;
    return QMXSIM_OK;
}

int32_t CheckSram(uint32_t access, const SramRequest& request, RequestKey& key) {
    if (access != ACCESS_GET && access != ACCESS_SET) return QMXSIM_E_BAD_ACCESS;
    if (request.command != SRAM_CMD) return QMXSIM_E_BAD_COMMAND;
    // A null buffer with length 0 is accepted, and RunSram returns before it would use the buffer.
    if (request.buffer == nullptr && request.length != 0) return QMXSIM_E_NULL_BUFFER;
    key.command = request.command;
    key.bank_mask = request.bankMask;
    return QMXSIM_OK;
}

int32_t CheckRequest(uint32_t code, uint32_t access, const void* request, RequestKey& key) {
    key = RequestKey{code, access, 0, 0, 0};
    if (RecordSize(code) == 0) return QMXSIM_E_UNKNOWN_CODE;
    if (request == nullptr) return QMXSIM_E_NULL_REQUEST;
    switch (code) {
        case CTL_DEVICE: return CheckDevice(access, *static_cast<const DeviceControlRequest*>(request), key);
        case CTL_INPUT_CONFIG: return CheckInputConfig(access, *static_cast<const InputConfigRequest*>(request), key);
        case CTL_PORT: return CheckPort(access, *static_cast<const PortRequest*>(request), key);
        default: return CheckSram(access, *static_cast<const SramRequest*>(request), key);
    }
}

int32_t RunDevice(BoardSession& session, const DeviceControlRequest& request) {
    Board& board = session.board();
    switch (request.op) {
        case DEVICE_OP_OPEN: board.device.open = 1; return QMXSIM_OK;
        case DEVICE_OP_CLOSE:
            board.device.open = 0;
            UnregisterReceiver(board);
            return QMXSIM_OK;
        default: {
            Mapping& mapping = session.mapping();
            int slot = mapping.slot.load(std::memory_order_acquire);
            if (slot < 0) return QMXSIM_E_BOARD_FULL;
            mapping.callback.store(request.callback, std::memory_order_release);
            RegisterReceiver(board, slot, mapping.slot_generation.load(std::memory_order_relaxed));
            return QMXSIM_OK;
        }
    }
}

int32_t RunInputConfig(Board& board, const InputConfigRequest& request) {
    if (request.command == INPUT_CMD_ENABLE) {
        ConfigureInputEnable(board, request.portMask, request.enable, request.bitMask);
    } else {
        ConfigureDebounce(board, request.portMask, request.debounce);
    }
    return QMXSIM_OK;
}

int32_t RunPort(BoardSession& session, uint32_t access, PortRequest& request) {
    if (access == ACCESS_GET) {
        request.data = ReportedInputPort(session.board(), PortOfSelect(request.select, PORT_SELECT_INPUT(0)));
    } else {
        WriteOutputPort(session.board(), PortOfSelect(request.select, PORT_SELECT_OUTPUT(0)), request.data, session.now());
    }
    return QMXSIM_OK;
}

int32_t RunSram(BoardSession& session, uint32_t access, const SramRequest& request) {
    // An empty transfer succeeds before the cells are asked for, so it does not depend on the SRAM
    // file.
    if (request.length == 0) return QMXSIM_OK;
    uint8_t* cells = SramCells(session.mapping());
    if (!cells) return QMXSIM_E_SRAM_FILE;
    auto* buffer = static_cast<uint8_t*>(request.buffer);
    if (access == ACCESS_GET) {
        SramRead(session.board().sram, cells, request.bankMask, request.address, buffer, request.length);
    } else {
        SramWrite(session.board().sram, cells, request.bankMask, request.address, buffer, request.length);
    }
    return QMXSIM_OK;
}

int32_t RunRequest(BoardSession& session, uint32_t code, uint32_t access, void* request) {
    switch (code) {
        case CTL_DEVICE: return RunDevice(session, *static_cast<DeviceControlRequest*>(request));
        case CTL_INPUT_CONFIG: return RunInputConfig(session.board(), *static_cast<InputConfigRequest*>(request));
        case CTL_PORT: return RunPort(session, access, *static_cast<PortRequest*>(request));
        default: return RunSram(session, access, *static_cast<SramRequest*>(request));
    }
}

// Records the request as it arrived, before the checks, so refused requests reach the journal too.
// A null request leaves the record empty, and an unknown code has size 0 and copies no bytes.
qmxsim_journal_entry StartEntry(uint64_t now, uint32_t code, uint32_t access, const void* request) {
    qmxsim_journal_entry entry{};
    entry.time_ns = now;
    entry.pid = CurrentProcessId();
    entry.code = code;
    entry.access = access;
    if (request == nullptr) return entry;
    entry.record_size = static_cast<uint32_t>(RecordSize(code));
    // entry.record must be able to hold the largest request type, as the size comes from
    // RecordSize alone.
    std::memcpy(entry.record, request, entry.record_size);
    // For a port read this is only what the caller left in the field; HandleRequest replaces it
    // once the read has succeeded.
    if (code == CTL_PORT) entry.data = static_cast<const PortRequest*>(request)->data;
    if (code == CTL_SRAM) {
        const auto& sram = *static_cast<const SramRequest*>(request);
        entry.sram_address = sram.address;
        entry.sram_length = sram.length;
        entry.sram_bank_mask = sram.bankMask;
    }
    return entry;
}

int32_t HandleRequest(uint32_t code, uint32_t access, void* request) {
    BoardSession session(AttachFor::kDriver);
    if (session.status() != QMXSIM_OK) return session.status();
    qmxsim_journal_entry entry = StartEntry(session.now(), code, access, request);
    RequestKey key{};
    int32_t status = CheckRequest(code, access, request, key);
    if (status == QMXSIM_OK) {
        status = TakeInjectedStatus(session.board(), key);
        entry.injected = status != 0;
    }
    if (status == QMXSIM_OK) {
        status = RunRequest(session, code, access, request);
        if (status == QMXSIM_OK && code == CTL_PORT && access == ACCESS_GET) {
            entry.data = static_cast<PortRequest*>(request)->data;
        }
    }
    entry.status = status;
    const uint64_t seq = session.board().journal.Append(entry);
    if (TakeHeldCaller(session.board(), seq, entry.pid)) {
        session.Unlock();
        WaitWhileHeld(session.board(), seq);
    }
    return status;
}

}  // namespace
}  // namespace qmxsim

QMXSIM_EXPORT int32_t VORN_CDECL QMX_CTLCODE(uint32_t code, uint32_t access, void* request) {
    return qmxsim::HandleRequest(code, access, request);
}
