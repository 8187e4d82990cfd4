# Runs TOOL dump IN and compares its standard output with EXPECTED and its exit code with EXPECTED_RC.
execute_process(COMMAND ${TOOL} dump ${IN} OUTPUT_VARIABLE _out RESULT_VARIABLE _rc)
file(READ ${EXPECTED} _expected)
if(NOT _rc EQUAL ${EXPECTED_RC})
  message(FATAL_ERROR "lumivex-svg dump ${IN} exited with ${_rc}, expected ${EXPECTED_RC}")
endif()
if(NOT _out STREQUAL _expected)
  message(FATAL_ERROR "lumivex-svg dump ${IN} differs from ${EXPECTED}:\n${_out}")
endif()
