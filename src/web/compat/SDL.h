// The renderer names SDL's window and event types only for the desktop window, which the web
// build does not have: the page's canvas and its events come through src/web instead.
#pragma once

struct SDL_Window;
union SDL_Event;
