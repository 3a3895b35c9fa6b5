# The library's layers as targets.
#
# Every layer is a folder of the source tree and an object library. Its sources
# include headers by folder ("frame/frame.h"), and the folder is visible only
# through an include root of its own that holds that one folder: a layer sees
# its own folder and those of the layers it depends on, and an include against
# the direction of the layers does not compile.
#
# Beneath them all, os/ holds the primitives of the operating systems (robust
# mutexes, futexes, checked opens, object owners) that the library's platform
# layer and the simulated board share; only those two see it.

set(VORN_LAYERS "")

if(WIN32)
  include(${PROJECT_SOURCE_DIR}/windows/make_def.cmake)
  set(VORN_LINK_DEF ${PROJECT_BINARY_DIR}/LibVorn_link.def)
  vorn_write_link_def(${VORN_LINK_DEF})
endif()

# vorn_folder_root(folder out): an include root in the build tree that holds
# only the source folder `folder`.
function(vorn_folder_root folder out)
  set(root ${PROJECT_BINARY_DIR}/layers/${folder})
  if(NOT EXISTS ${root}/${folder})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()
set(VORN_SEAM_SOURCES "")

# vorn_add_layer(target folder [INTERFACE] [SOURCES globs...] [EXCLUDE files...]
#                [SEAMS files...] [DEPENDS targets...] [PRIVATE_DEPENDS targets...])
# PRIVATE_DEPENDS are layers that this layer's sources see and the layers above
# it do not. SEAMS are the layer's sources that carry its seams (clock, sleeps, thread
# starts): they go into the shipped library only; the test build brings its own.
function(vorn_add_layer target folder)
  cmake_parse_arguments(LAYER "INTERFACE" "" "SOURCES;EXCLUDE;SEAMS;DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  vorn_folder_root(${folder} root)
  if(LAYER_INTERFACE)
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${root}>)
    target_link_libraries(${target} INTERFACE ${LAYER_DEPENDS})
    return()
  endif()
  list(TRANSFORM LAYER_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
  file(GLOB sources CONFIGURE_DEPENDS ${LAYER_SOURCES})
  foreach(excluded IN LISTS LAYER_EXCLUDE LAYER_SEAMS)
    list(REMOVE_ITEM sources ${PROJECT_SOURCE_DIR}/${excluded})
  endforeach()
  add_library(${target} OBJECT ${sources})
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
  target_link_libraries(${target} PUBLIC ${LAYER_DEPENDS} PRIVATE ${LAYER_PRIVATE_DEPENDS} vorn_warnings)
  list(TRANSFORM LAYER_SEAMS PREPEND ${PROJECT_SOURCE_DIR}/)
  set(VORN_SEAM_SOURCES ${VORN_SEAM_SOURCES} ${LAYER_SEAMS} PARENT_SCOPE)
  set(VORN_LAYERS ${VORN_LAYERS} ${target} PARENT_SCOPE)
endfunction()

# vorn_add_shared_library(name): the library as a shared library (a DLL on
# Windows) from every layer, the shipped seams and the load entry of the system.
function(vorn_add_shared_library name)
  if(WIN32)
    set(entry ${PROJECT_SOURCE_DIR}/library/entry_win32.cpp)
  else()
    set(entry ${PROJECT_SOURCE_DIR}/library/entry_posix.cpp)
  endif()
  add_library(${name} SHARED ${entry})
  target_link_libraries(${name} PRIVATE ${VORN_LAYERS} vorn_seams vorn_warnings)
  if(WIN32)
    # A DLL attached and detached by DllMain; the .def pins the ordinals and
    # adds the decorated aliases.
    target_link_options(${name} PRIVATE -Wl,--no-undefined ${VORN_LINK_DEF})
    set_target_properties(${name} PROPERTIES PREFIX "" LINK_DEPENDS ${VORN_LINK_DEF})
  else()
    set(map ${PROJECT_SOURCE_DIR}/library/exports.map)
    target_link_options(${name} PRIVATE
      -Wl,--version-script=${map} -Wl,-z,nodelete -Wl,--no-undefined -static-libstdc++ -static-libgcc)
    set_target_properties(${name} PROPERTIES LINK_DEPENDS ${map})
  endif()
endfunction()

# A build step checks each layer's includes against these targets, so that an
# include against the layers names the rule it breaks.
include(${CMAKE_CURRENT_LIST_DIR}/layer_includes.cmake)
