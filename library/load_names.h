// The prefix of the machine-wide names a shared library attaches under at load.
// Included only by the load entries, which each shared library compiles itself:
// production builds use none; test builds of the library (VORN_TEST_NAMES) take
// it from VORN_TEST_NAME_PREFIX, to keep parallel tests apart.
#ifndef VORN_LIBRARY_LOAD_NAMES_H
#define VORN_LIBRARY_LOAD_NAMES_H

#include <cstdlib>

namespace vorn::frame {

inline const char* NamePrefixAtLoad() {
#if defined(VORN_TEST_NAMES)
    const char* prefix = std::getenv("VORN_TEST_NAME_PREFIX");
    return prefix ? prefix : "";
#else
    return "";
#endif
}

}  // namespace vorn::frame

#endif
