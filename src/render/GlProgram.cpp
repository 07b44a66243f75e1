// Shader compile and program link with the log kept for the error.
#include "render/GlProgram.h"

#include <epoxy/gl.h>
#include <stdexcept>
#include <string>

namespace gloam::render {

namespace {

// Throws with the driver's log when a shader or program did not build.
template <class GetStatus, class GetLog>
void Check(unsigned id, GLenum status, GetStatus getStatus, GetLog getLog, const char* what) {
    int ok = 0;
    getStatus(id, status, &ok);
    if (ok) return;
    char log[2048];
    getLog(id, sizeof log, nullptr, log);
    throw std::runtime_error(std::string(what) + log);
}

unsigned Compile(GLenum type, const char* src) {
    unsigned s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    Check(s, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog, "shader compile: ");
    return s;
}

} // namespace

unsigned LinkProgram(const char* vertexSource, const char* fragmentSource) {
    unsigned p = glCreateProgram();
    unsigned v = Compile(GL_VERTEX_SHADER, vertexSource),
             f = Compile(GL_FRAGMENT_SHADER, fragmentSource);
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    Check(p, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog, "shader link: ");
    return p;
}

} // namespace gloam::render
