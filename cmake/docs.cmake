# `docs`: the HTML reference of the public header (include/libvorn.h), built
# with Doxygen when it is installed (Debian's doxygen; scripts/install-deps).
# Doxygen warns about every function or field the header leaves undocumented;
# the test docs_header_documents_every_function turns those warnings into a
# failure.
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  message(STATUS "docs: Doxygen not found (scripts/install-deps installs it); no docs target")
  return()
endif()

set(DOXYGEN_PROJECT_NAME "LibVorn")
set(DOXYGEN_PROJECT_NUMBER ${PROJECT_VERSION})
set(DOXYGEN_PROJECT_BRIEF "${PROJECT_DESCRIPTION}")
set(DOXYGEN_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/docs)
set(DOXYGEN_OPTIMIZE_OUTPUT_FOR_C YES)
set(DOXYGEN_EXTRACT_ALL NO)
set(DOXYGEN_WARN_IF_UNDOCUMENTED YES)
set(DOXYGEN_WARN_NO_PARAMDOC YES)  # every argument with its range
set(DOXYGEN_GENERATE_LATEX NO)
set(DOXYGEN_QUIET YES)
set(DOXYGEN_SORT_MEMBER_DOCS NO)  # in the header's order, family by family
# The export and alignment macros are noise in the reference.
set(DOXYGEN_ENABLE_PREPROCESSING YES)
set(DOXYGEN_MACRO_EXPANSION YES)
set(DOXYGEN_EXPAND_ONLY_PREDEF YES)
set(DOXYGEN_PREDEFINED "__cplusplus" "VORN_API=" "VORN_CALL=" "VORN_ALIGNAS(n)=")
set(DOXYGEN_EXCLUDE_SYMBOLS "LIBVORN_H" "VORN_API" "VORN_CALL" "VORN_ALIGNAS" "VORN_BUILDING_LIBRARY")
doxygen_add_docs(docs ${CMAKE_CURRENT_SOURCE_DIR}/include/libvorn.h
  COMMENT "HTML reference of include/libvorn.h in ${CMAKE_BINARY_DIR}/docs/html")

if(VORN_BUILD_TESTS AND NOT WIN32)
  add_test(NAME docs_header_documents_every_function
    COMMAND ${CMAKE_COMMAND} -DDOXYGEN=${DOXYGEN_EXECUTABLE}
            -DDOXYFILE=${CMAKE_BINARY_DIR}/Doxyfile.docs -DWORK=${CMAKE_BINARY_DIR}/docs-check
            -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/check_docs.cmake)
endif()
