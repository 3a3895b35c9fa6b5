// The output side of device start-up.
#ifndef VORN_OUTPUTS_OUTPUT_STARTUP_H
#define VORN_OUTPUTS_OUTPUT_STARTUP_H

namespace vorn::outputs {

// The output side's start at device start-up: the first on the machine puts
// all outputs off and loads the generators; every start makes sure this
// process has a lamp thread, which runs the lamps if no other does. Takes the
// state lock (the caller, device start-up, already holds it). False when this
// process has no lamp thread: no owner seat was free for it, or no thread
// could be started.
bool StartOutputs();

}  // namespace vorn::outputs

#endif
