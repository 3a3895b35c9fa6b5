cmake_policy(SET CMP0057 NEW)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/compare_exports.cmake)
# Checks the export and import tables of a built DLL against its .def:
#   cmake -DREADOBJ=llvm-readobj -DLIBRARY=x.dll -DDEF=x.def -P check_dll_exports.cmake
# The DLL must export exactly the names of the .def, each at its ordinal, and
# may import from system DLLs only.
execute_process(COMMAND ${READOBJ} --coff-exports --coff-imports ${LIBRARY}
                OUTPUT_VARIABLE table RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${READOBJ} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "Export {\n  Ordinal: [0-9]+\n  Name: [^\n]+" entries "${table}")
set(exported "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "Export {\n  Ordinal: ([0-9]+)\n  Name: ([^\n]+)" "\\2 @\\1" entry "${entry}")
  list(APPEND exported "${entry}")
endforeach()
if(NOT exported)
  message(FATAL_ERROR "no exports found in ${LIBRARY}")
endif()
vorn_read_def_exports(expected ${DEF})
vorn_compare_exports("${exported}" "${expected}" ON)

string(REGEX MATCHALL "Import {\n  Name: [^\n]+" imports "${table}")
foreach(import IN LISTS imports)
  string(TOLOWER "${import}" import)
  if(NOT import MATCHES "name: (kernel32|msvcrt|winmm|user32|advapi32|ntdll)\\.dll$")
    message(FATAL_ERROR "the DLL needs a library beside the system's: ${import}")
  endif()
endforeach()
list(LENGTH exported count)
message(STATUS "${count} exports, each at its ordinal")
