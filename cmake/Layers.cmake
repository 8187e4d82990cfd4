# One static library per layer, made of every .cpp in its folder (not its sub-folders, which are
# layers of their own). Usage: lumivex_layer(name [DIR path-under-src] DEPS targets...)
function(lumivex_layer name)
  cmake_parse_arguments(L "" "DIR" "DEPS" ${ARGN})
  if(NOT L_DIR)
    set(L_DIR ${name})
  endif()
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${L_DIR}/*.cpp ${CMAKE_SOURCE_DIR}/src/${L_DIR}/*.c)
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

# A GoogleTest program per test layer: every *_test.cpp under tests/<dir>/ (recursively), labelled
# with the layer name so `ctest -L name` runs one layer.
function(lumivex_test_layer label)
  cmake_parse_arguments(T "" "DIR" "DEPS" ${ARGN})
  if(NOT T_DIR)
    set(T_DIR ${label})
  endif()
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${T_DIR}/*_test.cpp)
  file(GLOB_RECURSE _helpers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${T_DIR}/*_helpers.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(${label}_tests ${_src} ${_helpers} ${CMAKE_SOURCE_DIR}/tests/test_main.cpp)
  target_link_libraries(${label}_tests PRIVATE ${T_DEPS} GTest::gtest GTest::gmock)
  target_include_directories(${label}_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(${label}_tests PRIVATE
    LUMIVEX_TEST_DATA="${CMAKE_SOURCE_DIR}/tests"
    LUMIVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    LUMIVEX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${label}_tests
    PROPERTIES LABELS ${label} ENVIRONMENT "LUMIVEX_DATA=${CMAKE_BINARY_DIR}/Data_lvx/"
    DISCOVERY_TIMEOUT 60)
endfunction()
