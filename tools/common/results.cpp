/*
 * Turns one JSON value into a line of JSON or into text, and keeps that output apart from what the
 * library prints on standard output. Once the library's lines are sent elsewhere, `resultStream`
 * holds the original standard output, and the reporting functions write there; complaints go to
 * standard error. The redirection has to come before the library's first line.
 */
#include "results.h"

#include <algorithm>
#include <vector>

#include "descriptors.h"

namespace vorn_tools {

namespace {

FILE* resultStream = stdout;
std::string programName = "vorn";

// Arrays are joined with spaces, recursively: [1, true] becomes "1 yes".
std::string Scalar(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "yes" : "no";
    if (value.is_null()) return "-";
    if (value.is_array()) {
        if (value.empty()) return "none";
        std::string joined;
        for (const Json& item : value) joined += (joined.empty() ? "" : " ") + Scalar(item);
        return joined;
    }
    return value.dump();
}

// An empty array is no table, so Table can rely on a first row; it prints as "none".
bool IsTable(const Json& value) {
    return value.is_array() && !value.empty() &&
           std::all_of(value.begin(), value.end(), [](const Json& row) { return row.is_object(); });
}

// The first row's keys decide the columns: a key found only in later rows is not shown, and one a
// later row lacks prints as "-".
std::string Table(const Json& rows, const std::string& indent) {
    std::vector<std::string> columns;
    for (auto& [key, cell] : rows.front().items()) columns.push_back(key);
    std::vector<size_t> width;
    for (const std::string& column : columns) {
        size_t w = column.size();
        for (const Json& row : rows) w = std::max(w, Scalar(row.value(column, Json())).size());
        width.push_back(w);
    }
    auto line = [&](auto cellOf) {
        std::string text = indent;
        for (size_t i = 0; i < columns.size(); ++i) {
            std::string cell = cellOf(columns[i]);
            text += cell + std::string(width[i] - cell.size() + (i + 1 < columns.size() ? 2 : 0), ' ');
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text + "\n";
    };
    std::string text = line([](const std::string& column) { return column; });
    for (const Json& row : rows)
        text += line([&](const std::string& column) { return Scalar(row.value(column, Json())); });
    return text;
}

// Nested objects are flattened into dotted names, each aligned within its own level. With the keys
// "paid" and "result" the width is 7, so "paid:" gets 4 spaces, "result:" gets 2, and both values
// start at column 9.
void Fields(const Json& object, const std::string& prefix, std::string& text) {
    size_t width = 0;
    for (auto& [key, value] : object.items()) width = std::max(width, prefix.size() + key.size() + 1);
    for (auto& [key, value] : object.items()) {
        std::string name = prefix + key;
        if (value.is_object()) {
            Fields(value, name + ".", text);
        } else if (IsTable(value)) {
            text += name + ":\n" + Table(value, "  ");
        } else {
            std::string label = name + ":";
            text += label + std::string(width + 1 - label.size() + 1, ' ') + Scalar(value) + "\n";
        }
    }
}

}  // namespace

void SeparateResultsFromLibraryLines(int argc, char** argv) {
    bool json = false;
    for (int i = 1; i < argc; ++i) json = json || std::string(argv[i]) == "--json";
    if (json) SendLibraryLinesTo(kStandardError);
}

void SendLibraryLinesTo(int fd) {
    // Text still in the buffer would otherwise come out at the new target.
    std::fflush(stdout);
    // The original must be duplicated before the redirection closes it. If no stream can be made,
    // standard output stays as it was.
    int results = DuplicateDescriptor(kStandardOutput);
    FILE* stream = results >= 0 ? WritingStream(results) : nullptr;
    if (!stream) return;
    RedirectDescriptor(fd, kStandardOutput);
    resultStream = stream;
}

FILE* ResultStream() { return resultStream; }

std::string PlainText(const Json& result) {
    if (IsTable(result)) return Table(result, "");
    if (!result.is_object()) return Scalar(result) + "\n";
    std::string text;
    Fields(result, "", text);
    return text;
}

void Report(bool json, const Json& result, const std::function<void(FILE*)>& text) {
    if (json) {
        std::fprintf(resultStream, "%s\n", result.dump().c_str());
    } else if (text) {
        text(resultStream);
    } else {
        std::fputs(PlainText(result).c_str(), resultStream);
    }
    // Flushed at once, so that a reader at the other end of a pipe gets the result without waiting
    // for the program to end.
    std::fflush(resultStream);
}

void StreamRecord(bool json, const Json& record, const std::string& text) {
    std::string line = json ? record.dump() : text;
    std::fprintf(resultStream, "%s\n", line.c_str());
    std::fflush(resultStream);
}

void Complain(const std::string& message) { std::fprintf(stderr, "%s: %s\n", programName.c_str(), message.c_str()); }

void SetProgramName(const std::string& name) { programName = name; }

}  // namespace vorn_tools
