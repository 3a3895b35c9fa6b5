#include "bench/table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace vorn::bench {

std::string Verdict(bool met) { return met ? "ok" : "MISS"; }

std::string FormatFixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string FormatDuration(double ns) {
    struct Unit {
        double scale;
        const char* name;
    };
    static constexpr Unit kUnits[] = {{1e9, "s"}, {1e6, "ms"}, {1e3, "us"}, {1, "ns"}};
    for (const Unit& unit : kUnits) {
        double v = ns / unit.scale;
        if (std::fabs(v) >= 1 || unit.scale == 1) {
            int decimals = std::fabs(v) >= 100 ? 1 : std::fabs(v) >= 10 ? 2 : 3;
            return FormatFixed(v, decimals) + " " + unit.name;
        }
    }
    return FormatFixed(ns, 1) + " ns";
}

std::string FormatRatio(double ratio) { return FormatFixed(ratio, ratio >= 10 ? 1 : 2) + "x"; }

Summary Summarize(std::vector<double> samples) {
    Summary s;
    s.count = samples.size();
    if (samples.empty()) return s;
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) { return samples[static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1))]; };
    s.mean = std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
    s.median = at(0.5);
    s.p99 = at(0.99);
    s.max = samples.back();
    return s;
}

void PrintTable(const std::vector<std::pair<std::string, Row>>& rows, std::FILE* out) {
    std::vector<std::vector<std::string>> cells = {{"#", "Figure", "Value", "Floor (same run)", "Ratio", "Target", ""}};
    for (const auto& [section, r] : rows)
        cells.push_back({section, r.figure, r.value, r.floor, r.ratio, r.target, r.verdict});
    std::vector<std::size_t> widths(cells[0].size(), 0);
    for (const auto& line : cells)
        for (std::size_t i = 0; i < line.size(); ++i) widths[i] = std::max(widths[i], line[i].size());
    auto print = [&](const std::vector<std::string>& line) {
        std::string text = "|";
        for (std::size_t i = 0; i < line.size(); ++i)
            text += " " + line[i] + std::string(widths[i] - line[i].size(), ' ') + " |";
        std::fprintf(out, "%s\n", text.c_str());
    };
    print(cells[0]);
    std::vector<std::string> rule;
    for (std::size_t w : widths) rule.push_back(std::string(w, '-'));
    print(rule);
    for (std::size_t i = 1; i < cells.size(); ++i) print(cells[i]);
}

}  // namespace vorn::bench
