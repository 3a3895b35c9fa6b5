// A board thread's request to the system's scheduler: when woken, run at once
// rather than wait until the thread running on a busy processor (often the
// host thread that changed the switch and now polls for it) ends its time
// slice. The woken thread's work is short (one round of deliveries), so
// letting it preempt costs the others little and takes that wait out of an
// event's latency.
#ifndef QMXSIM_PROMPT_THREAD_H
#define QMXSIM_PROMPT_THREAD_H

namespace qmxsim {

// Asks, for the calling thread, the most the system grants this process of
// that, and silently nothing where it grants nothing.
void AskForPromptWakeUps();

}  // namespace qmxsim

#endif
