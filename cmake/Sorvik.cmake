# Helpers shared by every module's CMakeLists.txt.

include_guard(GLOBAL)

# sorvik_test(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [ENV <VAR=value...>]
#             [THREADS])
# One GoogleTest program registered as one CTest test. Tests run headless; each test finds
# the data kit's sample home in $SORVIK_TEST_HOME (with FIXTURES datakit_home) and the
# built binaries in $SORVIK_BIN_DIR. THREADS (label "threads"): the test runs threads of
# the program's own, and ./test.sh runs it in a ThreadSanitizer tree too.
function(sorvik_test)
  cmake_parse_arguments(T "THREADS" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV;FIXTURES" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  if(T_THREADS)
    list(APPEND T_LABELS threads)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    LABELS "${T_LABELS}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;ALSOFT_DRIVERS=null;SORVIK_NO_DIALOGS=1;SORVIK_TEST_HOME=${CMAKE_BINARY_DIR}/testdata/home;SORVIK_BIN_DIR=${CMAKE_BINARY_DIR}/bin;${T_ENV}")
  # FIXTURES datakit_home: the sample home folder built by the data kit before the test runs.
  if(T_FIXTURES)
    set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
endfunction()

# sorvik_bench(NAME <name> SOURCES <files...> LIBS <targets...>)
function(sorvik_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${B_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# sorvik_e2e_home(<tests...>)
# End-to-end tests that start from a copy of the data kit's sample home of this run (makeHome
# in tests/e2e/desktop.sh) instead of building their own.
function(sorvik_e2e_home)
  foreach(t ${ARGN})
    set_property(TEST ${t} APPEND PROPERTY FIXTURES_REQUIRED datakit_home)
    set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT
                 "SORVIK_TEST_HOME=${CMAKE_BINARY_DIR}/testdata/home")
  endforeach()
endfunction()
