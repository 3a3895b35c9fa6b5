# Packs the SDK with CPack into a folder of this test's and unpacks it:
#   cmake -DCPACK=cpack -DBUILD=dir -DOUT=dir -DEXPECTED=file -P check_sdk.cmake
# The ZIP must hold exactly the files of EXPECTED (paths under its top folder,
# lines starting with # left out); OUT/sdk is then the unpacked SDK.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${CPACK} --config ${BUILD}/CPackConfig.cmake -B ${OUT}/package
                OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE rc)
file(GLOB zips ${OUT}/package/*.zip)
list(LENGTH zips count)
if(NOT rc EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made no ZIP:\n${log}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zips} WORKING_DIRECTORY ${OUT} RESULT_VARIABLE rc)
get_filename_component(top ${zips} NAME_WLE)
if(NOT rc EQUAL 0 OR NOT IS_DIRECTORY ${OUT}/${top})
  message(FATAL_ERROR "${zips} does not unpack into ${top}/")
endif()
file(RENAME ${OUT}/${top} ${OUT}/sdk)
file(GLOB_RECURSE files RELATIVE ${OUT}/sdk ${OUT}/sdk/*)
list(SORT files)
file(STRINGS ${EXPECTED} expected REGEX "^[^#]")
list(SORT expected)
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "the SDK holds:\n  ${files}\nexpected:\n  ${expected}")
endif()
message(STATUS "${top}.zip: ${files}")
