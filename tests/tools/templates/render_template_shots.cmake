# cmake -P: renders each packed template project (PROJECTS/_9999_*.lvp) at 400 x 300 into OUT/, one PNG
# per template named after it, and fails unless every one was written.
file(GLOB _projects ${PROJECTS}/_9999_*.lvp)
list(LENGTH _projects _count)
if(_count EQUAL 0)
  message(FATAL_ERROR "template projects not built in ${PROJECTS}")
endif()
file(REMOVE_RECURSE ${OUT} ${WORK})
file(MAKE_DIRECTORY ${OUT} ${WORK}/config ${WORK}/state)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
          XDG_CONFIG_HOME=${WORK}/config XDG_STATE_HOME=${WORK}/state LUMIVEX_DATA=${DATA}
          ${PROGRAM} -b ${PROJECTS}/_9999_*.lvp -isi -iw 400 -ih 300 -res ${OUT}/{PROJECT_FILE}.png
  RESULT_VARIABLE _status
  OUTPUT_VARIABLE _output
  ERROR_VARIABLE _output)
message("${_output}")
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "the batch run failed (status ${_status})")
endif()
foreach(_project ${_projects})
  get_filename_component(_name ${_project} NAME_WE)
  if(NOT EXISTS "${OUT}/${_name}.png")
    message(FATAL_ERROR "no picture of ${_name}")
  endif()
endforeach()
