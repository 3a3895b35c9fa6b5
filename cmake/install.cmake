# Install layout: P/include/libvorn.h, P/lib/libvorn.so, the CMake package
# (find_package(LibVorn) -> LibVorn::vorn; COMPONENTS sim -> LibVorn::sim),
# libvorn.pc, and for the simulated board P/lib/vorn-sim/libQMXLIB.so,
# P/include/qmxsim.h and libvorn-sim.pc.
include(CMakePackageConfigHelpers)

install(TARGETS vorn EXPORT LibVornTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/libvorn.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(VORN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/LibVorn)
install(EXPORT LibVornTargets NAMESPACE LibVorn:: DESTINATION ${VORN_CMAKE_DIR})
if(TARGET QMXLIB)
  install(EXPORT LibVornSimTargets NAMESPACE LibVorn:: DESTINATION ${VORN_CMAKE_DIR})
endif()
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/LibVornConfig.cmake.in [=[
@PACKAGE_INIT@
include("${CMAKE_CURRENT_LIST_DIR}/LibVornTargets.cmake")
# Component sim: the simulated board's driver library with its control API.
foreach(component IN LISTS LibVorn_FIND_COMPONENTS)
  set(LibVorn_${component}_FOUND FALSE)
  if(component STREQUAL "sim" AND EXISTS "${CMAKE_CURRENT_LIST_DIR}/LibVornSimTargets.cmake")
    include("${CMAKE_CURRENT_LIST_DIR}/LibVornSimTargets.cmake")
    set(LibVorn_sim_FOUND TRUE)
  endif()
endforeach()
check_required_components(LibVorn)
]=])
configure_package_config_file(${CMAKE_CURRENT_BINARY_DIR}/LibVornConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/LibVornConfig.cmake INSTALL_DESTINATION ${VORN_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/LibVornConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/LibVornConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/LibVornConfigVersion.cmake DESTINATION ${VORN_CMAKE_DIR})

# Relative to the .pc file, so `cmake --install --prefix` anywhere gives a right one.
# The simulated board's folder is never on the system's search path, so its
# .pc file brings the run path with it.
set(VORN_PC_FILES libvorn)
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
if(TARGET QMXLIB)
  list(APPEND VORN_PC_FILES libvorn-sim)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/libvorn-sim.pc.in [=[
prefix=${pcfiledir}/../..
libdir=${prefix}/lib/vorn-sim
includedir=${prefix}/@CMAKE_INSTALL_INCLUDEDIR@

Name: libvorn-sim
Description: Simulated I/O controller board: the driver library's stand-in and its control API (qmxsim.h)
Version: @PROJECT_VERSION@
Libs: -L${libdir} -Wl,-rpath,${libdir} -lQMXLIB
Cflags: -I${includedir}
]=])
endif()
foreach(pc IN LISTS VORN_PC_FILES)
  configure_file(${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
