// Dear ImGui's OpenGL backend on the web: built for OpenGL ES 3 (WebGL 2), its shaders take the
// ES version line whatever desktop version the renderer asks for.
#pragma once

#include_next <backends/imgui_impl_opengl3.h>

inline bool gloamWebImGuiOpenGL3Init(const char*) { return ImGui_ImplOpenGL3_Init("#version 300 es"); }
#define ImGui_ImplOpenGL3_Init gloamWebImGuiOpenGL3Init
