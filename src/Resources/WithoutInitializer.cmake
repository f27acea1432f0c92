# Copies rcc's generated source from INPUT to OUTPUT without its static initializer (the
# anonymous namespace holding "struct initializer" and "dummy"), so nothing registers the
# collection at load time. Fails when the block is not found, so a changed rcc cannot bring
# the initializer back unnoticed.
file(READ "${INPUT}" source)
string(REGEX REPLACE "namespace {[ \n]*struct initializer {[^}]*}[^}]*}[ \n]*} dummy;[ \n]*}\n?"
  "" stripped "${source}")
string(FIND "${stripped}" "initializer" left)
if(stripped STREQUAL source OR NOT left EQUAL -1)
  message(FATAL_ERROR "rcc output ${INPUT}: its static initializer was not found as expected")
endif()
file(WRITE "${OUTPUT}" "${stripped}")
