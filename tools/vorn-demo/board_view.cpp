#include "board_view.h"

#include <algorithm>
#include <cstdio>

#include "cabinet.h"
#include "descriptors.h"
#include "sim/qmxsim.h"

namespace demo {

namespace {

// Output n is bit n - 1, so word 0x5 with first 1 and count 3 gives lit, dark, lit. Numbers must
// stay within 1..32 to keep the shift valid.
std::string Lamps(uint32_t word, int first, int count) {
    std::string row;
    for (int n = first; n < first + count; ++n) row += (word >> (n - 1)) & 1 ? "\u25cf" : "\u00b7";
    return row;
}

// The raw word is active low: a 0 bit means made. With raw 0xFFFFFFFE, switch 1 shows [X] and the
// others [ ].
std::string SwitchBox(uint32_t raw, int n, const char* name) {
    bool made = ((raw >> (n - 1)) & 1) == 0;
    return std::string(name) + (made ? "[X] " : "[ ] ");
}

// The label is padded so that text starts after 12 characters; an empty label gives an indented
// continuation row.
std::string Line(const char* label, const std::string& text) {
    char head[32];
    std::snprintf(head, sizeof head, " %-10s ", label);
    return head + text + "\n";
}

uint32_t MeterCount(int meter) {
    qmxsim_meter_state state{};
    qmxsim_meter_get(meter, &state);
    return state.count;
}

std::string HopperText() {
    qmxsim_hopper_state hopper{};
    if (qmxsim_hopper_get(kBoardHopper, &hopper) != QMXSIM_OK || !hopper.fitted) return "not fitted";
    char text[128];
    std::snprintf(text, sizeof text, "motor %-3s  coins out %-4u  left %d%s", hopper.motor_on ? "ON" : "off",
                  hopper.coins_out, hopper.coins_left, hopper.jammed ? "  JAMMED" : "");
    return text;
}

}  // namespace

std::string BoardView::Frame(const GameFacts& f, const std::deque<std::string>& libraryLines) const {
    uint32_t outputs = 0, reported = 0, raw = 0;
    qmxsim_outputs_read(&outputs);
    qmxsim_inputs_read(&reported, &raw);
    char title[160];
    std::snprintf(title, sizeof title, " LibVorn demo on simulated board \"%s\"   round %d%s\n", f.boardName.c_str(),
                  f.round, f.rounds ? (" of " + std::to_string(f.rounds)).c_str() : "");
    std::string frame = title;
    frame += Line("lamps", Lamps(outputs, 1, 16) + "  outputs 17-32 " + Lamps(outputs, 17, 16));
    frame += Line("switches",
                  SwitchBox(raw, kCoinSwitch, "coin") + SwitchBox(raw, kStartSwitch, "start") +
                      SwitchBox(raw, kCollectSwitch, "collect") + SwitchBox(raw, kHopperExitSwitch, "hopper-exit"));
    frame += Line("meters", "coins in " + std::to_string(MeterCount(kCoinInMeter)) + "   coins out " +
                                std::to_string(MeterCount(kCoinOutMeter)));
    frame += Line("hopper", HopperText());
    frame += Line("credits", std::to_string(f.credits) + "  (kept in SRAM; " + std::to_string(f.sramBanks) +
                                 " banks of " + std::to_string(f.sramBankKiB) + " KiB detected)");
    frame += Line("game", f.phase + (f.message.empty() ? "" : ": " + f.message));
    for (std::size_t i = 0; i < 4; ++i) {
        std::string text = i < libraryLines.size() ? libraryLines[i] : "";
        frame += Line(i == 0 ? "library" : "", text.substr(0, 70));
    }
    return frame;
}

void BoardView::Draw(const GameFacts& facts, const std::deque<std::string>& libraryLines) {
    if (!inPlace_) {
        if (facts.message != lastMessage_ && !facts.message.empty()) Say(facts.phase + ": " + facts.message);
        // Remembering an empty message too lets the same text be printed again after a gap.
        lastMessage_ = facts.message;
        return;
    }
    std::string frame = Frame(facts, libraryLines);
    std::string text;
    // Moves the cursor up by the old frame's line count, to the first column. The first frame has
    // nothing to go back over.
    if (linesDrawn_ > 0) text += "\x1b[" + std::to_string(linesDrawn_) + "F";  // back to the frame's top
    for (char c : frame) {
        if (c == '\n') text += "\x1b[K";  // clear what is left of a longer old line
        text += c;
    }
    linesDrawn_ = static_cast<int>(std::count(frame.begin(), frame.end(), '\n'));
    Write(text);
}

void BoardView::Say(const std::string& line) {
    if (inPlace_) return;
    Write(line + "\n");
}

void BoardView::Write(const std::string& text) const { vorn_tools::WriteAll(fd_, text); }

}  // namespace demo
