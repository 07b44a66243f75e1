// The renderer's GL header on the web: WebGL 2 through emscripten's OpenGL ES 3.0 headers, with
// the few desktop calls the renderer makes mapped to what WebGL 2 has. Shadow maps clamp to
// their edge instead of a border colour (the border texels are already fully lit), and the
// debug view's wireframe has no WebGL form, so it draws filled.
#pragma once

#include <GLES3/gl3.h>

#ifndef GL_CLAMP_TO_BORDER
#define GL_CLAMP_TO_BORDER GL_CLAMP_TO_EDGE
#endif
#ifndef GL_TEXTURE_BORDER_COLOR
#define GL_TEXTURE_BORDER_COLOR 0x1004
#endif
#ifndef GL_LINE
#define GL_LINE 0x1B01
#endif
#ifndef GL_FILL
#define GL_FILL 0x1B02
#endif

inline void gloamWebPolygonMode(GLenum, GLenum) {}
inline void gloamWebTexParameterfv(GLenum target, GLenum name, const GLfloat* values) {
    if (name != GL_TEXTURE_BORDER_COLOR) glTexParameterfv(target, name, values);
}
inline void gloamWebDrawBuffer(GLenum buffer) { glDrawBuffers(1, &buffer); }
#define glPolygonMode gloamWebPolygonMode
#define glTexParameterfv gloamWebTexParameterfv
#define glDrawBuffer gloamWebDrawBuffer

#include <cstring>
#include <string>

// Desktop shaders (`#version 330 core`) compile as GLSL ES 3.00: the same source under the ES
// version line with default precisions. Sources that are already ES pass unchanged.
inline void gloamWebShaderSource(GLuint shader, GLsizei count, const GLchar* const* sources,
                                 const GLint* lengths) {
    static const char kDesktop[] = "#version 330 core";
    if (count < 1 || !sources[0] || std::strncmp(sources[0], kDesktop, sizeof kDesktop - 1) != 0) {
        glShaderSource(shader, count, sources, lengths);
        return;
    }
    std::string es = "#version 300 es\n"
                     "precision highp float;\nprecision highp int;\n"
                     "precision highp sampler2D;\nprecision highp sampler2DShadow;\n"
                     "precision highp samplerCube;\nprecision highp samplerCubeShadow;\n"
                     "precision highp sampler2DArray;\nprecision highp sampler2DArrayShadow;\n";
    const char* rest = sources[0] + sizeof kDesktop - 1;
    es += lengths && lengths[0] >= 0 ? std::string(rest, lengths[0] - (sizeof kDesktop - 1))
                                     : std::string(rest);
    std::string all = es;
    for (GLsizei i = 1; i < count; ++i)
        all += lengths && lengths[i] >= 0 ? std::string(sources[i], lengths[i]) : sources[i];
    const char* one = all.c_str();
    glShaderSource(shader, 1, &one, nullptr);
}
#define glShaderSource gloamWebShaderSource

// WebGL 2's cube maps are always seamless: enabling it is not a WebGL capability.
inline void gloamWebEnable(GLenum cap) {
    if (cap != GL_TEXTURE_CUBE_MAP_SEAMLESS) glEnable(cap);
}
#define glEnable gloamWebEnable
