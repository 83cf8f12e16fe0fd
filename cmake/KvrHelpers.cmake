# Helpers that every folder uses to declare libraries, programs, tests, fuzzers and benchmarks.
# KVR_WIN32: the mingw build (Windows programs, tests under Wine).
# KVR_SANITIZE: the clang build with ASan + UBSan (unit tests and fuzz targets).
# Each test helper declares its target only in the builds it belongs to, and takes everything a
# caller would otherwise add afterwards (DEFINITIONS, DEPENDS), so callers never need to ask
# whether a target exists.
include_guard(GLOBAL)

# A library of portable code (no Windows header); built in every configuration.
function(kvr_portable_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# Shared by the helpers below: sources, libraries, definitions and build-order dependencies.
macro(_kvr_target_extras name)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(T_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${T_DEFINITIONS})
  endif()
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
endmacro()

# A test that calls GTEST_SKIP is reported by ctest as skipped, not passed.

# A unit test of portable code: runs natively and under the sanitizers.
function(kvr_native_test name)
  if(KVR_WIN32)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;DEFINITIONS;DEPENDS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    KVR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KVR_SHARED_TESTDATA="${KVR_SHARED_TESTDATA}"
    KVR_BINARY_DIR="${PROJECT_BINARY_DIR}")
  _kvr_target_extras(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "KVR_TMP=${PROJECT_BINARY_DIR}/testtmp" SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endfunction()

# A test program that runs under Wine (win32 build only). GUI tests share one lock:
# tests that run side by side would see each other's windows.
function(kvr_wine_test name)
  if(NOT KVR_WIN32)
    return()
  endif()
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS;DEFINITIONS;DEPENDS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    KVR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KVR_BINARY_DIR="${PROJECT_BINARY_DIR}")
  _kvr_target_extras(${name})
  set(props TIMEOUT 300 SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  if(T_GUI)
    list(APPEND props RESOURCE_LOCK wine_gui)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES ${props})
endfunction()

# A libFuzzer target (sanitizer build only). The test command runs each one briefly.
function(kvr_fuzz_target name)
  if(NOT KVR_SANITIZE)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;DEFINITIONS;DEPENDS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  _kvr_target_extras(${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
  set_property(GLOBAL APPEND PROPERTY KVR_FUZZ_TARGETS ${name})
endfunction()

# A Google Benchmark program (native build only); benchmarks are not tests.
function(kvr_benchmark name)
  if(KVR_WIN32 OR KVR_SANITIZE)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;DEFINITIONS;DEPENDS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE
    KVR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KVR_SHARED_TESTDATA="${KVR_SHARED_TESTDATA}"
    KVR_BINARY_DIR="${PROJECT_BINARY_DIR}")
  _kvr_target_extras(${name})
  set_property(GLOBAL APPEND PROPERTY KVR_BENCHMARKS ${name})
endfunction()

# A host tool (native build only).
function(kvr_host_tool name)
  if(KVR_WIN32 OR KVR_SANITIZE)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;DEFINITIONS;DEPENDS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  _kvr_target_extras(${name})
endfunction()
