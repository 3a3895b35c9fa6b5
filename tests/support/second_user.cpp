#include "tests/support/second_user.h"
#include "tests/support/wait_until.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vorn::test {

namespace {

using namespace std::chrono_literals;

SecondUser* made = nullptr;

// useradd and userdel fail while another of them holds the account files.
bool RunPatiently(const std::string& command) {
    return WaitUntil([&] { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }, 30s, 100ms);
}

void RemoveSecondUser() {
    if (made) RunPatiently("userdel " + made->name);
}

SecondUser* MakeSecondUser(std::string& why) {
    if (geteuid() != 0) {
        why = "a second user can be made only by root";
        return nullptr;
    }
    std::string name = "vorn-t" + std::to_string(getpid());
    if (!RunPatiently("useradd --no-create-home --no-user-group --shell /usr/sbin/nologin "
                      "--comment 'LibVorn test user, removed by its test' " +
                      name)) {
        why = "useradd could not make " + name;
        return nullptr;
    }
    struct passwd* entry = getpwnam(name.c_str());
    if (!entry) {
        why = name + " was made but cannot be found";
        RunPatiently("userdel " + name);
        return nullptr;
    }
    return new SecondUser{name, entry->pw_uid, entry->pw_gid};
}

}  // namespace

const SecondUser* GetSecondUser(std::string& why) {
    static std::once_flag once;
    static std::string reason;
    std::call_once(once, [] {
        made = MakeSecondUser(reason);
        if (made) std::atexit(RemoveSecondUser);
    });
    why = reason;
    return made;
}

std::unique_ptr<ChildProcess> StartSquatter(const SecondUser* user, const std::vector<std::string>& actions) {
    std::vector<std::string> argv{VORN_CORE_PROBE, "squat", user ? std::to_string(user->uid) : "-",
                                  user ? std::to_string(user->gid) : "-"};
    argv.insert(argv.end(), actions.begin(), actions.end());
    return std::make_unique<ChildProcess>(argv);
}

}  // namespace vorn::test
