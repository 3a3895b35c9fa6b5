# The layer rule as a build step with a message of its own.
#
# An include against the layers would fail to compile as a missing file. So
# before a layer's objects compile, its folder's "#include "folder/..."" lines
# are checked against the include roots the layer gets from layers.cmake (the
# same targets and dependencies; there is no second table), and a broken rule
# names itself:
#
#   frame/logging.cpp:12 includes payout/payout_devices.h: frame may include only platform, driver
#
# Checked is every target with sources inside the folder of one of its own
# include roots: the layers and the simulated board.

set(VORN_LAYER_ROOTS_DIR ${PROJECT_BINARY_DIR}/layers)

include(${CMAKE_CURRENT_LIST_DIR}/layer_folders.cmake)

# vorn_own_layer_folder(target out): the folder of the target's own include
# root, the one that holds its sources; "" for a target that is no layer.
function(vorn_own_layer_folder target out)
  set(${out} "" PARENT_SCOPE)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(dirs ${target} INCLUDE_DIRECTORIES)
  if(NOT sources OR NOT dirs)
    return()
  endif()
  list(GET sources 0 source)
  if(source MATCHES "^\\$<")
    return()
  endif()
  get_target_property(base ${target} SOURCE_DIR)
  cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${base})
  file(RELATIVE_PATH source ${PROJECT_SOURCE_DIR} ${source})
  vorn_layer_folder_of(${source} folder)
  string(FIND "${dirs}" "${VORN_LAYER_ROOTS_DIR}/${folder}>" own)
  if(NOT folder STREQUAL "" AND own GREATER -1)
    set(${out} ${folder} PARENT_SCOPE)
  endif()
endfunction()

# vorn_check_layer_includes(target folder): the check step of one layer, run
# before any of its objects compile.
function(vorn_check_layer_includes target folder)
  file(GLOB_RECURSE candidates CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.c ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  set(files "")
  foreach(file IN LISTS candidates)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${file})
    vorn_layer_folder_of(${relative} owner)
    if(owner STREQUAL folder)
      list(APPEND files ${relative})
    endif()
  endforeach()
  set(dir ${PROJECT_BINARY_DIR}/layer_includes)
  # The roots the layer compiles with, its dependencies' included.
  file(GENERATE OUTPUT ${dir}/${target}.cmake CONTENT
    "set(LAYER_FOLDER \"${folder}\")\nset(LAYER_FILES \"${files}\")\nset(LAYER_ROOTS \"$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>\")\n")
  list(TRANSFORM files PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE depends)
  add_custom_command(OUTPUT ${dir}/${target}.checked
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DROOTS_DIR=${VORN_LAYER_ROOTS_DIR}
            -DLAYER=${dir}/${target}.cmake -DSTAMP=${dir}/${target}.checked -P ${PROJECT_SOURCE_DIR}/cmake/check_layer_includes.cmake
    DEPENDS ${depends} ${dir}/${target}.cmake ${PROJECT_SOURCE_DIR}/cmake/check_layer_includes.cmake
    COMMENT "Checking the includes of ${folder}/ against the layers"
    VERBATIM)
  add_custom_target(${target}_layer_includes DEPENDS ${dir}/${target}.checked)
  add_dependencies(${target} ${target}_layer_includes)
endfunction()

# Every target of the tree, once all are defined.
function(vorn_targets_under dir out)
  get_directory_property(targets DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
  get_directory_property(subdirs DIRECTORY ${dir} SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    vorn_targets_under(${subdir} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(vorn_check_every_layer)
  vorn_targets_under(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    vorn_own_layer_folder(${target} folder)
    if(NOT folder STREQUAL "")
      vorn_check_layer_includes(${target} ${folder})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vorn_check_every_layer)
