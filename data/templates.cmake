# The new-project wizard's templates: every folder in templates/ named "_9999_<n> <title>" holds the
# project text of template n ("project.ini", the file form, as the sample projects have it). The build
# packs each into a project file and runs the program's batch engine over them with its template export,
# which writes them all into one collection ("templates.plp", template n under the section suffix
# _9999_<n>) and draws the thumbnail strip (cell n = template n) from the pictures it renders. Both go
# into templates.dat, so the thumbnails always show the templates as they are.
#
# The strip's member is "templates_9999.png" (the text type's own template pictures) and, for a
# catalogue without a text type, "templates_text.png". The cell size is the wizard's thumbnail size.
set(LUMIVEX_TEMPLATE_THUMBNAIL 128)
set(_tpl_src ${CMAKE_CURRENT_LIST_DIR}/templates)
set(_tpl_out ${CMAKE_CURRENT_BINARY_DIR}/templates)
file(GLOB _tpl_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${_tpl_src}/_9999_*)
list(SORT _tpl_dirs)
set(_tpl_projects "")
foreach(_dir ${_tpl_dirs})
  if(NOT EXISTS ${_dir}/project.ini)
    continue()
  endif()
  get_filename_component(_name ${_dir} NAME)
  set(_lvp ${_tpl_out}/projects/${_name}.lvp)
  add_custom_command(OUTPUT ${_lvp}
    COMMAND $<TARGET_FILE:lumivex-dat> pack ${_dir} ${_lvp}
    DEPENDS ${_dir}/project.ini lumivex-dat
    COMMENT "Packing template ${_name}"
    VERBATIM)
  list(APPEND _tpl_projects ${_lvp})
endforeach()

if(_tpl_projects)
  set(_tpl_plp ${_tpl_out}/templates.plp)
  set(_tpl_strip ${_tpl_out}/templates_9999.png)
  add_custom_command(OUTPUT ${_tpl_plp} ${_tpl_strip}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:lumivex> -DDATA=${LUMIVEX_DATA_DIR}/ -DWORK=${_tpl_out}/run
            -DPROJECTS=${_tpl_out}/projects -DCELL=${LUMIVEX_TEMPLATE_THUMBNAIL} -DPLP=${_tpl_plp}
            -DSTRIP=${_tpl_strip} -P ${CMAKE_CURRENT_LIST_DIR}/tools/make_templates.cmake
    DEPENDS ${_tpl_projects} ${CMAKE_CURRENT_LIST_DIR}/tools/make_templates.cmake lumivex data_models
            ${LUMIVEX_DATA_DIR}/models.dat
    COMMENT "Exporting the project templates and their thumbnails"
    VERBATIM)
  add_custom_target(gen_templates DEPENDS ${_tpl_plp} ${_tpl_strip})
  list(APPEND LUMIVEX_TEMPLATES_EXTRA templates.plp ${_tpl_plp} templates_9999.png ${_tpl_strip}
       templates_text.png ${_tpl_strip})
  list(APPEND LUMIVEX_TEMPLATES_EXTRA_DEPENDS gen_templates)
endif()
