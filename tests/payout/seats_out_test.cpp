// A machine whose owner seats are all in use: a process that starts the device
// gets no lamp thread, says so, and never runs a motor that nobody could
// switch off were it lost.
#include <chrono>
#include <vector>

#include "frame/owners.h"
#include "libvorn.h"
#include "platform/platform.h"
#include "tests/support/console_capture.h"
#include "tests/support/library_fixture.h"
#include "tests/support/payout_configs.h"
#include "tests/support/wait_until.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;

// Outputs are numbered from 1, so motor 5 is bit 4 (mask 0x10) in the port data that MotorEverOn
// examines.
constexpr uint16_t kMotor = 5;

class SeatsOutTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        if (HasFatalFailure()) return;
        // The loop ends at the first claim that isn't held. That one is not stored, so taken_
        // lists exactly the seats to give back.
        for (frame::OwnerClaim claim; (claim = frame::ClaimOwnerSeat(frame::OwnerKind::kProcess, 0)).Held();) {
            taken_.push_back(claim);
        }
        ASSERT_EQ(taken_.size(), platform::kOwnerSeatCount - 1) << "every seat but the lamp seat";
    }
    void TearDown() override {
        for (frame::OwnerClaim claim : taken_) frame::ReleaseOwnerSeat(claim);
        LibraryTest::TearDown();
    }
    // Goes through the recorded SET requests instead of the present output state, so a motor
    // switched on briefly and off again counts too.
    bool MotorEverOn() {
        for (const auto& request : Driver().RequestsOf(CTL_PORT)) {
            PortRequest port = request.Port();
            if (request.access == ACCESS_SET && port.select == PORT_SELECT_OUTPUT(0) &&
                (port.data & (1u << (kMotor - 1))) != 0) {
                return true;
            }
        }
        return false;
    }

private:
    std::vector<frame::OwnerClaim> taken_;
};

// DeviceInit has to run while the seats are taken, and the payout is started in spite of its
// refusal. The status record is read only after PayoutInProgress has dropped to 0, so result and
// paid are final by then. A failed payout with paid at 0 could still have turned the motor, hence
// the separate look at the port requests.
TEST_F(SeatsOutTest, DeviceInitSaysSoAndAPayoutEndsFailedWithItsMotorNeverOn) {
    ConsoleCapture errors(2);
    EXPECT_EQ(DeviceInit(), 3);
    EXPECT_NE(errors.Text().find("no owner seat is free"), std::string::npos);
    EXPECT_NE(TraceText().find("DeviceInit: no owner seat is free"), std::string::npos);

    const PayoutConfig config = HopperPayout(kMotor, 9, {.cycleTime = 60'000, .emptyTimeout = 60'000});
    PayoutDeviceSet(0, &config);
    Payout(0, 5);
    ASSERT_TRUE(WaitUntil([] { return PayoutInProgress(0) == 0; }, 10s)) << "the payout ends at once";
    PayoutStatusRecord status{};
    PayoutStatus(0, &status);
    EXPECT_EQ(status.result, RESULT_FAILED);
    EXPECT_EQ(status.paid, 0u);
    EXPECT_FALSE(MotorEverOn());
}

}  // namespace
}  // namespace vorn::test
