# Writes the .def of the DLL's decorated aliases:
#   cmake -DNM=nm -DALIASES=msvc_aliases.txt -DOUTPUT=x.def -DOBJECTS="a.obj;b.obj" -P make_def.cmake
# An alias is written only for a function the objects define, so the DLL links
# while a subsystem is still missing; the export-table test reports what is.
execute_process(COMMAND ${NM} --defined-only -g ${OBJECTS} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed")
endif()
file(STRINGS ${ALIASES} aliases REGEX "^[^#]")
set(def "EXPORTS\n")
foreach(line IN LISTS aliases)
  string(REPLACE " " ";" pair "${line}")
  list(GET pair 0 exported)
  list(GET pair 1 target)
  # i686 objects carry an extra leading underscore; .def names never do.
  if(symbols MATCHES " T _?${target}\n")
    string(APPEND def "  \"${exported}\" = ${target}\n")
  endif()
endforeach()
file(WRITE ${OUTPUT}.new "${def}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
