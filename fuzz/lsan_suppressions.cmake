# Writes OUT, a C++ source that gives LeakSanitizer the suppressions of SUPP (tests/lsan.supp: memory
# that libraries keep for the life of the process on purpose) as its defaults, so that a plain run of a
# fuzz target reports real leaks only. Usable from a project and in script mode.
function(lumivex_write_lsan_suppressions SUPP OUT)
  file(STRINGS ${SUPP} _lines REGEX "^[a-z_]+:")
  set(_text "")
  foreach(_line ${_lines})
    string(APPEND _text "${_line}\\n")
  endforeach()
  file(WRITE ${OUT}.in
    "// Generated from tests/lsan.supp by fuzz/lsan_suppressions.cmake.\n"
    "extern \"C\" const char* __lsan_default_suppressions() {\n"
    "    return \"${_text}\";\n"
    "}\n")
  configure_file(${OUT}.in ${OUT} COPYONLY)
endfunction()
