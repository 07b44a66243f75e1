# Writes the Lua source file IN as a C++ header OUT holding it as the string constant NAME,
# so that the kit's Lua lives in .lua files and is compiled into the program.
file(READ "${IN}" source)
string(FIND "${source}" ")lua_source\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} contains the raw string delimiter )lua_source\"")
endif()
get_filename_component(file "${IN}" NAME)
file(WRITE "${OUT}.tmp" "// Generated from ${file}; edit that file instead.\n#pragma once\n\ninline constexpr char ${NAME}[] = R\"lua_source(${source})lua_source\";\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
