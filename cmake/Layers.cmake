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
#
# The tests of the readers of outside files (and their mutation tests) are the ones the sanitizer run
# is for: READERS names their files (relative to tests/<dir>/), which build a second program,
# <layer>_reader_tests, labelled "reader" as well; READER says every file of the layer is one. The
# sanitizer run builds and runs the "reader" programs only; the main suite runs both.
# Usage: lumivex_test_layer(label [DIR dir] [READER] [READERS files...] DEPS targets...)
function(lumivex_test_layer label)
  cmake_parse_arguments(T "READER" "DIR" "DEPS;READERS" ${ARGN})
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
  set(_readers "")
  foreach(_name ${T_READERS})
    set(_file ${CMAKE_SOURCE_DIR}/tests/${T_DIR}/${_name})
    list(FIND _src ${_file} _at)
    if(_at LESS 0)
      message(FATAL_ERROR "lumivex_test_layer(${label}): no test file ${_name} in tests/${T_DIR}")
    endif()
    list(REMOVE_ITEM _src ${_file})
    list(APPEND _readers ${_file})
  endforeach()
  if(T_READER)
    _lumivex_test_program(${label}_tests "${label};reader" "${_src}" "${_helpers}" "${T_DEPS}")
  else()
    _lumivex_test_program(${label}_tests "${label}" "${_src}" "${_helpers}" "${T_DEPS}")
    _lumivex_test_program(${label}_reader_tests "${label};reader" "${_readers}" "${_helpers}" "${T_DEPS}")
  endif()
endfunction()

function(_lumivex_test_definitions target)
  target_compile_definitions(${target} PRIVATE
    LUMIVEX_TEST_DATA="${CMAKE_SOURCE_DIR}/tests"
    LUMIVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    LUMIVEX_BINARY_DIR="${CMAKE_BINARY_DIR}"
    LUMIVEX_VERSION="${PROJECT_VERSION}")
endfunction()

# The owner of the test programs' precompiled header: an object library of one empty source, built
# with the test programs' own flags and definitions.
function(_lumivex_test_pch)
  if(TARGET test_pch)
    return()
  endif()
  set(_empty ${CMAKE_BINARY_DIR}/test_pch_owner.cpp)
  if(NOT EXISTS ${_empty})
    file(WRITE ${_empty} "// The owner of the test programs' precompiled header.\n")
  endif()
  add_library(test_pch OBJECT ${_empty})
  target_link_libraries(test_pch PRIVATE GTest::gtest GTest::gmock)
  lumivex_test_optimisation(test_pch)
  _lumivex_test_definitions(test_pch)
  target_precompile_headers(test_pch PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/test_pch.h)
endfunction()

function(_lumivex_test_program target labels sources helpers deps)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources} ${helpers} ${CMAKE_SOURCE_DIR}/tests/test_main.cpp)
  target_link_libraries(${target} PRIVATE ${deps} GTest::gtest GTest::gmock)
  if(TARGET test_support)
    target_link_libraries(${target} PRIVATE test_support)
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  lumivex_test_optimisation(${target})
  _lumivex_test_definitions(${target})
  if(LUMIVEX_PCH)
    _lumivex_test_pch()
    # The precompiled test header is built once for every test program of the same flags (a program
    # whose flags differ fails the build on -Winvalid-pch rather than compiling slowly).
    target_precompile_headers(${target} REUSE_FROM test_pch)
  endif()
  # The labels are set by a script of their own that CTest reads after the discovered tests: the
  # discovery passes its properties on word by word, which splits a list of labels.
  gtest_discover_tests(${target} TEST_LIST ${target}_TESTS
    PROPERTIES ENVIRONMENT "LUMIVEX_DATA=${CMAKE_BINARY_DIR}/Data_lvx/"
    DISCOVERY_TIMEOUT 60)
  set(_script ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(WRITE ${_script} "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${labels}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_script})
  if("reader" IN_LIST labels AND TARGET reader_tests)
    add_dependencies(reader_tests ${target})
  endif()
endfunction()
