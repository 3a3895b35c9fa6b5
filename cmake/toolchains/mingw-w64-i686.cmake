# 32-bit Windows with Debian's mingw-w64: cmake --toolchain cmake/toolchains/mingw-w64-i686.cmake
set(VORN_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
