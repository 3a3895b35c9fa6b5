// A board thread's request to the system's scheduler: when woken, run at once
// rather than wait for the waking thread's time slice to end. The waker is
// usually a thread that goes on running on the same processor (a host thread
// that changed a switch), and the woken thread's work is short (one round of
// deliveries), so a short slice costs nothing and takes the wait out of every
// event's latency.
#ifndef QMXSIM_PROMPT_THREAD_H
#define QMXSIM_PROMPT_THREAD_H

namespace qmxsim {

// Asks for the calling thread what the system allows without privileges, and
// silently nothing where it allows nothing.
void AskForPromptWakeUps();

}  // namespace qmxsim

#endif
