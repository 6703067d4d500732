# kx_add_test(<name> SOURCES <files...> LIBS <targets...>)
# Builds one GoogleTest program linked with the shared test main (which defaults
# QT_QPA_PLATFORM to offscreen) and registers it with CTest: the whole program
# (kx_add_whole_run), and each test on its own when tests are chosen
# (kx_list_each_test_when_chosen).
function(kx_add_test name)
  cmake_parse_arguments(KXT "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${KXT_SOURCES})
  target_link_libraries(${name} PRIVATE ${KXT_LIBS} kx_testsupport GTest::gtest GTest::gmock)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               TIMEOUT 300)
  kx_list_each_test_when_chosen(${name})
  kx_add_whole_run(${name})
endfunction()

# kx_list_each_test_when_chosen(<name>)
# Called right after gtest_discover_tests(<name>): CTest lists the tests found
# in the program one by one, each run in a process of its own, only when its
# command line chooses tests (cmake/KxTestsChosen.cmake); a plain `ctest` runs
# the program whole instead.
function(kx_list_each_test_when_chosen name)
  get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  list(POP_BACK includes discovered)
  set(chosen_only "${CMAKE_CURRENT_BINARY_DIR}/${name}_each_when_chosen.cmake")
  set(chooser "${PROJECT_SOURCE_DIR}/cmake/KxTestsChosen.cmake")
  file(CONFIGURE OUTPUT "${chosen_only}" CONTENT [[
include("@chooser@")
if(kx_tests_chosen)
  include("@discovered@")
endif()
]] @ONLY)
  list(APPEND includes "${chosen_only}")
  set_property(DIRECTORY PROPERTY TEST_INCLUDE_FILES "${includes}")
endfunction()

# kx_add_whole_run(<name> [LABELS <labels...>])
# Runs every test of a GoogleTest program in one process, in a shuffled order
# (the seed is printed first), as the CTest test "<name>.whole" with the label
# "whole": tests that hold only one at a time fail here. It runs through
# scripts/whole-run.sh: its results go to KX_WHOLE_RUN_RESULTS as GoogleTest's
# XML, and beside them what it said and how it ended. At the end of a plain
# run CTest names from these every test a whole run skipped or failed, and
# every whole run that ended without its results (it crashed, aborted or was
# ended at its time limit), with its last lines (cmake/CTestCustom.cmake.in,
# cmake/KxWholeRunReport.cmake).
function(kx_add_whole_run name)
  cmake_parse_arguments(KXW "" "" "LABELS" ${ARGN})
  add_test(NAME ${name}.whole COMMAND ${PROJECT_SOURCE_DIR}/scripts/whole-run.sh $<TARGET_FILE:${name}> --gtest_shuffle)
  set_tests_properties(${name}.whole PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_OUTPUT=xml:${KX_WHOLE_RUN_RESULTS}/"
    LABELS "whole;${KXW_LABELS}"
    TIMEOUT 1200)
endfunction()
