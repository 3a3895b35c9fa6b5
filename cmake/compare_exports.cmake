# For the export checks: fails unless every name in `exported` is listed in
# the file `expected_file` (lines not starting with #) and, with `complete`,
# every listed name is exported.
function(vorn_compare_exports exported expected_file complete)
  file(STRINGS ${expected_file} expected REGEX "^[^#]")
  foreach(name IN LISTS exported)
    if(NOT name IN_LIST expected)
      message(FATAL_ERROR "unexpected export: ${name}")
    endif()
  endforeach()
  if(complete)
    foreach(name IN LISTS expected)
      if(NOT name IN_LIST exported)
        message(FATAL_ERROR "missing export: ${name}")
      endif()
    endforeach()
  endif()
endfunction()
