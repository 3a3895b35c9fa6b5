// The library bound to the simulated board by name, as a program that puts the
// simulator on its library path gets it.
#include "libvorn.h"
#include "tests/support/sim_fixture.h"

namespace vorn::test {
namespace {

class SimLinkTest : public SimLibraryTest {};

TEST_F(SimLinkTest, DirectPortWritesReachTheBoardAndTheJournal) {
    dio_writebyte(0, 0x5A);
    uint32_t word = 0;
    ASSERT_EQ(qmxsim_outputs_read(&word), QMXSIM_OK);
    EXPECT_EQ(word, 0x5A000000u);
    auto journal = TakeJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].code, uint32_t{CTL_PORT});
    EXPECT_EQ(journal[0].access, uint32_t{ACCESS_SET});
    EXPECT_EQ(journal[0].data, 0x5A);
    EXPECT_EQ(journal[0].status, 0);
}

TEST_F(SimLinkTest, AFailingBoardWriteIsReportedOnce) {
    qmxsim_fault fault{};
    fault.code = CTL_PORT;
    fault.status = 7;
    fault.count = 1;
    ASSERT_GE(qmxsim_fault_add(&fault), 0);
    ConsoleCapture console;
    dio_writedword(0, 0x0000FF00);
    dio_writedword(0, 0x0000FF00);
    EXPECT_EQ(console.Text(), "Write Port Error\n");
    uint32_t word = 0;
    qmxsim_outputs_read(&word);
    EXPECT_EQ(word, 0u) << "the failed write did not take effect on the board";
}

}  // namespace
}  // namespace vorn::test
