# A subsystem library is every .cpp file of its folder; an empty folder is a
# header-only (interface) target so that dependents can name it already.
function(tovik_library name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# One GoogleTest program per test folder: every .cpp file in it.
function(tovik_test name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_DEPS} tovik_test_support GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TOVIK_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# A libFuzzer target (clang only) and its short run over a seed corpus as a
# test. Undefined behaviour is as fatal as a memory error: nothing recovers,
# and the run stops at the first report. New inputs the fuzzer finds go to the
# build folder, never into the source tree.
function(tovik_fuzz_target name)
  cmake_parse_arguments(A "" "TEST;SEEDS;SECONDS" "SOURCES;DEFINITIONS;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(${name} PRIVATE ${A_DEFINITIONS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  set(found ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  file(MAKE_DIRECTORY ${found})
  # The readers take pictures up to 8192x8192: one 32-bit picture of that is
  # 256 MiB, which the allocation limit must allow.
  add_test(NAME ${A_TEST}
           COMMAND ${name} -max_total_time=${A_SECONDS} -rss_limit_mb=2048 -malloc_limit_mb=320 -timeout=10
                   ${found} ${A_SEEDS})
  set_tests_properties(${A_TEST} PROPERTIES ENVIRONMENT
                       "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1;ASAN_OPTIONS=halt_on_error=1:abort_on_error=1")
endfunction()
