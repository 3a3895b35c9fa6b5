// A board object or file refused because it is not this user's own: said once
// on standard error, and the board then acts as when it cannot be had.
#ifndef QMXSIM_REFUSAL_H
#define QMXSIM_REFUSAL_H

#include <string>

namespace qmxsim {

// "qmxsim: <reason>; <consequence>", once per reason in this process: every
// later request would only repeat it.
void ReportRefusal(const std::string& reason, const char* consequence);

}  // namespace qmxsim

#endif
