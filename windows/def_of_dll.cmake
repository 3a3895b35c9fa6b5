# Writes a .def of a built DLL's exports, by name, for an import library:
#   cmake -DREADOBJ=llvm-readobj -DLIBRARY=x.dll -DOUTPUT=x.def -P def_of_dll.cmake
execute_process(COMMAND ${READOBJ} --coff-exports ${LIBRARY} OUTPUT_VARIABLE table RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${READOBJ} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "\n  Name: [^\n]+" names "${table}")
get_filename_component(dll ${LIBRARY} NAME)
set(def "LIBRARY ${dll}\nEXPORTS\n")
foreach(name IN LISTS names)
  string(REGEX REPLACE "\n  Name: " "" name "${name}")
  string(APPEND def "  ${name}\n")
endforeach()
file(WRITE ${OUTPUT} "${def}")
