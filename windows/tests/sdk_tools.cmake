# The SDK's tools as a technician runs them from the unpacked ZIP, each under
# wine: the demo plays a round on the simulated board (sim\ holds the board,
# the library and the demo), bin\vornctl writes SRAM bytes with --sim (through
# its copy in sim\) that vorn-board then reads off the board, and vornctl
# without --sim finds no driver, since bin\ holds none:
#   cmake -DRUN=wine-run -DSDK=dir -DOUT=dir -P sdk_tools.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(ENV{QMXSIM_STATE_DIR} ${OUT})

# tool EXPECTED_STATUS OUTPUT_VARIABLE ARGS...: the status as a pattern
function(tool status output)
  execute_process(COMMAND ${RUN} ${SDK}/${ARGN} WORKING_DIRECTORY ${OUT}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc MATCHES "^(${status})$")
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command}: exit ${rc}, not ${status}\n${out}\n${err}")
  endif()
  set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

function(expect text pattern what)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${what}: no ${pattern} in\n${text}")
  endif()
endfunction()

# The round's coins, as the library counted them; whether the board's hopper
# stopped in time is a matter of timing (the demo exits 1 when it did not),
# which this machine under a full test run cannot promise.
tool("0|1" round sim/vorn-demo.exe --plain --rounds 1 --json)
expect("${round}" "\"rounds\":1,[^}]*\"coins_in\":3,\"coins_paid\":4" "vorn-demo")
tool(0 written bin/vornctl.exe --sim --json sram write 0x20 a5 5a)
tool(0 dump sim/vorn-board.exe --json sram dump 0 0x20 2)
expect("${dump}" "\"data\":\\[165,90\\]" "vorn-board sram dump")
tool(1 detect bin/vornctl.exe --json sram detect)
expect("${detect}" "no driver library: QMXLIB.dll" "vornctl without --sim")
message(STATUS "the SDK's tools ran")
