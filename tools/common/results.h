// How the tools report: a result is one JSON value, printed as one line of
// JSON with --json or as text for a person. Streams (--watch, --follow) write
// one JSON object per line (JSON Lines), flushed as each happens.
#ifndef VORN_TOOLS_RESULTS_H
#define VORN_TOOLS_RESULTS_H

#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>
#include <string>

namespace vorn_tools {

using Json = nlohmann::ordered_json;

// The library prints its progress lines on standard output. With --json
// anywhere on the line, standard output is moved to standard error before the
// library prints anything, and results go to the original standard output, so
// that it holds the JSON alone. Call first in main.
void SeparateResultsFromLibraryLines(int argc, char** argv);
// The same move to `fd` (standard error, the null device): from then on the
// library's lines go there and results to the original standard output.
void SendLibraryLinesTo(int fd);
FILE* ResultStream();

// Prints `result` as one JSON line, or as text: `text` if given, else a plain
// rendering (objects as "key: value" lines, arrays of objects as a table).
void Report(bool json, const Json& result, const std::function<void(FILE*)>& text = nullptr);
// One record of a stream: a JSON line, or `text`; flushed at once.
void StreamRecord(bool json, const Json& record, const std::string& text);
// The plain rendering used by Report.
std::string PlainText(const Json& result);

// "PROGRAM: message" on standard error; the program's name is set by Tool.
void Complain(const std::string& message);
void SetProgramName(const std::string& name);

}  // namespace vorn_tools

#endif
