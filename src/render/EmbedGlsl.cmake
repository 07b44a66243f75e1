# Writes the GLSL file IN (a shader body without its #version line) as a C++ header OUT holding
# it as the string constant NAME, so that the renderer's shaders live in .glsl files and are
# compiled into the program; the renderer puts the dialect's version line before them.
file(READ "${IN}" source)
string(FIND "${source}" ")glsl_source\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} contains the raw string delimiter )glsl_source\"")
endif()
string(FIND "${source}" "#version" version)
if(NOT version EQUAL -1)
  message(FATAL_ERROR "${IN} has a #version line; the renderer adds the dialect's own")
endif()
get_filename_component(file "${IN}" NAME)
file(WRITE "${OUT}.tmp" "// Generated from ${file}; edit that file instead.\n#pragma once\n\ninline constexpr char ${NAME}[] = R\"glsl_source(${source})glsl_source\";\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
