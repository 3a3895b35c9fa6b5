// Reads the board's histories and state every few milliseconds and publishes
// what changed as panel events (see README.md, "The stream").
#ifndef VORN_BOARD_SERVE_BOARD_WATCH_H
#define VORN_BOARD_SERVE_BOARD_WATCH_H

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "board_report.h"
#include "event_log.h"

namespace vorn_board::serve {

// The whole panel state (GET /api/state and the stream's first event).
Json PanelState();
// An output change and an input history entry as the API gives them.
Json OutputChangeJson(const qmxsim_output_change& change);
Json InputChangeJson(const qmxsim_input_change& change);
// What the board's rings hold now: GET /api/history.
Json PanelHistory();

class BoardWatch {
public:
    explicit BoardWatch(EventLog& log);
    ~BoardWatch();
    BoardWatch(const BoardWatch&) = delete;
    BoardWatch& operator=(const BoardWatch&) = delete;

private:
    void Run();
    // Takes the rings and states as they are now, without publishing them.
    void CatchUp();
    bool OutputHistoryRestarted() const;
    void TakeOutputs();
    void TakeInputs();
    void TakeJournal();
    void TakeStates();
    void Publish(const char* name, const Json& data);

    EventLog& log_;
    std::atomic<bool> stop_{false};
    uint64_t outputSeq_ = 0, inputSeq_ = 0, journalSeq_ = 0;
    uint64_t outputTime_ = 0;  // board time of the change numbered outputSeq_
    uint32_t reported_ = 0, contacts_ = 0;
    std::array<Json, QMXSIM_METERS> meters_;
    std::array<Json, QMXSIM_HOPPERS> hoppers_;
    Json device_;
    std::thread thread_;
};

}  // namespace vorn_board::serve

#endif
