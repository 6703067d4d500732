# Run by CTest after the tests (CTestCustom.cmake): from the results the
# whole runs wrote (GoogleTest's XML, one file per program), names every test
# that a whole run skipped, with its reason, and every test that failed, with
# the first lines of what it said. A plain run shows a whole run as passed
# when all its other tests passed, so this is where its skips are seen; a
# failed whole run's own output is long, so the failures are named again last.
# A program that crashed, aborted or was ended at its time limit wrote no
# results: from what scripts/whole-run.sh kept beside them (<program>.log,
# and <program>.status once it ended), every whole run without results is
# named last, with how it ended and its last lines.
#
#   cmake -DKX_RESULTS=<folder> -P KxWholeRunReport.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT KX_RESULTS OR NOT IS_DIRECTORY "${KX_RESULTS}")
  return()
endif()
file(GLOB kx_files "${KX_RESULTS}/*.xml")
list(SORT kx_files)

# A semicolon would split CMake's lists: it stands for itself in the text
# read until the end.
set(kx_semi "_KX_SEMICOLON_")

# The text of an XML attribute value.
function(kx_xml_text out text)
  foreach(kx_entity IN ITEMS "#x0A|\n" "#x0D|" "#x09| " "quot|\"" "apos|'" "lt|<" "gt|>" "amp|&")
    string(REPLACE "|" ";" kx_entity "${kx_entity}")
    list(GET kx_entity 0 kx_code)
    list(LENGTH kx_entity kx_parts)
    set(kx_char "")
    if(kx_parts GREATER 1)
      list(GET kx_entity 1 kx_char)
    endif()
    string(REPLACE "&${kx_code}${kx_semi}" "${kx_char}" text "${text}")
  endforeach()
  string(REPLACE "${kx_semi}" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Every test case of the whole runs' results whose first element is
# <`element` message="...">: "\n<label>: <suite>.<name>: <message> (<program>.whole)"
# appended to `out_text`, their number to `out_count`. Of the message (it
# begins with the place, file:line), the first `lines` lines after the place.
function(kx_cases_of element label lines out_text out_count)
  set(kx_text "")
  set(kx_count 0)
  foreach(kx_file IN LISTS kx_files)
    get_filename_component(kx_program "${kx_file}" NAME_WE)
    file(READ "${kx_file}" kx_xml)
    string(REPLACE ";" "${kx_semi}" kx_xml "${kx_xml}")
    string(REGEX MATCHALL "<testcase [^>]*[^/]>[ \t\r\n]*<${element} message=\"[^\"]*\"" kx_cases "${kx_xml}")
    foreach(kx_case IN LISTS kx_cases)
      string(REGEX MATCH " name=\"([^\"]*)\"" _ "${kx_case}")
      set(kx_name "${CMAKE_MATCH_1}")
      string(REGEX MATCH " classname=\"([^\"]*)\"" _ "${kx_case}")
      set(kx_suite "${CMAKE_MATCH_1}")
      string(REGEX MATCH "<${element} message=\"([^\"]*)\"" _ "${kx_case}")
      kx_xml_text(kx_said "${CMAKE_MATCH_1}")
      string(FIND "${kx_said}" "\n" kx_place)
      if(kx_place GREATER_EQUAL 0)
        math(EXPR kx_place "${kx_place} + 1")
        string(SUBSTRING "${kx_said}" ${kx_place} -1 kx_said)
      endif()
      # The lines kept, joined by blanks.
      string(REPLACE ";" "${kx_semi}" kx_said "${kx_said}")
      string(REPLACE "\n" ";" kx_said_lines "${kx_said}")
      list(LENGTH kx_said_lines kx_said_count)
      if(kx_said_count GREATER lines)
        list(SUBLIST kx_said_lines 0 ${lines} kx_said_lines)
        list(APPEND kx_said_lines "...")
      endif()
      list(JOIN kx_said_lines " " kx_said)
      string(REPLACE "${kx_semi}" ";" kx_said "${kx_said}")
      string(REGEX REPLACE "[ \t]+" " " kx_said "${kx_said}")
      string(STRIP "${kx_said}" kx_said)
      if(kx_said STREQUAL "")
        set(kx_said "no reason given")
      endif()
      kx_xml_text(kx_suite "${kx_suite}")
      kx_xml_text(kx_name "${kx_name}")
      string(APPEND kx_text "\n${label}: ${kx_suite}.${kx_name}: ${kx_said} (${kx_program}.whole)")
      math(EXPR kx_count "${kx_count} + 1")
    endforeach()
  endforeach()
  set(${out_text} "${kx_text}" PARENT_SCOPE)
  set(${out_count} "${kx_count}" PARENT_SCOPE)
endfunction()

kx_cases_of(skipped "Skipped" 1000 kx_skipped_text kx_skipped_count)
kx_cases_of(failure "Failed" 6 kx_failed_text kx_failed_count)

# Prints, when `count` is above 0, the heading for one test or for `count`
# tests ("<count> <many>" or `one`), then `text`. Standard output: CTest shows
# what this script prints.
function(kx_print_cases count one many text)
  if(count GREATER 0)
    if(count EQUAL 1)
      set(kx_heading "${one}")
    else()
      set(kx_heading "${count} ${many}")
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "\n${kx_heading}${text}")
  endif()
