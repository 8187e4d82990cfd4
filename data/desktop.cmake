# Desktop integration, installed by `cmake --install`: the program with its data beside it (it looks for
# Data_lvx/, langs/, Textures/ and modules/lumivex-windows.so, its windows, in its own folder) under
# lib/lumivex/, as lumivex-bin and the launcher lumivex that starts it, a link bin/lumivex to the
# launcher, the menu entry, the project file type (*.lvp) and the icons of both, the PNG sizes rendered at
# build time from the SVG icons with the program's own renderer.
set(_desktop_src ${CMAKE_CURRENT_LIST_DIR}/desktop)
set(_app_svg ${CMAKE_CURRENT_LIST_DIR}/models/icons/0/lumivex.svg)
set(_mime_svg ${_desktop_src}/application-x-lumivex-project.svg)
set(_icon_dir ${CMAKE_CURRENT_BINARY_DIR}/desktop_icons)
set(_icon_pngs "")
foreach(_size 16 24 32 48 64 128 256)
  foreach(_pair "lumivex|${_app_svg}" "application-x-lumivex-project|${_mime_svg}")
    string(REPLACE "|" ";" _pair "${_pair}")
    list(GET _pair 0 _name)
    list(GET _pair 1 _svg)
    set(_png ${_icon_dir}/${_size}/${_name}.png)
    add_custom_command(OUTPUT ${_png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_icon_dir}/${_size}
      COMMAND lumivex-svg render ${_svg} ${_png} ${_size} ${_size}
      DEPENDS lumivex-svg ${_svg}
      VERBATIM)
    list(APPEND _icon_pngs ${_png})
  endforeach()
endforeach()
add_custom_target(desktop_icons ALL DEPENDS ${_icon_pngs})

set(_program_dir lib/lumivex)
install(TARGETS lumivex lumivex_launcher RUNTIME DESTINATION ${_program_dir})
# The model import helper, which the program starts from its own folder.
install(TARGETS lumivex_import RUNTIME DESTINATION ${_program_dir})
# The window layers, which the program opens from its own folder when it shows a window. In a folder of
# their own: a shared object right in a folder of /usr/lib would be taken for a library of the linker's
# cache (CPack would add ldconfig calls to the maintainer scripts).
if(TARGET lumivex_windows)
  install(TARGETS lumivex_windows LIBRARY DESTINATION ${_program_dir}/modules
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
install(DIRECTORY ${LUMIVEX_DATA_DIR}/ DESTINATION ${_program_dir}/Data_lvx)
install(DIRECTORY ${CMAKE_BINARY_DIR}/langs/ DESTINATION ${_program_dir}/langs OPTIONAL)
install(DIRECTORY ${CMAKE_BINARY_DIR}/Textures/ DESTINATION ${_program_dir}/Textures OPTIONAL)
install(CODE "
  set(_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(MAKE_DIRECTORY \"\${_bin}\")
  file(CREATE_LINK ../${_program_dir}/lumivex \"\${_bin}/lumivex\" SYMBOLIC)
  message(STATUS \"Installing: \${_bin}/lumivex -> ../${_program_dir}/lumivex\")")
install(FILES ${_desktop_src}/example.tellivar.lumivex.desktop DESTINATION share/applications)
install(FILES ${_desktop_src}/lumivex.xml DESTINATION share/mime/packages)
install(FILES ${_app_svg} DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${_mime_svg} DESTINATION share/icons/hicolor/scalable/mimetypes)
foreach(_size 16 24 32 48 64 128 256)
  install(FILES ${_icon_dir}/${_size}/lumivex.png DESTINATION share/icons/hicolor/${_size}x${_size}/apps)
  install(FILES ${_icon_dir}/${_size}/application-x-lumivex-project.png
          DESTINATION share/icons/hicolor/${_size}x${_size}/mimetypes)
endforeach()
