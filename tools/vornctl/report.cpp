/*
 * Collects results as ordered key and value pairs and prints them as text or JSON, next to small
 * helpers for hex, errors and sleeping. A Report keeps its values as strings, with a parallel flag
 * telling whether JSON must quote each one. Report::Print and the JSON form of PrintRows write to
 * one shared stream, which is standard output until SeparateResultsFromLibraryLines redirects it.
 * That call therefore has to come before the first result is printed.
 */
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "vornctl.h"

namespace vornctl {

namespace {

std::string JsonQuoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

FILE* resultStream = stdout;

}  // namespace

FILE* ResultStream() { return resultStream; }

void SeparateResultsFromLibraryLines(int argc, char** argv) {
    bool json = false;
    for (int i = 1; i < argc; ++i) json = json || std::string(argv[i]) == "--json";
    if (!json) return;
    // Keeps a second descriptor to the real standard output before descriptor 1 is pointed at
    // standard error. If this or fdopen fails, nothing is redirected and results still go to
    // stdout.
    int results = dup(STDOUT_FILENO);
    FILE* stream = results >= 0 ? fdopen(results, "w") : nullptr;
    if (!stream) return;
    // Text already buffered must leave through the old descriptor, or it would end up on standard
    // error.
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    resultStream = stream;
}

Report& Report::Add(const std::string& key, const std::string& value) {
    fields_.emplace_back(key, value);
    quoted_.push_back(true);
    return *this;
}

Report& Report::Add(const std::string& key, int64_t value) {
    fields_.emplace_back(key, std::to_string(value));
    quoted_.push_back(false);
    return *this;
}

std::string Report::Json() const {
    std::string line = "{";
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (i) line += ", ";
        line += JsonQuoted(fields_[i].first) + ": " + (quoted_[i] ? JsonQuoted(fields_[i].second) : fields_[i].second);
    }
    return line + "}";
}

void Report::Print(bool json) const {
    if (json) {
        std::fprintf(resultStream, "%s\n", Json().c_str());
        return;
    }
    for (auto& [key, value] : fields_) std::fprintf(resultStream, "%-14s %s\n", (key + ":").c_str(), value.c_str());
}

// The table takes its header from the first row, so rows need the same keys in the same order.
// With no rows, JSON gives [] and the table prints nothing.
void PrintRows(const std::vector<Report>& rows, bool json) {
    if (json) {
        std::fprintf(resultStream, "[");
        for (std::size_t i = 0; i < rows.size(); ++i)
            std::fprintf(resultStream, "%s%s", i ? ",\n " : "", rows[i].Json().c_str());
        std::fprintf(resultStream, "]\n");
        return;
    }
    if (rows.empty()) return;
    for (auto& field : rows[0].Fields()) std::printf("%-10s", field.first.c_str());
    std::printf("\n");
    for (auto& row : rows) {
        for (auto& field : row.Fields()) std::printf("%-10s", field.second.c_str());
        std::printf("\n");
    }
}

// Digits is a minimum width: 0x1F with 4 gives 0x001F, while a longer value is printed whole.
std::string Hex(uint64_t value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

void Fail(const std::string& message) { std::fprintf(stderr, "vornctl: %s\n", message.c_str()); }

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace vornctl
