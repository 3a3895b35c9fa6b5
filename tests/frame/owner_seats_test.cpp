// Owner seats: a seat is busy while a living thread holds it, and free again,
// with the news of how, once the thread leaves it or ends without leaving it.
#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <thread>
#include <vector>

#include "frame/owners.h"
#include "frame/state_lock.h"
#include "tests/support/library_fixture.h"
#include "tests/support/thread_state.h"
#include "tests/support/wait_until.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;
using platform::Take;

constexpr uint32_t kSeat = 5;

Take TryElsewhere(uint32_t seat) {
    return std::async(std::launch::async,
                      [seat] {
                          Take take = frame::TryTakeSeat(seat);
                          if (platform::Got(take)) frame::LeaveSeat(seat);
                          return take;
                      })
        .get();
}

using OwnerSeatsTest = LibraryTest;

TEST_F(OwnerSeatsTest, SeatIsBusyToEveryoneWhileItsThreadHoldsIt) {
    ASSERT_EQ(frame::TryTakeSeat(kSeat), Take::kTaken);
    EXPECT_EQ(frame::TryTakeSeat(kSeat), Take::kBusy) << "not re-entrant: busy to its holder too";
    EXPECT_EQ(TryElsewhere(kSeat), Take::kBusy);
    frame::LeaveSeat(kSeat);
    EXPECT_EQ(TryElsewhere(kSeat), Take::kTaken) << "left: free, and nobody died";
}

TEST_F(OwnerSeatsTest, SeatOfAThreadThatEndedHoldingItIsTakenFromTheDead) {
    std::thread([] { ASSERT_EQ(frame::TryTakeSeat(kSeat), Take::kTaken); }).join();
    EXPECT_EQ(TryElsewhere(kSeat), Take::kTakenFromDead);
    EXPECT_EQ(TryElsewhere(kSeat), Take::kTaken) << "told once; the seat is sound again";
}

TEST_F(OwnerSeatsTest, LeavingASeatThatOthersHoldDoesNothing) {
    std::promise<void> leave;
    std::promise<void> taken;
    std::thread holder([&] {
        frame::TryTakeSeat(kSeat);
        taken.set_value();
        leave.get_future().wait();
        frame::LeaveSeat(kSeat);
    });
    taken.get_future().wait();
    frame::LeaveSeat(kSeat);
    EXPECT_EQ(TryElsewhere(kSeat), Take::kBusy);
    leave.set_value();
    holder.join();
}

TEST_F(OwnerSeatsTest, WaiterGetsTheSeatTheMomentItsHolderEnds) {
    std::promise<void> end;
    std::promise<void> taken;
    std::thread holder([&] {
        frame::TryTakeSeat(kSeat);
        taken.set_value();
        end.get_future().wait();
    });
    taken.get_future().wait();
    EXPECT_EQ(frame::TakeSeat(kSeat, 20), Take::kBusy) << "the wait runs out";
    std::atomic<uint32_t> waiterId{0};
    auto waiter = std::async(std::launch::async, [&waiterId] {
        waiterId.store(ThisThreadSystemId());  // nothing on the way to the seat can sleep
        Take take = frame::TakeSeat(kSeat, 10000);
        frame::LeaveSeat(kSeat);
        return take;
    });
    EXPECT_TRUE(WaitUntil([&] { return waiterId.load() != 0; }) && WaitUntilThreadWaits(waiterId.load()))
        << "the waiter waits for the seat";
    auto ended = std::chrono::steady_clock::now();
    end.set_value();
    holder.join();
    EXPECT_EQ(waiter.get(), Take::kTakenFromDead);
    EXPECT_LT(std::chrono::steady_clock::now() - ended, 5s);
}

// The records: a reserved seat is on record before its thread holds it; a
// claim that is released frees both; a seat no record names is found free.
TEST_F(OwnerSeatsTest, ClaimsAndReleasesKeepRecordsAndSeatsTogether) {
    frame::OwnerClaim first = frame::ClaimOwnerSeat(frame::OwnerKind::kOutput, 7);
    frame::OwnerClaim second = frame::ClaimOwnerSeat(frame::OwnerKind::kOutput, 8);
    ASSERT_TRUE(first.Held());
    ASSERT_NE(second.seat, first.seat);
    EXPECT_NE(first.seat, frame::kLampSeat) << "the lamp seat is never handed out";
    frame::StateLockGuard hold;
    EXPECT_EQ(frame::RecordedKind(first.seat), frame::OwnerKind::kOutput);
    EXPECT_EQ(frame::RecordedDatum(second.seat), 8u);
    EXPECT_TRUE(frame::OwnerLives(first.seat));
    frame::ReleaseOwnerSeat(first);
    EXPECT_EQ(frame::RecordedKind(first.seat), frame::OwnerKind::kNone);
    EXPECT_EQ(TryElsewhere(first.seat), Take::kTaken);
    frame::OwnerClaim reused = frame::ClaimOwnerSeat(frame::OwnerKind::kOutput, 9);
    EXPECT_EQ(reused.seat, first.seat) << "reused";
    EXPECT_NE(reused.epoch, first.epoch) << "a record that changed hands has a new epoch";
    frame::ReleaseOwnerSeat(first);
    EXPECT_EQ(frame::RecordedKind(first.seat), frame::OwnerKind::kOutput) << "an old claim frees nothing";
    frame::ReleaseOwnerSeat(reused);
    frame::ReleaseOwnerSeat(second);
}

// Claimed by several threads, as by several owners (and no thread holds more
// locks than the thread sanitizer follows): every seat but the lamp seat can
// be claimed, and a claim beyond them gets none.
TEST_F(OwnerSeatsTest, EverySeatInUseLeavesTheClaimWithout) {
    constexpr int kThreads = 4;
    constexpr int kClaimsPerThread = 40;
    std::atomic<unsigned> claimed{0};
    std::atomic<int> refused{0};
    std::latch counted(kThreads);
    std::latch checked(1);
    std::vector<std::thread> owners;
    for (int t = 0; t < kThreads; ++t) {
        owners.emplace_back([&] {
            std::vector<frame::OwnerClaim> mine;
            for (int i = 0; i < kClaimsPerThread; ++i) {
                frame::OwnerClaim claim = frame::ClaimOwnerSeat(frame::OwnerKind::kOutput, 1);
                if (!claim.Held()) {
                    ++refused;
                    break;
                }
                mine.push_back(claim);
            }
            claimed += static_cast<unsigned>(mine.size());
            counted.count_down();
            checked.wait();
            for (frame::OwnerClaim claim : mine) frame::ReleaseOwnerSeat(claim);
        });
    }
    counted.wait();
    EXPECT_EQ(claimed.load(), platform::kOwnerSeatCount - 1);
    EXPECT_GE(refused.load(), 1);
    checked.count_down();
    for (auto& owner : owners) owner.join();
}

}  // namespace
}  // namespace vorn::test
