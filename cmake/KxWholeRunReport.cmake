# Run by CTest after the tests (CTestCustom.cmake): names every test that a
# whole run skipped, with its reason, from the results the whole runs wrote
# (GoogleTest's XML, one file per program). A plain run shows a whole run as
# passed when all its other tests passed; this is where its skips are seen.
#
#   cmake -DKX_RESULTS=<folder> -P KxSkippedTests.cmake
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

set(kx_text "")
set(kx_count 0)
foreach(kx_file IN LISTS kx_files)
  get_filename_component(kx_program "${kx_file}" NAME_WE)
  file(READ "${kx_file}" kx_xml)
  string(REPLACE ";" "${kx_semi}" kx_xml "${kx_xml}")
  # One skipped test case: its opening tag, then its <skipped> element.
  string(REGEX MATCHALL "<testcase [^>]*result=\"skipped\"[^>]*>[ \t\r\n]*<skipped message=\"[^\"]*\""
                        kx_cases "${kx_xml}")
  foreach(kx_case IN LISTS kx_cases)
    string(REGEX MATCH " name=\"([^\"]*)\"" _ "${kx_case}")
    set(kx_name "${CMAKE_MATCH_1}")
    string(REGEX MATCH " classname=\"([^\"]*)\"" _ "${kx_case}")
    set(kx_suite "${CMAKE_MATCH_1}")
    string(REGEX MATCH "<skipped message=\"([^\"]*)\"" _ "${kx_case}")
    kx_xml_text(kx_reason "${CMAKE_MATCH_1}")
    # The message begins with the place of the skip (file:line).
    string(FIND "${kx_reason}" "\n" kx_place)
    if(kx_place GREATER_EQUAL 0)
      math(EXPR kx_place "${kx_place} + 1")
      string(SUBSTRING "${kx_reason}" ${kx_place} -1 kx_reason)
    endif()
    string(STRIP "${kx_reason}" kx_reason)
    string(REPLACE "\n" " " kx_reason "${kx_reason}")
    if(kx_reason STREQUAL "")
      set(kx_reason "no reason given")
    endif()
    kx_xml_text(kx_suite "${kx_suite}")
    kx_xml_text(kx_name "${kx_name}")
    string(APPEND kx_text "\nSkipped: ${kx_suite}.${kx_name}: ${kx_reason} (${kx_program}.whole)")
    math(EXPR kx_count "${kx_count} + 1")
  endforeach()
endforeach()

if(kx_count GREATER 0)
  if(kx_count EQUAL 1)
    set(kx_heading "One test was skipped in the whole runs, which show as passed:")
  else()
    set(kx_heading "${kx_count} tests were skipped in the whole runs, which show as passed:")
  endif()
  # Standard output: CTest shows what this script prints.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "\n${kx_heading}${kx_text}")
endif()
