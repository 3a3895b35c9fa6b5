cmake_policy(SET CMP0057 NEW)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/compare_exports.cmake)
# Checks the export and import tables of a built DLL:
#   cmake -DOBJDUMP=objdump -DLIBRARY=x.dll -DEXPECTED=file -DALIASES=file [-DCOMPLETE=ON] -P check_dll_exports.cmake
# Every export must be one of EXPECTED; every decorated alias must come with
# the function it aliases and the other way round; with COMPLETE, all of
# EXPECTED must be there. The DLL may import from system DLLs only.
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE table RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${LIBRARY}")
endif()
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(([ \t]+\\[ *[0-9]+\\] [^\n]+\n)*)" names_block "${table}")
# One name a line; the ordinals go first (brackets would confuse CMake lists).
string(REGEX REPLACE "[ \t]+\\[ *[0-9]+\\] " "" names "${CMAKE_MATCH_1}")
string(STRIP "${names}" names)
string(REPLACE "\n" ";" exported "${names}")
if(NOT exported)
  message(FATAL_ERROR "no exports found in ${LIBRARY}")
endif()

vorn_compare_exports("${exported}" ${EXPECTED} "${COMPLETE}")

file(STRINGS ${ALIASES} aliases REGEX "^[^#]")
foreach(line IN LISTS aliases)
  string(REPLACE " " ";" pair "${line}")
  list(GET pair 0 decorated)
  list(GET pair 1 compiled)
  if(decorated IN_LIST exported AND NOT compiled IN_LIST exported)
    message(FATAL_ERROR "${decorated} exported without ${compiled}")
  endif()
  if(compiled IN_LIST exported AND NOT decorated IN_LIST exported)
    message(FATAL_ERROR "${compiled} exported without its decorated name ${decorated}")
  endif()
endforeach()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${table}")
foreach(import IN LISTS imports)
  string(TOLOWER "${import}" import)
  if(NOT import MATCHES "^dll name: (kernel32|msvcrt|winmm|user32|advapi32|ntdll)\\.dll$")
    message(FATAL_ERROR "the DLL needs a library beside the system's: ${import}")
  endif()
endforeach()
list(LENGTH exported count)
message(STATUS "${count} exports, all expected")
