#include "bench/output_history.h"

#include "sim/qmxsim.h"

namespace vorn::bench {

namespace {

std::vector<qmxsim_output_change>& Buffer() {
    thread_local std::vector<qmxsim_output_change> buffer(QMXSIM_OUTPUT_HISTORY_CAPACITY);
    return buffer;
}

}  // namespace

OutputHistoryReader::OutputHistoryReader() {
    std::vector<qmxsim_output_change>& buffer = Buffer();
    for (int n; (n = qmxsim_output_history(seen_, buffer.data(), static_cast<int>(buffer.size()))) > 0;) {
        seen_ = buffer[static_cast<std::size_t>(n) - 1].seq;
    }
}

void OutputHistoryReader::Take(uint32_t outputs, std::vector<OutputEdge>& edges) {
    std::vector<qmxsim_output_change>& buffer = Buffer();
    for (int n; (n = qmxsim_output_history(seen_, buffer.data(), static_cast<int>(buffer.size()))) > 0;) {
        for (int i = 0; i < n; ++i) {
            const qmxsim_output_change& change = buffer[static_cast<std::size_t>(i)];
            if (seen_ != 0 && change.seq != seen_ + 1) lost_ += change.seq - seen_ - 1;
            seen_ = change.seq;
            uint32_t changed = (change.old_word ^ change.new_word) & outputs;
            for (int bit = 0; bit < 32; ++bit) {
                if (changed & (1u << bit))
                    edges.push_back({change.time_ns, bit + 1, ((change.new_word >> bit) & 1u) != 0});
            }
        }
    }
}

}  // namespace vorn::bench
