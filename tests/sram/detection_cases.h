// Board geometries and what a detection reports on each: the count, the size
// and its console lines.
#ifndef VORN_TESTS_SRAM_DETECTION_CASES_H
#define VORN_TESTS_SRAM_DETECTION_CASES_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/sram/fake_sram.h"

namespace vorn::test {

struct DetectionCase {
    const char* name;
    SramGeometryModel geometry;
    // The byte each bank line reads back, bank 0 first; a last one that is not
    // its bank's number is followed by that bank's FAIL line.
    std::vector<int> bankReadBacks;
    const char* sizeLines;
    int32_t bankCount;
    int32_t bankSize;
};

inline const char* kFullSizeLines = "0 - b1 = 11 \r\n0 - b2 = 22 \r\n0 - b3 = 11 \r\nb2 = 33 \r\n";
inline const std::vector<int> kEightGoodBanks{0, 1, 2, 3, 4, 5, 6, 7};

inline const std::vector<DetectionCase> kDetectionCases{
    {"EightBanksOf4MiB", {}, kEightGoodBanks, kFullSizeLines, 8, 4096},
    {"BankTwoMissing", {.banks = 2}, {0, 1, 0xFF}, kFullSizeLines, 2, 4096},
    {"BankZeroFailsItsWrites", {.failingWriteMask = 0x01}, {0xA0}, "-5 - b1 = 11 \r\n-5 - b2 = 22 \r\n0 - b3 = a0 \r\n", 1, 1024},
    {"BankTwoOnTheCellsOfBankOne", {.aliasBank = 2, .aliasTarget = 1}, {0, 2}, kFullSizeLines, 1, 4096},
    // Bank 2's writes reach bank 1's cells, its reads do not: bank 1 fails, and
    // only putting bank 1's byte back after bank 2's leaves bank 1 as it was.
    {"BankTwoWritesThroughToBankOne", {.mirrorBank = 2, .mirrorTarget = 1}, {0, 2}, kFullSizeLines, 1, 4096},
    {"BankWrapsAt1MiB", {.bankMib = 1}, kEightGoodBanks, "0 - b1 = 11 \r\n0 - b2 = 22 \r\n0 - b3 = 22 \r\n", 8, 1024},
    {"BankWrapsAt2MiB", {.bankMib = 2}, kEightGoodBanks, kFullSizeLines, 8, 2048},
    // The last probe writes 0x200000 again, so a 3 MiB bank passes it.
    {"BankOf3MiBReadsAsFull", {.bankMib = 3}, kEightGoodBanks, kFullSizeLines, 8, 4096},
};

// The cases the simulated board can be fitted as: it has no write-through banks.
inline std::vector<DetectionCase> SimulatedBoardDetectionCases() {
    std::vector<DetectionCase> cases;
    for (const auto& c : kDetectionCases) {
        if (c.geometry.mirrorBank < 0) cases.push_back(c);
    }
    return cases;
}

inline std::string ExpectedConsole(const DetectionCase& c) {
    std::string text;
    for (std::size_t i = 0; i < c.bankReadBacks.size(); ++i) {
        text += "Bank " + std::to_string(i) + " - b1 = " + std::to_string(i) + ", b2 = " + std::to_string(i + 1) +
                ", b3 = " + std::to_string(c.bankReadBacks[i]) + "\n";
    }
    std::size_t last = c.bankReadBacks.size() - 1;
    if (c.bankReadBacks[last] != static_cast<int>(last)) text += "Bank " + std::to_string(last) + " FAIL\n";
    text += c.sizeLines;
    text += "banknum=" + std::to_string(c.bankCount) + ", banksize=" + std::to_string(c.bankSize) + "\r\n";
    return text;
}

inline std::ostream& operator<<(std::ostream& out, const DetectionCase& c) { return out << c.name; }

}  // namespace vorn::test

#endif
