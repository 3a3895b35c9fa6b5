/*
 * While a guard lives, SIGINT and SIGTERM only record which came first; its end restores the
 * former handlers but keeps the record.
 */
#include "interruption.h"

#include <atomic>

namespace vorn_tools {

namespace {

std::atomic<int> firstSignal{0};

// The exchange succeeds only from 0, so SIGTERM after SIGINT leaves SIGINT stored.
void Note(int signal) {
    int none = 0;
    firstSignal.compare_exchange_strong(none, signal);
}

}  // namespace

InterruptionGuard::InterruptionGuard() {
    struct sigaction action {};
    action.sa_handler = Note;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
}

InterruptionGuard::~InterruptionGuard() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
}

bool InterruptionGuard::Interrupted() { return firstSignal.load() != 0; }

int InterruptionGuard::Signal() { return firstSignal.load(); }

}  // namespace vorn_tools
