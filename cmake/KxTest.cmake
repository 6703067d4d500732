# kx_add_test(<name> SOURCES <files...> LIBS <targets...>)
# Builds one GoogleTest program linked with the shared test main (which defaults
# QT_QPA_PLATFORM to offscreen) and registers its tests with CTest: each test on
# its own, and the whole program once more (kx_add_whole_run).
function(kx_add_test name)
  cmake_parse_arguments(KXT "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${KXT_SOURCES})
  target_link_libraries(${name} PRIVATE ${KXT_LIBS} kx_testsupport GTest::gtest GTest::gmock)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               TIMEOUT 300)
  kx_add_whole_run(${name})
endfunction()

# kx_add_whole_run(<name> [LABELS <labels...>])
# Runs every test of a GoogleTest program in one process, in a shuffled order
# (the seed is printed first), as the CTest test "<name>.whole" with the label
# "whole": tests that hold only one at a time fail here.
function(kx_add_whole_run name)
  cmake_parse_arguments(KXW "" "" "LABELS" ${ARGN})
  add_test(NAME ${name}.whole COMMAND ${name} --gtest_shuffle)
  set_tests_properties(${name}.whole PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    LABELS "whole;${KXW_LABELS}"
    TIMEOUT 1200)
endfunction()
