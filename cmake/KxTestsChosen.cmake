# Read by CTest, not CMake, while it lists the tests of a test program one by
# one. Sets kx_tests_chosen to ON when the command line of the running ctest
# picks tests by name, label or number (-R, -E, -L, -LE, -I and their long
# forms), OFF for a plain run. The tests of a program are listed one by one
# only when chosen: a plain run runs each program once whole (its ".whole"
# test), which covers every test without a process of its own per test.
set(kx_tests_chosen OFF)
if(EXISTS "/proc/self/cmdline")
  set(kx_choosing "")
  foreach(option IN ITEMS -R --tests-regex -E --exclude-regex -L --label-regex -LE --label-exclude -I
                          --tests-information)
    string(HEX "${option}" option)
    list(APPEND kx_choosing "${option}")
  endforeach()
  # The arguments as hex pairs, each argument ended by a zero byte.
  file(READ "/proc/self/cmdline" kx_command HEX)
  string(REGEX MATCHALL "[0-9a-f][0-9a-f]" kx_command "${kx_command}")
  set(kx_argument "")
  foreach(kx_byte IN LISTS kx_command)
    if(NOT kx_byte STREQUAL "00")
      string(APPEND kx_argument "${kx_byte}")
      continue()
    endif()
    list(FIND kx_choosing "${kx_argument}" kx_at)
    if(NOT kx_at EQUAL -1)
      set(kx_tests_chosen ON)
      break()
    endif()
    set(kx_argument "")
  endforeach()
else()
  # Where the command line cannot be read, every test is listed on its own.
  set(kx_tests_chosen ON)
endif()
