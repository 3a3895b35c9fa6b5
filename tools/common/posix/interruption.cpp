#include "interruption.h"

#include <atomic>
#include <csignal>

namespace vorn_tools {

namespace {

std::atomic<int> firstSignal{0};

void Note(int signal) {
    int none = 0;
    firstSignal.compare_exchange_strong(none, signal);
}

}  // namespace

struct InterruptionGuard::Saved {
    struct sigaction interrupt {};
    struct sigaction terminate {};
};

InterruptionGuard::InterruptionGuard() : saved_(std::make_unique<Saved>()) {
    struct sigaction action {};
    action.sa_handler = Note;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &saved_->interrupt);
    sigaction(SIGTERM, &action, &saved_->terminate);
}

InterruptionGuard::~InterruptionGuard() {
    sigaction(SIGINT, &saved_->interrupt, nullptr);
    sigaction(SIGTERM, &saved_->terminate, nullptr);
}

bool InterruptionGuard::Interrupted() { return firstSignal.load() != 0; }

int InterruptionGuard::Signal() { return firstSignal.load(); }

}  // namespace vorn_tools
