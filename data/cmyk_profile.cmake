# The CMYK colour profile handed to the imaging layer at start-up: made by a small Little CMS
# program at build time (no free CMYK profile ships with Debian) and packed into models.dat as
# "models_cmyk.icc".
add_executable(lumivex_make_cmyk_profile ${CMAKE_CURRENT_LIST_DIR}/tools/make_cmyk_profile.cpp)
target_link_libraries(lumivex_make_cmyk_profile PRIVATE PkgConfig::LCMS2)
target_compile_options(lumivex_make_cmyk_profile PRIVATE -Wall -Wextra)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/models_cmyk.icc
  COMMAND lumivex_make_cmyk_profile ${CMAKE_CURRENT_BINARY_DIR}/models_cmyk.icc
  DEPENDS lumivex_make_cmyk_profile
  COMMENT "Making the CMYK colour profile"
  VERBATIM)
add_custom_target(gen_cmyk_profile DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/models_cmyk.icc)
list(APPEND LUMIVEX_MODELS_EXTRA models_cmyk.icc ${CMAKE_CURRENT_BINARY_DIR}/models_cmyk.icc)
list(APPEND LUMIVEX_MODELS_EXTRA_DEPENDS gen_cmyk_profile)
