# One static library per layer, made of every .cpp in its folder (not its sub-folders, which are
# layers of their own). Usage: lumivex_layer(name [DIR path-under-src] [EXCLUDE regex] DEPS targets...)
function(lumivex_layer name)
  cmake_parse_arguments(L "RECURSE" "DIR;EXCLUDE" "DEPS" ${ARGN})
  if(NOT L_DIR)
    set(L_DIR ${name})
  endif()
  if(L_RECURSE)
    file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${L_DIR}/*.cpp ${CMAKE_SOURCE_DIR}/src/${L_DIR}/*.c)
  else()
    file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${L_DIR}/*.cpp ${CMAKE_SOURCE_DIR}/src/${L_DIR}/*.c)
  endif()
  if(L_EXCLUDE AND _src)
    list(FILTER _src EXCLUDE REGEX "${L_EXCLUDE}")
  endif()
  if(_src)
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${L_DEPS})
    target_compile_options(${name} PRIVATE -Wall -Wextra)
    target_compile_definitions(${name} PUBLIC LUMIVEX_VERSION="${PROJECT_VERSION}")
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${L_DEPS})
    target_compile_definitions(${name} INTERFACE LUMIVEX_VERSION="${PROJECT_VERSION}")
  endif()
endfunction()

# Test programs spend their time in the layers they test, which keep their own optimisation: the test
# sources themselves build at -O1, which compiles the assertion-heavy GoogleTest code much faster.
function(lumivex_test_optimisation target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
endfunction()

# A GoogleTest program per test layer: every *_test.cpp under tests/<dir>/ (recursively), labelled
# with the layer name so `ctest -L name` runs one layer.
function(lumivex_test_layer label)
  cmake_parse_arguments(T "" "DIR" "DEPS" ${ARGN})
  if(NOT T_DIR)
    set(T_DIR ${label})
  endif()
  if(T_DIR STREQUAL "imaging")
    # tests/imaging/svg belongs to the svg test program
    file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${T_DIR}/*_test.cpp)
  else()
    file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${T_DIR}/*_test.cpp)
  endif()
  file(GLOB_RECURSE _helpers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${T_DIR}/*_helpers.cpp)
  # The output windows' tests belong to the window test program.
  list(FILTER _src EXCLUDE REGEX "/tests/output/dialogs/")
  if(NOT _src)
    return()
  endif()
  add_executable(${label}_tests ${_src} ${_helpers} ${CMAKE_SOURCE_DIR}/tests/test_main.cpp)
  target_link_libraries(${label}_tests PRIVATE ${T_DEPS} GTest::gtest GTest::gmock)
  if(TARGET test_support)
    target_link_libraries(${label}_tests PRIVATE test_support)
  endif()
  target_include_directories(${label}_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  lumivex_test_optimisation(${label}_tests)
  if(LUMIVEX_PCH)
    target_precompile_headers(${label}_tests PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/test_pch.h)
  endif()
  target_compile_definitions(${label}_tests PRIVATE
    LUMIVEX_TEST_DATA="${CMAKE_SOURCE_DIR}/tests"
    LUMIVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    LUMIVEX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${label}_tests
    PROPERTIES LABELS ${label} ENVIRONMENT "LUMIVEX_DATA=${CMAKE_BINARY_DIR}/Data_lvx/"
    DISCOVERY_TIMEOUT 60)
endfunction()
