// What the inputs subsystem does when a process attaches.
#ifndef VORN_INPUTS_INPUTS_ATTACH_H
#define VORN_INPUTS_INPUTS_ATTACH_H

namespace vorn::inputs {

// Lets every holder of the state lock in this process apply the driver's
// waiting events.
void OnAttach();

}  // namespace vorn::inputs

#endif
