// The renderer's GL header on the web: WebGL 2 through emscripten's OpenGL ES 3.0 headers. The
// renderer picks the ES forms itself (src/render/GlProgram.h's dialect); the few desktop names
// it still compiles on its desktop-only paths are given here so those paths build.
#pragma once

#include <GLES3/gl3.h>

#ifndef GL_CLAMP_TO_BORDER
#define GL_CLAMP_TO_BORDER 0x812D
#endif
#ifndef GL_TEXTURE_BORDER_COLOR
#define GL_TEXTURE_BORDER_COLOR 0x1004
#endif
#ifndef GL_TEXTURE_CUBE_MAP_SEAMLESS
#define GL_TEXTURE_CUBE_MAP_SEAMLESS 0x884F
#endif
#ifndef GL_LINE
#define GL_LINE 0x1B01
#endif
#ifndef GL_FILL
#define GL_FILL 0x1B02
#endif

// Desktop-only: the debug view's wireframe. WebGL has none, so it draws filled.
inline void glPolygonMode(GLenum, GLenum) {}
// The renderer asks its dialect instead; WebGL is never the desktop's GL.
inline bool epoxy_is_desktop_gl() {
    return false;
}
