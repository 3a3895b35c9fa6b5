# Runs Doxygen on the header with the docs target's settings and fails on any
# warning: a function, argument or field without its documentation.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(READ ${DOXYFILE} settings)
file(WRITE ${WORK}/Doxyfile "${settings}\nOUTPUT_DIRECTORY = ${WORK}\nGENERATE_HTML = YES\nWARN_LOGFILE = ${WORK}/warnings.txt\n")
execute_process(COMMAND ${DOXYGEN} ${WORK}/Doxyfile RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
file(READ ${WORK}/warnings.txt warnings)
file(REMOVE_RECURSE ${WORK})
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "Doxygen (status ${status}) warns about the header:\n${warnings}${errors}")
endif()
