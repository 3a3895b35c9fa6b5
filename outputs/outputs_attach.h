// What the outputs subsystem does when a process attaches.
#ifndef VORN_OUTPUTS_OUTPUTS_ATTACH_H
#define VORN_OUTPUTS_OUTPUTS_ATTACH_H

namespace vorn::outputs {

// Lets this process repair what a lost lamp thread or output owner left, and
// send the output image again after a holder of the state lock died.
void OnAttach();

}  // namespace vorn::outputs

#endif
