// What a lost owner leaves on the outputs: a claimed output goes off, and
// after a holder of the state lock died the board hears the image again.
#include <future>
#include <thread>

#include "frame/owners.h"
#include "frame/state_lock.h"
#include "libvorn.h"
#include "outputs/output_modes.h"
#include "outputs/output_owners.h"
#include "outputs/port_writer.h"
#include "tests/support/library_fixture.h"

namespace vorn::test {
namespace {

// A thread that ends holding what it took, as a killed process's threads do.
template <typename Work>
void OnAThreadThatEnds(Work work) {
    std::thread(work).join();
}

class OutputOwnersTest : public LibraryTest {
protected:
    bool OnBoard(int output) { return Driver().OutputPort((output - 1) / 8) >> ((output - 1) % 8) & 1; }
};

TEST_F(OutputOwnersTest, OutputOfALostClaimGoesOffAtOnce) {
    OutputOn(1);
    OnAThreadThatEnds([] {
        outputs::ClaimOutput(4);
        outputs::SwitchOutput(4, true);
    });
    ASSERT_TRUE(OnBoard(4));
    frame::CheckOwners();
    EXPECT_FALSE(OnBoard(4));
    EXPECT_EQ(State().outputMode[3].load(), outputs::kModeOff);
    EXPECT_TRUE(OnBoard(1)) << "nothing else changed";
}

TEST_F(OutputOwnersTest, OutputThatALivingClaimHoldsStaysOn) {
    frame::OwnerClaim living = outputs::ClaimOutput(4);
    outputs::SwitchOutput(4, true);
    frame::OwnerClaim lost;
    OnAThreadThatEnds([&lost] { lost = outputs::ClaimOutput(4); });
    frame::CheckOwners();
    EXPECT_TRUE(OnBoard(4));
    {
        frame::StateLockGuard hold;
        EXPECT_EQ(frame::RecordedKind(living.seat), frame::OwnerKind::kOutput);
        EXPECT_EQ(frame::RecordedKind(lost.seat), frame::OwnerKind::kNone) << "the lost claim is gone";
    }
    outputs::SwitchOutput(4, false);
    outputs::ReleaseOutput(living);
    frame::CheckOwners();
    EXPECT_FALSE(OnBoard(4));
}

// A writer that died between storing a byte and sending it leaves an image the
// board does not have; every byte goes to the board again, once.
TEST_F(OutputOwnersTest, StateLockLeftByADeadHolderSendsTheImageAgain) {
    OutputOn(2);
    OnAThreadThatEnds([this] {
        frame::AcquireStateLock();
        State().outputWord.store(0x00810002u);  // stored, never sent
    });
    Driver().ClearRequests();
    ASSERT_TRUE(frame::TryAcquireStateLock()) << "a try takes the lock over";
    frame::ReleaseStateLock();
    EXPECT_TRUE(Driver().Requests().empty()) << "and leaves the repair owed";
    EXPECT_EQ(State().stateRepairOwed.load(), 1);
    { frame::StateLockGuard hold; }
    auto ports = Driver().RequestsOf(CTL_PORT);
    ASSERT_EQ(ports.size(), 4u);
    const uint8_t image[] = {0x02, 0x00, 0x81, 0x00};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(ports[k].Port().select, PORT_SELECT_OUTPUT(k));
        EXPECT_EQ(ports[k].Port().data, image[k]);
    }
    EXPECT_EQ(State().stateRepairOwed.load(), 0);
    Driver().ClearRequests();
    { frame::StateLockGuard hold; }
    EXPECT_TRUE(Driver().Requests().empty()) << "once";
}

}  // namespace
}  // namespace vorn::test
