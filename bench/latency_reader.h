// The event-latency reader: a process on a measurement's board that changes a
// switch and takes, in turn, the time until ReadSwitch reports it, the time
// until the receiving process's callback has returned, and one cross-process
// wake-up (the floor). The process that asks must have called DeviceInit and
// DebounceSet(0): it receives the events.
#ifndef VORN_BENCH_LATENCY_READER_H
#define VORN_BENCH_LATENCY_READER_H

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace vorn::bench {

struct LatencySamples {
    std::vector<double> events;      // switch change to ReadSwitch seeing it, ns
    std::vector<double> deliveries;  // switch change to the callback returned, ns
    std::vector<double> wakeUps;     // the floor, ns
    std::size_t lost = 0;            // changes ReadSwitch never reported
};

// `rounds` samples of each kind; false if the reader failed or took none.
bool MeasureLatency(const std::string& prefix, int rounds, LatencySamples& samples);

// What the reader does, for a process that reads in a thread of its own:
// a pause of 0.2-0.8 ms between samples, so that each starts from a quiet
// machine; one event sample, the switch made (even i) or opened (odd i), in
// ns, or -1 when ReadSwitch never reported it.
void QuietGap(std::mt19937& random);
double EventLatencyNs(int i);

}  // namespace vorn::bench

#endif
