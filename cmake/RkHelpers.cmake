# Helpers shared by every library folder.
#
# rk_library(<name> [DEPS <targets>...] [EXCLUDE <subfolders>...])
#   One library per folder: every .cpp under the folder except tests/, fuzz/
#   and bench/. Include paths are rooted at the repository. A folder with no
#   sources yet becomes an INTERFACE library.
# rk_tests(<name> [DEPS <targets>...] [DIR <tests folder>] [LABELS <labels>...])
#   <name>_tests from the folder's tests/**/*.cpp, with GoogleTest's main and
#   the allocation guard linked in, registered with CTest, labelled <name>
#   (ctest -L <name> runs one library's suite) and with the given labels.
# rk_fuzzer(<target> <source> [DEPS <targets>...])
#   A libFuzzer target, only when RK_FUZZ is on.
# rk_path_definitions(<target> <NAME=value>...)
#   Definitions whose values are paths of this checkout or build folder,
#   given only to the target's sources that use them (in their own text or
#   through a header under the target's folder). A path in a target-wide
#   definition would make every object of the target differ between two
#   clones, and the compiler cache could share none of them.

function(rk_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/(tests|fuzz|bench)/")
  foreach(sub IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub}/")
  endforeach()
  # A folder's main.cpp is a program entry, not part of its library.
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC rk_base ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE rk_base ${ARG_DEPS})
  endif()
endfunction()

function(rk_path_definitions target)
  get_target_property(srcs ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  file(GLOB_RECURSE headers ${dir}/*.hpp ${dir}/*.h)
  foreach(def IN LISTS ARGN)
    string(REGEX MATCH "^[A-Za-z_][A-Za-z0-9_]*" macro "${def}")
    set(users "")
    foreach(h IN LISTS headers)
      file(READ ${h} text)
      string(FIND "${text}" "${macro}" at)
      if(at GREATER -1)
        get_filename_component(h_name ${h} NAME)
        list(APPEND users "/${h_name}\"" "\"${h_name}\"")
      endif()
    endforeach()
    foreach(src IN LISTS srcs)
      if(NOT IS_ABSOLUTE ${src})
        set(src ${dir}/${src})
      endif()
      if(NOT src MATCHES "\\.(cpp|cc|c)$" OR NOT EXISTS ${src})
        continue()
      endif()
      file(READ ${src} text)
      set(uses FALSE)
      foreach(needle ${macro} ${users})
        string(FIND "${text}" "${needle}" at)
        if(at GREATER -1)
          set(uses TRUE)
        endif()
      endforeach()
      if(uses)
        set_property(SOURCE ${src} APPEND PROPERTY COMPILE_DEFINITIONS "${def}")
      endif()
    endforeach()
  endforeach()
endfunction()

function(rk_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS;DIR;LABELS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR tests)
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name}_tests ${srcs})
  target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_DEPS}
    rk_alloc_guard GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  rk_path_definitions(${name}_tests RK_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/data")
  include(GoogleTest)
  set(label_args PROPERTIES LABELS "${name};${ARG_LABELS}")
  # Each test binary lists its tests when ctest starts; a sanitizer build's
  # listing on a loaded machine outlasts GoogleTest's 5 s default, and the
  # whole binary then fails as not discovered (every binary here takes 120).
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} ${label_args})
endfunction()

# Runs the tests of `name` that match `filter` again once per narrower vector
# tier (RK_VECTOR_TIER), so kernels this machine would not pick are checked
# as well.
function(rk_vector_tier_tests name filter)
  foreach(tier sse avx avx-fma)
    add_test(NAME ${name}_tier_${tier} COMMAND ${name}_tests --gtest_filter=${filter}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name}_tier_${tier} PROPERTIES
      ENVIRONMENT RK_VECTOR_TIER=${tier} LABELS ${name})
  endforeach()
endfunction()

function(rk_fuzzer target source)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(NOT RK_FUZZ)
    return()
  endif()
  add_executable(${target} ${source})
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY RK_FUZZ_TARGETS ${target})
endfunction()
