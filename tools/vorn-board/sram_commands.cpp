// sram geometry|alias|dump|load: the board's battery-backed memory.
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "board_report.h"
#include "commands.h"

namespace vorn_board {

using vorn_tools::Json;
using vorn_tools::Report;
using vorn_tools::Tool;

namespace {

constexpr uint32_t kMaxTransfer = 16u << 20;
const char* const kGeometrySchema = R"({"banks": int, "bank_mib": int, "file": string, "aliases": [{"bank": int, "target": int}]})";

void ReportGeometry(const Tool& tool) {
    Json report = SramReport();
    Report(tool.Json(), report, [&](FILE* out) { std::fputs(SramText(report).c_str(), out); });
}

}  // namespace

void AddSramCommand(Tool& tool) {
    struct Args {
        int banks = 0, mib = 0;
        int bank = 0;
        std::string target;
        uint32_t address = 0, length = 0;
        std::string file;
    };
    auto args = std::make_shared<Args>();
    CLI::App* sram = tool.Command(tool.App(), "sram", "Look into and set up the board's SRAM");
    sram->require_subcommand(1);

    CLI::App* geometry = tool.Command(*sram, "geometry", "Show, or set, the fitted banks and their size", kGeometrySchema);
    CLI::Option* banks = geometry->add_option("BANKS", args->banks, "fitted banks, 1..8")->check(CLI::Range(1, 8));
    geometry->add_option("MIB", args->mib, "bank size, 1..4 MiB")->check(CLI::Range(1, 4))->needs(banks);
    tool.OnRun(geometry, [&tool, args, banks] {
        if (banks->count()) {
            if (args->mib == 0) throw vorn_tools::UsageError("sram geometry BANKS needs MIB too");
            Checked(qmxsim_sram_set_geometry(args->banks, args->mib));
        }
        ReportGeometry(tool);
        return 0;
    });

    CLI::App* alias = tool.Command(*sram, "alias", "Make BANK answer on TARGET's cells (none removes it)",
                                   kGeometrySchema);
    alias->add_option("BANK", args->bank, "bank 0..7")->required()->check(CLI::Range(0, 7));
    alias->add_option("TARGET", args->target, "bank 0..7, or none")
        ->required()
        ->check(CLI::Range(0, 7) | CLI::IsMember({"none"}));
    tool.OnRun(alias, [&tool, args] {
        Checked(qmxsim_sram_set_alias(args->bank, args->target == "none" ? -1 : std::stoi(args->target, nullptr, 0)));
        ReportGeometry(tool);
        return 0;
    });

    CLI::App* dump = tool.Command(*sram, "dump", "Hex dump of a physical bank",
                                  R"({"bank": int, "address": int, "data": [byte]})");
    dump->add_option("BANK", args->bank, "bank 0..7")->required()->check(CLI::Range(0, 7));
    dump->add_option("ADDRESS", args->address, "first byte (modulo the bank size)")->required();
    dump->add_option("LENGTH", args->length, "bytes, 0..16777216")->required()->check(CLI::Range(0u, kMaxTransfer));
    tool.OnRun(dump, [&tool, args] {
        std::vector<uint8_t> bytes(args->length);
        Checked(qmxsim_sram_peek(args->bank, args->address, bytes.data(), args->length));
        Report(tool.Json(), {{"bank", args->bank}, {"address", args->address}, {"data", bytes}}, [&](FILE* out) {
            for (uint32_t row = 0; row < args->length; row += 16) {
                std::fprintf(out, "%08X ", args->address + row);
                for (uint32_t i = row; i < row + 16 && i < args->length; ++i) std::fprintf(out, " %02X", bytes[i]);
                std::fprintf(out, "\n");
            }
        });
        return 0;
    });

    CLI::App* load = tool.Command(*sram, "load", "Copy a file into a physical bank",
                                  R"({"bank": int, "address": int, "length": int})");
    load->add_option("BANK", args->bank, "bank 0..7")->required()->check(CLI::Range(0, 7));
    load->add_option("ADDRESS", args->address, "first byte (modulo the bank size)")->required();
    load->add_option("FILE", args->file, "file to copy")->required()->check(CLI::ExistingFile);
    tool.OnRun(load, [&tool, args] {
        std::ifstream file(args->file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!file.good() && !file.eof()) throw vorn_tools::Failure("cannot read " + args->file);
        if (bytes.size() > kMaxTransfer) throw vorn_tools::UsageError("FILE is larger than 16 MiB");
        Checked(qmxsim_sram_poke(args->bank, args->address, bytes.data(), uint32_t(bytes.size())));
        Report(tool.Json(), {{"bank", args->bank}, {"address", args->address}, {"length", bytes.size()}});
        return 0;
    });
}

}  // namespace vorn_board
