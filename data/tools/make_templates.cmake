# Runs the batch engine's template export over the packed template projects (cmake -P, from
# data/templates.cmake):
#   PROGRAM   the built lumivex        DATA  its data folder (with the catalogue)
#   PROJECTS  folder of the packed "_9999_<n> <title>.lvp" files
#   WORK      scratch folder (emptied) CELL  thumbnail size in pixels
#   PLP       the collection to write  STRIP the thumbnail strip to write
# The projects are copied into WORK/9999/ first, so a template that was removed from the sources leaves
# nothing behind; the batch engine names the strip after that folder ("templ9999.png").
foreach(_var PROGRAM DATA PROJECTS WORK CELL PLP STRIP)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "make_templates: ${_var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/9999 ${WORK}/config ${WORK}/state)
file(GLOB _projects ${PROJECTS}/_9999_*.lvp)
if(NOT _projects)
  message(FATAL_ERROR "make_templates: no template projects in ${PROJECTS}")
endif()
file(COPY ${_projects} DESTINATION ${WORK}/9999)

# Headless, with a settings store of its own so that nothing of the user's settings gets in. Side images
# are left out (-isi) because the wizard reads the templates without them: the thumbnails show what it
# loads.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
          XDG_CONFIG_HOME=${WORK}/config XDG_STATE_HOME=${WORK}/state LUMIVEX_DATA=${DATA}
          ${PROGRAM} -b ${WORK}/9999/*.lvp -isi -savetemplates ${WORK}/templates.plp -savetemplatesimage
          -iw ${CELL} -ih ${CELL} -im 6 -is
  RESULT_VARIABLE _status
  OUTPUT_VARIABLE _output
  ERROR_VARIABLE _output)
if(NOT _status EQUAL 0 OR NOT EXISTS ${WORK}/templates.plp OR NOT EXISTS ${WORK}/9999/templ9999.png)
  message(FATAL_ERROR "make_templates: the template export failed (status ${_status}):\n${_output}")
endif()
string(REGEX MATCHALL "WRONG template: [^\n]*" _wrong "${_output}")
if(_wrong)
  message(FATAL_ERROR "make_templates: ${_wrong}")
endif()
file(COPY_FILE ${WORK}/templates.plp ${PLP})
file(COPY_FILE ${WORK}/9999/templ9999.png ${STRIP})
