// sram read|write|dump|load|detect.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "libvorn.h"
#include "vornctl.h"

namespace vornctl {

namespace {

constexpr uint32_t kMaxTransfer = 16u << 20;
const char* const kDataSchema = R"({"bank": int, "address": int, "data": [byte]})";
const char* const kWriteSchema = R"({"bank": int, "address": int, "length": int})";

// Shared by the subcommands, each of which binds just the fields it uses. The length of 16 applies
// when LENGTH is left out.
struct SramArgs {
    uint32_t address = 0;
    uint32_t length = 16;
    int bank = 0;
    std::vector<std::string> bytes;
    std::string file;
};

// MemBlockSet is machine-wide: it redirects the transfers of every process.
void SelectBank(int bank) { MemBlockSet(1u << bank); }

void HexDump(FILE* out, uint32_t address, const std::vector<uint8_t>& data) {
    for (std::size_t row = 0; row < data.size(); row += 16) {
        std::fprintf(out, "%08zX ", address + row);
        std::string text;
        for (std::size_t i = row; i < row + 16; ++i) {
            if (i < data.size()) {
                std::fprintf(out, " %02X", data[i]);
                text += std::isprint(data[i]) ? static_cast<char>(data[i]) : '.';
            } else {
                std::fprintf(out, "   ");
            }
        }
        std::fprintf(out, "  |%s|\n", text.c_str());
    }
}

// "01 02 ff" or "0102ff", one or more arguments.
std::vector<uint8_t> ParseHexBytes(const std::vector<std::string>& words) {
    std::string digits;
    for (auto& w : words) digits += w;
    bool good = !digits.empty() && digits.size() % 2 == 0;
    for (char c : digits) good = good && std::isxdigit(static_cast<unsigned char>(c));
    if (!good) throw vorn_tools::UsageError("BYTES must be pairs of hex digits");
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

void Check(int32_t status, const char* what) {
    if (status != 0)
        throw vorn_tools::Failure(std::string(what) + " failed with driver status " + std::to_string(status));
}

std::vector<uint8_t> Read(const SramArgs& a) {
    RequireDriver();
    std::vector<uint8_t> data(a.length, 0);
    SelectBank(a.bank);
    Check(MemRead(data.data(), a.address, a.length), "the read");
    return data;
}

void Write(const Tool& tool, const SramArgs& a, const std::vector<uint8_t>& data) {
    RequireDriver();
    SelectBank(a.bank);
    Check(MemWrite(data.data(), a.address, static_cast<uint32_t>(data.size())), "the write");
    vorn_tools::Report(tool.Json(), {{"bank", a.bank}, {"address", a.address}, {"length", data.size()}});
}

void AddAddressOptions(CLI::App* c, SramArgs& a, bool withLength) {
    c->add_option("ADDRESS", a.address, "byte address in the bank (0x... allowed)")->required();
    if (withLength) {
        c->add_option("LENGTH", a.length, "bytes, 1..16777216")->check(CLI::Range(1u, kMaxTransfer))->capture_default_str();
    }
    c->add_option("--bank", a.bank, "bank 0..7 (selected for the whole machine: MemBlockSet)")
        ->check(CLI::Range(0, 7))
        ->capture_default_str();
}

}  // namespace

void AddSramCommands(Tool& tool, const Options&) {
    auto args = std::make_shared<SramArgs>();
    CLI::App* sram = tool.Command(tool.App(), "sram", "Read, write and detect the battery-backed memory");
    sram->require_subcommand(1);

    CLI::App* read = tool.Command(*sram, "read", "Print bytes as hex", kDataSchema);
    AddAddressOptions(read, *args, true);
    tool.OnRun(read, [&tool, args] {
        std::vector<uint8_t> data = Read(*args);
        vorn_tools::Report(tool.Json(), {{"bank", args->bank}, {"address", args->address}, {"data", data}}, [&](FILE* out) {
            for (auto b : data) std::fprintf(out, "%02X", b);
            std::fprintf(out, "\n");
        });
        return 0;
    });

    CLI::App* dump = tool.Command(*sram, "dump", "Hex dump with text", kDataSchema);
    AddAddressOptions(dump, *args, true);
    tool.OnRun(dump, [&tool, args] {
        std::vector<uint8_t> data = Read(*args);
        vorn_tools::Report(tool.Json(), {{"bank", args->bank}, {"address", args->address}, {"data", data}},
                           [&](FILE* out) { HexDump(out, args->address, data); });
        return 0;
    });

    CLI::App* write = tool.Command(*sram, "write", "Write hex bytes", kWriteSchema);
    AddAddressOptions(write, *args, false);
    write->add_option("BYTES", args->bytes, "hex bytes, e.g. 01 02 ff or 0102ff")->required();
    tool.OnRun(write, [&tool, args] {
        Write(tool, *args, ParseHexBytes(args->bytes));
        return 0;
    });

    CLI::App* load = tool.Command(*sram, "load", "Write a file's bytes", kWriteSchema);
    AddAddressOptions(load, *args, false);
    load->add_option("FILE", args->file, "file to write")->required()->check(CLI::ExistingFile);
    tool.OnRun(load, [&tool, args] {
        std::ifstream in(args->file, std::ios::binary);
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (data.size() > kMaxTransfer) throw vorn_tools::UsageError("the file is larger than 16 MiB");
        Write(tool, *args, data);
        return 0;
    });

    CLI::App* detect = tool.Command(*sram, "detect",
                                    "Count the banks and measure their size (SRAMDetect); leaves the data as it was",
                                    R"({"banks": int (1..8), "bank_size_kib": int (1024, 2048, 3072 or 4096)})");
    tool.OnRun(detect, [&tool] {
        RequireDriver();
        int32_t banks = 0, size = 0;
        SRAMDetect(&banks, &size);
        vorn_tools::Report(tool.Json(), {{"banks", banks}, {"bank_size_kib", size}});
        return 0;
    });
}

}  // namespace vornctl
