# Writes a delay-import library for a built DLL, by mingw's dlltool, from the
# DLL's exports by name (the MSVC-decorated ones left out: the tools are built
# by mingw and call its names):
#   cmake -DREADOBJ=llvm-readobj -DDLLTOOL=dlltool -DLIBRARY=x.dll -DOUTPUT=x.delay.a -P delay_import.cmake
execute_process(COMMAND ${READOBJ} --coff-exports ${LIBRARY} OUTPUT_VARIABLE table RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${READOBJ} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "\n  Name: [A-Za-z_][A-Za-z0-9_]*\n" names "${table}")
get_filename_component(dll ${LIBRARY} NAME)
set(def "LIBRARY ${dll}\nEXPORTS\n")
foreach(name IN LISTS names)
  string(REGEX REPLACE "\n  Name: ([^\n]+)\n" "\\1" name "${name}")
  string(APPEND def "  ${name}\n")
endforeach()
file(WRITE ${OUTPUT}.def "${def}")
execute_process(COMMAND ${DLLTOOL} --input-def ${OUTPUT}.def --dllname ${dll} --output-delaylib ${OUTPUT}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${DLLTOOL} failed on ${OUTPUT}.def")
endif()
