# A cross build (Windows by mingw) takes CLI11 and nlohmann-json, both header
# only, from the build machine's packages: their folders are copied into the
# build tree, so that the rest of /usr/include stays out of the target's search.
# cpp-httplib too, but Debian's /usr/include/httplib.h only declares (its code
# is in the Linux libcpp-httplib.so): the whole header comes from Debian's
# source package of the same version, which scripts/install-windows-deps
# unpacks into VORN_HOST_HTTPLIB_DIR. Winsock (ws2_32) is linked with it.
set(VORN_HOST_HTTPLIB_DIR /usr/local/src/vorn-cpp-httplib CACHE PATH
    "folder holding the whole httplib.h (Debian's cpp-httplib source)")
set(host_include /usr/include)
set(CLI11_FOUND FALSE)
set(nlohmann_json_FOUND FALSE)
set(copied ${CMAKE_BINARY_DIR}/host-headers)
if(EXISTS ${host_include}/CLI/CLI.hpp AND NOT TARGET CLI11::CLI11)
  file(COPY ${host_include}/CLI DESTINATION ${copied})
  add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${copied})
endif()
if(EXISTS ${host_include}/nlohmann/json.hpp AND NOT TARGET nlohmann_json::nlohmann_json)
  file(COPY ${host_include}/nlohmann DESTINATION ${copied})
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${copied})
endif()
if(EXISTS ${VORN_HOST_HTTPLIB_DIR}/httplib.h AND NOT TARGET vorn_host_httplib)
  file(COPY ${VORN_HOST_HTTPLIB_DIR}/httplib.h DESTINATION ${copied}/httplib)
  add_library(vorn_host_httplib INTERFACE IMPORTED GLOBAL)
  set_target_properties(vorn_host_httplib PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${copied}/httplib
                                                     INTERFACE_LINK_LIBRARIES ws2_32)
endif()
if(TARGET CLI11::CLI11)
  set(CLI11_FOUND TRUE)
endif()
if(TARGET nlohmann_json::nlohmann_json)
  set(nlohmann_json_FOUND TRUE)
endif()
