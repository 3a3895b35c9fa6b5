// LibVorn's DLL as a host loads it: attached by DllMain under the name prefix
// of test builds, pinned against FreeLibrary, second export names (decorated
// aliases, MeterTableSet) naming the very same functions.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "tests/support/library_fixture.h"

namespace vorn::test {
namespace {

class DllLifetimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        _putenv_s("VORN_TEST_NAME_PREFIX", prefix_.c_str());
        dll_ = LoadLibraryA(VORN_TESTABLE_DLL);
        ASSERT_NE(dll_, nullptr);
    }

    bool LockExists() {
        HANDLE lock = OpenMutexA(SYNCHRONIZE, FALSE, (prefix_ + "VORN_IO_Libray_Call_Mutex").c_str());
        if (lock) CloseHandle(lock);
        return lock != nullptr;
    }

    std::string prefix_ = UniqueNamePrefix();
    HMODULE dll_ = nullptr;
};

TEST_F(DllLifetimeTest, StaysAttachedAfterFreeLibrary) {
    ASSERT_TRUE(LockExists()) << "DllMain attached under the prefix";
    FreeLibrary(dll_);
    EXPECT_EQ(GetModuleHandleA(VORN_TESTABLE_DLL), dll_) << "pinned: never unmapped";
    EXPECT_TRUE(LockExists()) << "no detach before the process ends";
}

TEST_F(DllLifetimeTest, SecondNamesAreTheSameFunctions) {
    const char* pairs[][2] = {{"?dio_readbyte@@YAEK@Z", "_Z12dio_readbytem"},
                              {"?dio_writebyte@@YAEKE@Z", "_Z13dio_writebytemh"},
                              {"?dio_setbit@@YAEKK@Z", "_Z10dio_setbitmm"},
                              {"?lamp_flashing@@YAKKKKK@Z", "_Z13lamp_flashingmmmm"},
                              {"MeterTableSet", "MeterInit"}};
    for (auto& [decorated, compiled] : pairs) {
        FARPROC alias = GetProcAddress(dll_, decorated);
        EXPECT_NE(alias, nullptr) << decorated;
        EXPECT_EQ(alias, GetProcAddress(dll_, compiled)) << decorated;
    }
}

}  // namespace
}  // namespace vorn::test
