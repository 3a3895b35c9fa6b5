// What the meters subsystem does when a process attaches.
#ifndef VORN_METERS_METERS_ATTACH_H
#define VORN_METERS_METERS_ATTACH_H

namespace vorn::meters {

// Lets this process carry on the work of a meter thread whose process died.
void OnAttach();

}  // namespace vorn::meters

#endif
