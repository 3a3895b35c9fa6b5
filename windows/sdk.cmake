# The Windows SDK, what a game team builds against, packed by CPack as one ZIP
# per architecture (`cpack` in the build folder):
#   include/libvorn.h, bin/LibVorn.dll (and the tools), lib/LibVorn.lib,
#   lib/LibVorn.def, sim/QMXLIB.dll, sim/qmxsim.h, sim/QMXLIB.lib, README.txt
# The import libraries are in Microsoft's format, made by LLVM's dlltool from
# a .def: LibVorn.def is committed (its ordinals never change), QMXLIB's is
# read off the built DLL.
find_program(VORN_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
find_program(VORN_LLVM_READOBJ NAMES llvm-readobj llvm-readobj-14 REQUIRED)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # -k: stdcall names (name@bytes) are imported without their decoration.
  set(VORN_DLLTOOL_MACHINE -m i386 -k)
  set(VORN_SDK_ARCH x86)
else()
  set(VORN_DLLTOOL_MACHINE -m i386:x86-64)
  set(VORN_SDK_ARCH x64)
endif()

set(VORN_IMPORT_LIBRARY ${CMAKE_BINARY_DIR}/LibVorn.lib)
add_custom_command(OUTPUT ${VORN_IMPORT_LIBRARY}
  COMMAND ${VORN_LLVM_DLLTOOL} ${VORN_DLLTOOL_MACHINE} -d ${PROJECT_SOURCE_DIR}/windows/LibVorn.def
          -l ${VORN_IMPORT_LIBRARY}
  DEPENDS ${PROJECT_SOURCE_DIR}/windows/LibVorn.def VERBATIM)
add_custom_target(vorn_import_library ALL DEPENDS ${VORN_IMPORT_LIBRARY})

set(VORN_SIM_IMPORT_LIBRARY ${CMAKE_BINARY_DIR}/sim/QMXLIB.lib)
add_custom_command(OUTPUT ${VORN_SIM_IMPORT_LIBRARY}
  COMMAND ${CMAKE_COMMAND} -DREADOBJ=${VORN_LLVM_READOBJ} -DLIBRARY=$<TARGET_FILE:QMXLIB>
          -DOUTPUT=${CMAKE_BINARY_DIR}/sim/QMXLIB.def -P ${PROJECT_SOURCE_DIR}/windows/def_of_dll.cmake
  COMMAND ${VORN_LLVM_DLLTOOL} ${VORN_DLLTOOL_MACHINE} -d ${CMAKE_BINARY_DIR}/sim/QMXLIB.def
          -l ${VORN_SIM_IMPORT_LIBRARY}
  DEPENDS QMXLIB ${PROJECT_SOURCE_DIR}/windows/def_of_dll.cmake VERBATIM)
add_custom_target(vorn_sim_import_library ALL DEPENDS ${VORN_SIM_IMPORT_LIBRARY})

# mingw's own import libraries (lib*.dll.a) stay out: LibVorn.lib serves
# mingw's linkers too.
install(FILES ${PROJECT_SOURCE_DIR}/include/libvorn.h DESTINATION include)
install(TARGETS vorn RUNTIME DESTINATION bin ARCHIVE DESTINATION lib EXCLUDE_FROM_ALL)
install(FILES ${VORN_IMPORT_LIBRARY} ${PROJECT_SOURCE_DIR}/windows/LibVorn.def DESTINATION lib)
install(TARGETS QMXLIB RUNTIME DESTINATION sim ARCHIVE DESTINATION lib EXCLUDE_FROM_ALL)
install(FILES ${VORN_SIM_IMPORT_LIBRARY} ${PROJECT_SOURCE_DIR}/sim/qmxsim.h DESTINATION sim)
install(FILES ${PROJECT_SOURCE_DIR}/windows/SDK-README.txt DESTINATION . RENAME README.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME LibVorn)
set(CPACK_PACKAGE_VENDOR LibVorn)
set(CPACK_PACKAGE_FILE_NAME LibVorn-${PROJECT_VERSION}-windows-${VORN_SDK_ARCH})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The DLLs without their debug information.
set(CPACK_STRIP_FILES ON)
include(CPack)
