// Dear ImGui's SDL backend serves the desktop window only; the web build draws into the page's
// canvas and feeds ImGui through the game's own input model, so these are never reached with a
// window (the renderer calls them only when it has one).
#pragma once

struct SDL_Window;
union SDL_Event;

inline bool ImGui_ImplSDL2_InitForOpenGL(SDL_Window*, void*) {
    return false;
}
inline void ImGui_ImplSDL2_Shutdown() {}
inline void ImGui_ImplSDL2_NewFrame() {}
inline bool ImGui_ImplSDL2_ProcessEvent(const SDL_Event*) {
    return false;
}
