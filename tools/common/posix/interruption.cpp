#include "interruption.h"

#include <semaphore.h>

#include <atomic>
#include <csignal>

namespace vorn_tools {

namespace {

std::atomic<int> firstSignal{0};
// Posted by the handler (sem_post is safe in one, on whichever thread the
// signal lands) for WaitForOne.
sem_t arrived;
std::atomic<bool> arrivedMade{false};

void Note(int signal) {
    int none = 0;
    firstSignal.compare_exchange_strong(none, signal);
    sem_post(&arrived);
}

}  // namespace

struct InterruptionGuard::Saved {
    struct sigaction interrupt {};
    struct sigaction terminate {};
};

InterruptionGuard::InterruptionGuard() : saved_(std::make_unique<Saved>()) {
    if (!arrivedMade.exchange(true)) sem_init(&arrived, 0, 0);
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

void InterruptionGuard::WaitForOne() {
    while (!Interrupted()) {
        sem_wait(&arrived);  // also wakes early on EINTR: the loop asks again
    }
}

}  // namespace vorn_tools
