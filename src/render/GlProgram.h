// Building OpenGL programs from GLSL source, with the driver's log in the error.
#pragma once

namespace gloam::render {

// A linked program of the two stages; throws std::runtime_error with the compile or link log.
unsigned LinkProgram(const char* vertexSource, const char* fragmentSource);

} // namespace gloam::render
