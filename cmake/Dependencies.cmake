# Every library comes from Debian's -dev packages (scripts/install-deps).
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(DIVSUFSORT REQUIRED IMPORTED_TARGET libdivsufsort)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(WEBPMUX REQUIRED IMPORTED_TARGET libwebpmux)
pkg_check_modules(WEBPDEMUX REQUIRED IMPORTED_TARGET libwebpdemux)
pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(AGG REQUIRED IMPORTED_TARGET libagg)
pkg_check_modules(OSMESA REQUIRED IMPORTED_TARGET osmesa)
pkg_check_modules(GLU REQUIRED IMPORTED_TARGET glu)
pkg_check_modules(ASSIMP REQUIRED IMPORTED_TARGET assimp)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)

# AGG's FreeType font engine is a separate static library without a pkg-config file of its own.
add_library(agg_freetype INTERFACE)
target_link_libraries(agg_freetype INTERFACE -laggfontfreetype_pic PkgConfig::AGG PkgConfig::FREETYPE)
target_include_directories(agg_freetype SYSTEM INTERFACE /usr/include/agg2)

# OSMesa must come before any libGL/libOpenGL on the link line: the other order crashes at the
# first GL call. GLU is linked directly.
add_library(lumivex_gl INTERFACE)
target_link_libraries(lumivex_gl INTERFACE PkgConfig::OSMESA PkgConfig::GLU)

# The window layer: wxWidgets 3.2 on GTK3. Only src/controls, src/app, src/pages and src/output/dialogs
# link it; the core never sees its headers.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS richtext html core base)
add_library(lumivex_wx INTERFACE)
target_include_directories(lumivex_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(lumivex_wx INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(lumivex_wx INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(lumivex_wx INTERFACE ${wxWidgets_LIBRARIES})

if(LUMIVEX_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(LUMIVEX_BENCH)
  find_package(benchmark REQUIRED)
endif()
