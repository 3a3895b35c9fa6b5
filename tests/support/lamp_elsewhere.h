// Another process's lamp thread, as this process sees it: a thread that holds
// the lamp seat, on record as the lamp thread, until the object goes. A lamp
// thread started here meanwhile stands by.
#ifndef VORN_TESTS_SUPPORT_LAMP_ELSEWHERE_H
#define VORN_TESTS_SUPPORT_LAMP_ELSEWHERE_H

#include <future>
#include <thread>

#include "frame/frame.h"
#include "frame/owners.h"
#include "frame/state_lock.h"

namespace vorn::test {

class LampThreadElsewhere {
public:
    LampThreadElsewhere() {
        std::promise<void> holding;
        std::future<void> held = holding.get_future();
        thread_ = std::thread([this, &holding] {
            frame::TakeSeat(frame::kLampSeat, 10000);
            frame::OwnerClaim claim;
            {
                frame::StateLockGuard hold;
                claim = frame::RecordOwner(frame::kLampSeat, frame::OwnerKind::kLampThread, frame::kNoSeat);
                frame::State().lampThreadRunning.store(1);
            }
            holding.set_value();
            leave_.get_future().wait();
            frame::StateLockGuard hold;
            frame::ReleaseOwnerSeat(claim);
            frame::State().lampThreadRunning.store(0);
        });
        held.wait();
    }
    ~LampThreadElsewhere() {
        leave_.set_value();
        thread_.join();
    }
    LampThreadElsewhere(const LampThreadElsewhere&) = delete;
    LampThreadElsewhere& operator=(const LampThreadElsewhere&) = delete;

private:
    std::promise<void> leave_;
    std::thread thread_;
};

}  // namespace vorn::test

#endif
