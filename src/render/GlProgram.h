// Building OpenGL programs from the renderer's GLSL sources, with the driver's log in the
// error. One source serves two dialects: desktop GLSL 3.30 and GLSL ES 3.00 (WebGL 2).
#pragma once

#include <string>
#include <string_view>

namespace gloam::render {

enum class GlslDialect { Desktop, Es };

// The dialect of the current context: ES where the context is OpenGL ES (or WebGL).
GlslDialect CurrentDialect();

// A shader's full text: the dialect's version line (and, for ES, default precisions), then
// `defines` (whole lines), then the body from shaders/*.glsl, its line numbers kept.
std::string GlslSource(GlslDialect dialect, std::string_view defines, const char* body);

// The vertex and fragment texts of one program.
struct ProgramSources {
    std::string vertex, fragment;
};
// The renderer's programs. The lit program's `lights` is the body of its light sum (one
// statement per light, see LitFragment.glsl) and `taps` the shadow filter's taps (1, 2 or 4).
ProgramSources LitProgramSources(GlslDialect dialect, std::string_view lights, int taps);
ProgramSources DepthProgramSources(GlslDialect dialect);
ProgramSources FlatProgramSources(GlslDialect dialect);

// A linked program of the two stages; throws std::runtime_error with the compile or link log.
unsigned LinkProgram(const char* vertexSource, const char* fragmentSource);
unsigned LinkProgram(const ProgramSources& sources);

} // namespace gloam::render
