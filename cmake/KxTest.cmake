# kx_add_test(<name> SOURCES <files...> LIBS <targets...>)
# Builds one GoogleTest program linked with the shared test main (which defaults
# QT_QPA_PLATFORM to offscreen) and registers its tests with CTest.
function(kx_add_test name)
  cmake_parse_arguments(KXT "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${KXT_SOURCES})
  target_link_libraries(${name} PRIVATE ${KXT_LIBS} kx_testsupport GTest::gtest GTest::gmock)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               TIMEOUT 300)
endfunction()
