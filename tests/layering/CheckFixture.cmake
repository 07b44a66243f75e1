# Runs the include check on a small tree with one of each fault (fixture/) and compares what it
# says with fixture/expected.txt, line for line: each broken include is named, nothing else is.
#   cmake -P CheckFixture.cmake
cmake_minimum_required(VERSION 3.25)
set(dir ${CMAKE_CURRENT_LIST_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -DSRC=${dir}/fixture -DLINKS=${dir}/fixture/links.cmake
          -P ${dir}/CheckIncludes.cmake
  RESULT_VARIABLE rc ERROR_VARIABLE said OUTPUT_QUIET)
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with broken includes")
endif()
file(STRINGS ${dir}/fixture/expected.txt expected)
string(REPLACE "\n" ";" lines "${said}")
set(named "")
foreach(line ${lines})
  if(line MATCHES "^src/")
    list(APPEND named "${line}")
  endif()
endforeach()
if(NOT named STREQUAL expected)
  string(REPLACE ";" "\n  " named "${named}")
  string(REPLACE ";" "\n  " expected "${expected}")
  message(FATAL_ERROR "the check said:\n  ${named}\nexpected:\n  ${expected}")
endif()
