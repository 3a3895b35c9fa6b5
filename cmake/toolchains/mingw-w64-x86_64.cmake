# 64-bit Windows with Debian's mingw-w64: cmake --toolchain cmake/toolchains/mingw-w64-x86_64.cmake
set(VORN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