endfunction()

kx_print_cases(${kx_skipped_count} "One test was skipped in the whole runs, which show as passed:"
               "tests were skipped in the whole runs, which show as passed:" "${kx_skipped_text}")
kx_print_cases(${kx_failed_count} "One test failed in the whole runs:" "tests failed in the whole runs:"
               "${kx_failed_text}")

# Every whole run that said something and wrote no results: "\n<program>.whole
# <how it ended>; its last lines:" and those lines, indented.
set(kx_last_lines 12)
file(GLOB kx_logs "${KX_RESULTS}/*.log")
list(SORT kx_logs)
set(kx_unreported_text "")
set(kx_unreported_count 0)
foreach(kx_log IN LISTS kx_logs)
  get_filename_component(kx_program "${kx_log}" NAME_WE)
  if(EXISTS "${KX_RESULTS}/${kx_program}.xml")
    continue()
  endif()
  set(kx_how "did not end: it was ended at its time limit or killed")
  if(EXISTS "${KX_RESULTS}/${kx_program}.status")
    file(READ "${KX_RESULTS}/${kx_program}.status" kx_status)
    string(STRIP "${kx_status}" kx_status)
    if(kx_status MATCHES "^[0-9]+$" AND kx_status GREATER 128)
      math(EXPR kx_signal "${kx_status} - 128")
      set(kx_how "was ended by signal ${kx_signal} (status ${kx_status})")
    else()
      set(kx_how "ended with status ${kx_status}")
    endif()
  endif()
  file(READ "${kx_log}" kx_said)
  string(REPLACE ";" "${kx_semi}" kx_said "${kx_said}")
  string(REGEX REPLACE "\n+$" "" kx_said "${kx_said}")
  string(REPLACE "\n" ";" kx_said_lines "${kx_said}")
  list(LENGTH kx_said_lines kx_said_count)
  if(kx_said_count GREATER kx_last_lines)
    math(EXPR kx_first "${kx_said_count} - ${kx_last_lines}")
    list(SUBLIST kx_said_lines ${kx_first} ${kx_last_lines} kx_said_lines)
  endif()
  list(TRANSFORM kx_said_lines PREPEND "    ")
  list(JOIN kx_said_lines "\n" kx_said)
  string(REPLACE "${kx_semi}" ";" kx_said "${kx_said}")
  string(APPEND kx_unreported_text "\nNo results: ${kx_program}.whole ${kx_how}; its last lines:\n${kx_said}")
  math(EXPR kx_unreported_count "${kx_unreported_count} + 1")
endforeach()
kx_print_cases(${kx_unreported_count} "One whole run ended without its results:"
               "whole runs ended without their results:" "${kx_unreported_text}")
