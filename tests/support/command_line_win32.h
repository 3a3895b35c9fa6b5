// The command line CreateProcess takes, from argv.
#ifndef VORN_TESTS_COMMAND_LINE_WIN32_H
#define VORN_TESTS_COMMAND_LINE_WIN32_H

#include <string>
#include <vector>

namespace vorn::test {

// One command line from argv, quoted for the C runtime's parser.
inline std::string CommandLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const auto& arg : argv) {
        if (!line.empty()) line += ' ';
        line += '"';
        std::size_t backslashes = 0;
        for (char c : arg) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
            backslashes = 0;
            line += c;
        }
        line.append(2 * backslashes, '\\');
        line += '"';
    }
    return line;
}

}  // namespace vorn::test

#endif
