# cmake -DBINARY=<module> -DALLOWED=<file> [-DRUNTIMES=<regex>] -P check_needed.cmake
# Fails when the module needs a shared library the allowed list lacks. A
# sanitizer build also names its sanitizer's runtime (RUNTIMES), which only
# that build's module needs.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND readelf -d ${BINARY} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf could not read ${BINARY}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]*\\]" lines "${dynamic}")
file(STRINGS ${ALLOWED} allowed)
set(extra "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" library "${line}")
  if(RUNTIMES AND library MATCHES "${RUNTIMES}")
    continue()
  endif()
  if(NOT library IN_LIST allowed)
    list(APPEND extra ${library})
  endif()
endforeach()
if(extra)
  message(FATAL_ERROR "the bundle needs libraries beyond the allowed list: ${extra}")
endif()
