#include "vcd_writer.h"

#include <cctype>

namespace vorn_board {

namespace {

// Identifier codes: the printable characters '!'..'~', then pairs of them.
std::string CodeOf(size_t index) {
    constexpr size_t kDigits = '~' - '!' + 1;
    std::string code;
    do {
        code += char('!' + index % kDigits);
        index /= kDigits;
    } while (index-- > 0);
    return code;
}

}  // namespace

std::string VcdName(const std::string& text) {
    std::string name;
    for (unsigned char c : text) name += (std::isalnum(c) || c == '_') ? char(c) : '_';
    return name;
}

VcdWriter::VcdWriter(FILE* out, std::string timescale) : out_(out), timescale_(std::move(timescale)) {}

int VcdWriter::AddSignal(const std::string& scope, const std::string& name) {
    signals_.push_back({VcdName(scope), VcdName(name), CodeOf(signals_.size())});
    return int(signals_.size() - 1);
}

void VcdWriter::Start(const std::string& comment, const std::vector<bool>& levels) {
    std::fprintf(out_, "$comment %s $end\n$timescale %s $end\n", comment.c_str(), timescale_.c_str());
    std::string scope;
    for (const Signal& signal : signals_) {
        if (signal.scope != scope) {
            if (!scope.empty()) std::fputs("$upscope $end\n", out_);
            scope = signal.scope;
            std::fprintf(out_, "$scope module %s $end\n", scope.c_str());
        }
        std::fprintf(out_, "$var wire 1 %s %s $end\n", signal.code.c_str(), signal.name.c_str());
    }
    if (!scope.empty()) std::fputs("$upscope $end\n", out_);
    std::fputs("$enddefinitions $end\n#0\n$dumpvars\n", out_);
    for (size_t i = 0; i < signals_.size(); ++i) {
        signals_[i].level = i < levels.size() && levels[i];
        std::fprintf(out_, "%d%s\n", signals_[i].level ? 1 : 0, signals_[i].code.c_str());
    }
    std::fputs("$end\n", out_);
    timeWritten_ = true;
}

void VcdWriter::WriteTime(uint64_t time) {
    if (time <= time_ && timeWritten_) return;
    time_ = time;
    timeWritten_ = true;
    std::fprintf(out_, "#%llu\n", static_cast<unsigned long long>(time_));
}

void VcdWriter::Change(uint64_t time, int index, bool level) {
    Signal& signal = signals_.at(size_t(index));
    if (signal.level == level) return;
    signal.level = level;
    WriteTime(time);
    std::fprintf(out_, "%d%s\n", level ? 1 : 0, signal.code.c_str());
}

void VcdWriter::Reach(uint64_t time) { WriteTime(time); }

}  // namespace vorn_board
