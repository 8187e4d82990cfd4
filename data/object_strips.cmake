# The object list's icon strips ("models_<bucket>.png" and "models_sm_<bucket>.png" for the scale
# buckets 100 to 200), rendered at build time from the catalogue's icons by make_object_strips.
add_executable(lumivex_make_object_strips ${CMAKE_CURRENT_LIST_DIR}/tools/make_object_strips.cpp)
target_link_libraries(lumivex_make_object_strips PRIVATE svg)
target_compile_options(lumivex_make_object_strips PRIVATE -Wall -Wextra)
set(_strip_dir ${CMAKE_CURRENT_BINARY_DIR}/object_strips)
set(_strip_files "")
foreach(_bucket 100 125 150 175 200)
  foreach(_kind models_ models_sm_)
    list(APPEND _strip_files ${_strip_dir}/${_kind}${_bucket}.png)
    list(APPEND LUMIVEX_MODELS_EXTRA ${_kind}${_bucket}.png ${_strip_dir}/${_kind}${_bucket}.png)
  endforeach()
endforeach()
file(GLOB _strip_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/models/*.ini
     ${CMAKE_CURRENT_LIST_DIR}/models/icon_*.svg ${CMAKE_CURRENT_LIST_DIR}/models/icons/*.svg)
add_custom_command(OUTPUT ${_strip_files}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_strip_dir}
  COMMAND lumivex_make_object_strips ${CMAKE_CURRENT_LIST_DIR}/models ${_strip_dir}
  DEPENDS lumivex_make_object_strips ${_strip_sources}
  COMMENT "Rendering the object list's icon strips"
  VERBATIM)
add_custom_target(gen_object_strips DEPENDS ${_strip_files})
list(APPEND LUMIVEX_MODELS_EXTRA_DEPENDS gen_object_strips)
