# Install layout: P/include/libvorn.h, P/lib/libvorn.so, the CMake package
# (find_package(LibVorn) -> LibVorn::vorn) and libvorn.pc.
include(CMakePackageConfigHelpers)

install(TARGETS vorn EXPORT LibVornTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/libvorn.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(VORN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/LibVorn)
install(EXPORT LibVornTargets NAMESPACE LibVorn:: DESTINATION ${VORN_CMAKE_DIR})
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/LibVornConfig.cmake.in
  "@PACKAGE_INIT@\ninclude(\"\${CMAKE_CURRENT_LIST_DIR}/LibVornTargets.cmake\")\n")
configure_package_config_file(${CMAKE_CURRENT_BINARY_DIR}/LibVornConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/LibVornConfig.cmake INSTALL_DESTINATION ${VORN_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/LibVornConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/LibVornConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/LibVornConfigVersion.cmake DESTINATION ${VORN_CMAKE_DIR})

# Relative to the .pc file, so `cmake --install --prefix` anywhere gives a right one.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/libvorn.pc.in [=[
prefix=${pcfiledir}/../..
libdir=${prefix}/@CMAKE_INSTALL_LIBDIR@
includedir=${prefix}/@CMAKE_INSTALL_INCLUDEDIR@

Name: libvorn
Description: @PROJECT_DESCRIPTION@
Version: @PROJECT_VERSION@
Libs: -L${libdir} -lvorn
Cflags: -I${includedir}
]=])
configure_file(${CMAKE_CURRENT_BINARY_DIR}/libvorn.pc.in ${CMAKE_CURRENT_BINARY_DIR}/libvorn.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/libvorn.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
