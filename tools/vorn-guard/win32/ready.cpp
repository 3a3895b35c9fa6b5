// A program in the cabinet shell's start-up has no manager to tell: the
// guard's line on standard output is the only sign.
#include "ready.h"

namespace vorn_guard {

bool TellServiceManagerReady() { return true; }

}  // namespace vorn_guard
