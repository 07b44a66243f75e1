// Shader texts for a dialect, shader compile and program link with the log kept for the error.
#include "render/GlProgram.h"

#include "DepthFragment.glsl.h"
#include "DepthVertex.glsl.h"
#include "FlatFragment.glsl.h"
#include "FlatVertex.glsl.h"
#include "LitFragment.glsl.h"
#include "LitVertex.glsl.h"

#include <epoxy/gl.h>
#include <stdexcept>

namespace gloam::render {

namespace {

// Throws with the driver's log when a shader or program did not build.
template <class GetStatus, class GetLog>
void Check(unsigned id, GLenum status, GetStatus getStatus, GetLog getLog, const char* what) {
    // Shaders and programs are queried through different GL functions, so the caller passes the
    // matching pair; both pairs share one signature. A log longer than the buffer arrives cut to
    // 2047 characters and a terminating zero.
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

// Without the build macros the answer comes from the live context, so one must be current on this
// thread.
GlslDialect CurrentDialect() {
#if defined(__EMSCRIPTEN__) || defined(GLOAM_GLES)
    return GlslDialect::Es;
#else
    return epoxy_is_desktop_gl() ? GlslDialect::Desktop : GlslDialect::Es;
#endif
}

// GLSL wants #version before anything else, so `defines` can only follow it. ES sets no default
// precision for floats in fragment shaders, nor for shadow samplers in either stage; without these
// lines such shaders would not compile.
std::string GlslSource(GlslDialect dialect, std::string_view defines, const char* body) {
    std::string s = dialect == GlslDialect::Es ? "#version 300 es\n"
                                                 "precision highp float;\n"
                                                 "precision highp int;\n"
                                                 "precision highp sampler2DShadow;\n"
                                                 "precision highp samplerCubeShadow;\n"
                                               : "#version 330 core\n";
    s += defines;
    // A directive needs a line of its own. LitProgramSources ends its defines without a newline,
    // and #line would otherwise become part of the LIGHTS macro.
    if (!defines.empty() && defines.back() != '\n') s += '\n';
    // The driver's log then counts lines as the .glsl file does.
    s += "#line 1\n";
    s += body;
    return s;
}

// With taps 4 the fragment text gets "#define TAPS 4" and then "#define LIGHTS" followed by
// `lights`. A macro ends at its line's end, so `lights` has to be a single line. The vertex text
// takes no defines.
ProgramSources LitProgramSources(GlslDialect dialect, std::string_view lights, int taps) {
    std::string defines = "#define TAPS " + std::to_string(taps) + "\n#define LIGHTS ";
    defines += lights;
    return {GlslSource(dialect, {}, kLitVertexGlsl),
            GlslSource(dialect, defines, kLitFragmentGlsl)};
}

ProgramSources DepthProgramSources(GlslDialect dialect) {
    return {GlslSource(dialect, {}, kDepthVertexGlsl), GlslSource(dialect, {}, kDepthFragmentGlsl)};
}

ProgramSources FlatProgramSources(GlslDialect dialect) {
    return {GlslSource(dialect, {}, kFlatVertexGlsl), GlslSource(dialect, {}, kFlatFragmentGlsl)};
}

unsigned LinkProgram(const char* vertexSource, const char* fragmentSource) {
    unsigned p = glCreateProgram();
    unsigned v = Compile(GL_VERTEX_SHADER, vertexSource),
             f = Compile(GL_FRAGMENT_SHADER, fragmentSource);
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Deleting an attached shader only marks it: GL frees it once the program no longer holds it,
    // so the program stays whole.
    glDeleteShader(v);
    glDeleteShader(f);
    Check(p, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog, "shader link: ");
    return p;
}

unsigned LinkProgram(const ProgramSources& sources) {
    return LinkProgram(sources.vertex.c_str(), sources.fragment.c_str());
}

} // namespace gloam::render
