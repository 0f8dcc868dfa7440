# Fixture filters: real shared libraries that the filter loader finds and
# opens in the tests.  Each is built as a module named like a filter file
# ("<name>.flt", no "lib" prefix) into one fixture directory of the build
# tree; the tests learn that directory from the compile definition
# TWEM_FIXTURE_FILTER_DIR and depend on every fixture through the target
# twem_fixture_filters.
#
#   twem_fixture_filter(<target> <file name without .flt> <sources>...)

set(TWEM_FIXTURE_FILTER_DIR ${CMAKE_BINARY_DIR}/tests/fixture_filters)
add_custom_target(twem_fixture_filters)

function(twem_fixture_filter target file_name)
  add_library(${target} MODULE ${ARGN})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/include ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${file_name}
    SUFFIX ".flt"
    LIBRARY_OUTPUT_DIRECTORY ${TWEM_FIXTURE_FILTER_DIR}
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
  add_dependencies(twem_fixture_filters ${target})
endfunction()
