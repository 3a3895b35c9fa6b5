# cmake --install: the package's wheel into the Python folder under the prefix
# (under DESTDIR too), installed by pip, which lists what it installed in the
# wheel's RECORD. Set by the install rule: vorn_pip (pip), vorn_pip_options
# (those of its commands), vorn_wheel, vorn_python_folder (absolute, or under the prefix).
if(IS_ABSOLUTE "${vorn_python_folder}")
  set(folder "$ENV{DESTDIR}${vorn_python_folder}")
else()
  set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${vorn_python_folder}")
endif()
get_filename_component(wheel_name "${vorn_wheel}" NAME)
message(STATUS "Installing: ${folder}/vorn (${wheel_name})")
# An earlier install's metadata goes first: pip --target replaces only what has the same name.
file(GLOB earlier "${folder}/vorn-*.dist-info")
if(earlier)
  file(REMOVE_RECURSE ${earlier})
endif()
execute_process(COMMAND ${vorn_pip} install ${vorn_pip_options} --no-compile --upgrade --root-user-action=ignore --target "${folder}"
                        "${vorn_wheel}"
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "pip could not install ${vorn_wheel} into ${folder}")
endif()
file(GLOB_RECURSE installed "${folder}/vorn/*" "${folder}/vorn-*.dist-info/*")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES ${installed})
