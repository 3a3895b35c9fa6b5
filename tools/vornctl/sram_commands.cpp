// sram read|write|dump|load|detect.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "libvorn.h"
#include "vornctl.h"

namespace vornctl {

namespace {

// 16 MiB, or 16,777,216 bytes. It bounds both LENGTH and the size of a loaded file.
constexpr uint32_t kMaxTransfer = 16u << 20;

// Shared by the subcommands, each of which binds just the fields it uses. The length of 16 applies
// when LENGTH is left out.
struct SramArgs {
    uint32_t address = 0;
    uint32_t length = 16;
    int bank = 0;
    std::vector<std::string> bytes;
    std::string file;
};

// The driver call takes a bit mask, not a number: bank 3 is passed as 8. The choice is separate
// from the transfer, so it has to be made before each MemRead or MemWrite.
void SelectBank(int bank) { MemBlockSet(1u << bank); }

// Prints 16 bytes a row, each row led by its address in the bank. A short last row is padded with
// blanks to keep the text column aligned: 20 bytes give a full row, then one with 4 bytes and 12
// blanks.
void HexDump(uint32_t address, const std::vector<uint8_t>& data) {
    for (std::size_t row = 0; row < data.size(); row += 16) {
        std::printf("%08zX ", address + row);
        std::string text;
        for (std::size_t i = row; i < row + 16; ++i) {
            if (i < data.size()) {
                std::printf(" %02X", data[i]);
                text += std::isprint(data[i]) ? static_cast<char>(data[i]) : '.';
            } else {
                std::printf("   ");
            }
        }
        std::printf("  |%s|\n", text.c_str());
    }
}

// "01 02 ff" or "0102ff", one or more arguments.
bool ParseHexBytes(const std::vector<std::string>& words, std::vector<uint8_t>& out) {
    // The arguments are joined before being split into pairs, so a pair may span two of them: "0"
    // and "1" make the single byte 01. No digits, or an odd number of them, is refused.
    std::string digits;
    for (auto& w : words) digits += w;
    if (digits.empty() || digits.size() % 2) return false;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        // Both characters are checked first because stoul alone is too lenient: it would take "+1"
        // as 1, stop at the "g" in "1g", and throw on "zz". After a failure, out may already hold
        // the earlier bytes, so callers must drop it.
        if (!std::isxdigit(static_cast<unsigned char>(digits[i])) ||
            !std::isxdigit(static_cast<unsigned char>(digits[i + 1])))
            return false;
        out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return true;
}

// Sizes the buffer to the requested length before the driver fills it, and returns the driver's
// status, where 0 means success. Callers print the data just in that case.
int ReadInto(const SramArgs& a, std::vector<uint8_t>& data) {
    data.assign(a.length, 0);
    SelectBank(a.bank);
    return MemRead(data.data(), a.address, a.length);
}

// Positional arguments are matched in the order they are added, so ADDRESS comes first and write
// and load add BYTES or FILE after this call. Those two leave out LENGTH because the data itself
// gives the size.
void AddAddressOptions(CLI::App* c, SramArgs& a, bool withLength) {
    c->add_option("ADDRESS", a.address, "byte address in the bank (0x... allowed)")->required();
    if (withLength) c->add_option("LENGTH", a.length, "bytes")->check(CLI::Range(1u, kMaxTransfer))->capture_default_str();
    c->add_option("--bank", a.bank, "bank 0..7")->check(CLI::Range(0, 7))->capture_default_str();
}

// Turns a driver status into the exit code, 0 for success and 1 for failure. A failure goes to
// standard error and produces no JSON object.
int Status(int32_t status, const Options& options, const char* what) {
    if (status != 0) Fail(std::string(what) + " failed with driver status " + std::to_string(status));
    if (options.json && status == 0) Report().Add("status", status).Print(true);
    return status == 0 ? 0 : 1;
}

}  // namespace

void AddSramCommands(CLI::App& app, const Options& options, int& exitCode) {
    // Static because the callbacks use it by reference once parsing reaches them, after this
    // function has returned.
    static SramArgs args;
    auto* sram = app.add_subcommand("sram", "Read, write and detect the battery-backed memory");
    sram->require_subcommand(1);

    auto* read = sram->add_subcommand("read", "Print bytes as hex");
    AddAddressOptions(read, args, true);
    read->callback([&] {
        std::vector<uint8_t> data;
        int32_t status = ReadInto(args, data);
        if (status == 0 && !options.json) {
            for (auto b : data) std::printf("%02X", b);
            std::printf("\n");
        }
        exitCode = Status(status, options, "read");
    });

    auto* dump = sram->add_subcommand("dump", "Hex dump with text");
    AddAddressOptions(dump, args, true);
    dump->callback([&] {
        std::vector<uint8_t> data;
        int32_t status = ReadInto(args, data);
        if (status == 0) HexDump(args.address, data);
        exitCode = Status(status, options, "read");
    });

    auto* write = sram->add_subcommand("write", "Write hex bytes");
    AddAddressOptions(write, args, false);
    write->add_option("BYTES", args.bytes, "hex bytes, e.g. 01 02 ff or 0102ff")->required();
    write->callback([&] {
        std::vector<uint8_t> data;
        // Parsed before the bank is selected, so bad input leaves the board untouched. Exit code 2
        // marks unusable input, as opposed to 1 for a driver failure.
        if (!ParseHexBytes(args.bytes, data)) {
            Fail("BYTES must be pairs of hex digits");
            exitCode = 2;
            return;
        }
        SelectBank(args.bank);
        exitCode = Status(MemWrite(data.data(), args.address, static_cast<uint32_t>(data.size())), options, "write");
    });

    auto* load = sram->add_subcommand("load", "Write a file's bytes");
    AddAddressOptions(load, args, false);
    load->add_option("FILE", args.file, "file to write")->required()->check(CLI::ExistingFile);
    load->callback([&] {
        // Opened as binary so that the bytes reach the memory unchanged. The file is read whole
        // before its size is checked, and a file of exactly 16 MiB still passes.
        std::ifstream in(args.file, std::ios::binary);
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (data.size() > kMaxTransfer) {
            Fail("the file is larger than 16 MiB");
            exitCode = 2;
            return;
        }
        SelectBank(args.bank);
        exitCode = Status(MemWrite(data.data(), args.address, static_cast<uint32_t>(data.size())), options, "write");
    });

    sram->add_subcommand("detect", "Count the banks and measure their size; leaves the data as it was")
        ->callback([&] {
            int32_t banks = 0, size = 0;
            SRAMDetect(&banks, &size);
            Report().Add("banks", banks).Add("bank_size_kib", size).Print(options.json);
            exitCode = 0;
        });
}

}  // namespace vornctl
