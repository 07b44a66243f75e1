// Context creation through EGL (surfaceless, Mesa's software rasteriser) and SDL2.
#include "render/GlContext.h"

#include <algorithm>

#include <SDL.h>
#include <cstdlib>
#include <cstring>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

namespace gloam::render {

std::string GlContext::RendererName() const {
    const auto* s = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // glGetString gives null when it fails, as without a current context, and a std::string can't
    // be built from null.
    return s ? s : "";
}

namespace {

// Matches whole names in a space-separated list. A plain search for "EGL_EXT_device" would also
// hit "EGL_EXT_device_enumeration"; here the character after the match is '_', so that hit is
// passed over and the search goes on.
bool HasExtension(const char* list, const char* name) {
    if (!list) return false;
    const size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)); p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

// The surfaceless platform of Mesa, else the software device of EGL_EXT_device_enumeration.
EGLDisplay OpenDisplay(std::string& error) {
    // Asked without a display, this lists what the EGL library itself supports, which is needed to
    // choose a platform. It can be null, which HasExtension takes as an empty list.
    const char* clientExts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        error = "EGL has no eglGetPlatformDisplayEXT (install libegl-mesa0)";
        return EGL_NO_DISPLAY;
    }
    if (HasExtension(clientExts, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay d =
            getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        // A display that can't be initialised is not an error yet: control falls through to the
        // device list.
        if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
    }
    auto queryDevices =
        reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    if (HasExtension(clientExts, "EGL_EXT_device_enumeration") && queryDevices) {
        EGLDeviceEXT devices[8];
        // The count starts at zero so that a failed query leaves the loop below with nothing to
        // try.
        EGLint count = 0;
        queryDevices(8, devices, &count);
        for (EGLint i = 0; i < count; ++i) {
            EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
            // The first device that initialises is taken, in the order EGL lists them, out of
            // eight at most.
            if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
        }
    }
    error = "no EGL display without a window system (Mesa's surfaceless platform is missing; "
            "install libegl-mesa0 and libgl1-mesa-dri)";
    return EGL_NO_DISPLAY;
}

} // namespace

std::unique_ptr<HeadlessContext> HeadlessContext::Create(std::string& error, bool es) {
    // Pictures must not depend on whatever GPU a machine has: always Mesa's llvmpipe.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    // The environment variable is set before this call because the driver is loaded while the
    // display is opened.
    EGLDisplay display = OpenDisplay(error);
    if (display == EGL_NO_DISPLAY) return nullptr;
    // The context is made current below with no surface for drawing or reading, which EGL accepts
    // only with this extension. Drawing then has to go to framebuffer objects, such as
    // FrameTarget's.
    if (!HasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
        error = "the EGL driver can't make a context current without a surface";
        eglTerminate(display);
        return nullptr;
    }
    // Surfaceless displays offer no window configurations: ask for pbuffer ones.
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                    es ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config;
    EGLint configs = 0;
    // eglBindAPI decides which kind of context eglCreateContext makes, so it must come first.
    // eglChooseConfig can succeed with no match at all, hence the separate check of the count.
    if (!eglBindAPI(es ? EGL_OPENGL_ES_API : EGL_OPENGL_API) ||
        !eglChooseConfig(display, configAttribs, &config, 1, &configs) || configs < 1) {
        error = es ? "the EGL driver offers no OpenGL ES 3 configuration"
                   : "the EGL driver offers no desktop OpenGL configuration";
        eglTerminate(display);
        return nullptr;
    }
    const EGLint desktopAttribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     3,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
    const EGLint esAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                EGL_NONE};
    EGLContext context =
        eglCreateContext(display, config, EGL_NO_CONTEXT, es ? esAttribs : desktopAttribs);
    if (context == EGL_NO_CONTEXT ||
        !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        error = es ? "the EGL driver refused an OpenGL ES 3.0 context"
                   : "the EGL driver refused an OpenGL 3.3 core context";
        // Two failures end here: no context was made, or it was made but couldn't be made current.
        // Only the second leaves one to destroy.
        if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
        eglTerminate(display);
        return nullptr;
    }
    // The object is built only once every step has worked, so its destructor can count on a valid
    // display and context.
    std::unique_ptr<HeadlessContext> c(new HeadlessContext);
    c->display_ = display;
    c->context_ = context;
    return c;
}

HeadlessContext::~HeadlessContext() {
    // A context that is still current is not really destroyed until it is released, so it is
    // released first; the display goes last because the context belongs to it.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    eglTerminate(display_);
}

// Each failure sets the error, undoes the steps already taken in reverse order and answers null.
// On success the object owns the window, the context and SDL itself, which its destructor shuts
// down.
std::unique_ptr<WindowContext> WindowContext::Create(const std::string& title, int width,
                                                     int height, bool fullscreen,
                                                     std::string& error) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("no display for a window: ") + SDL_GetError();
        return nullptr;
    }
    // SDL reads these attributes when it creates the window and the context, so setting them later
    // would have no effect on either.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    SDL_Rect display{};
    // If the display's bounds can't be read, the window opens with the size asked for and display
    // stays all zero, which the covering_ test below relies on.
    if (fullscreen && SDL_GetDisplayBounds(0, &display) == 0) {
        // A borderless window over the whole display, which the window manager then makes
        // full screen: without one (a bare X server) the window still covers the display,
        // where SDL would report a full-screen drawable the window doesn't have.
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
        x = display.x;
        y = display.y;
        width = display.w;
        height = display.h;
    }
    SDL_Window* window = SDL_CreateWindow(title.c_str(), x, y, width, height, flags);
    if (!window) {
        error = std::string("the window couldn't be opened: ") + SDL_GetError();
        SDL_Quit();
        return nullptr;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        error = std::string("no OpenGL 3.3 core context for the window: ") + SDL_GetError();
        SDL_DestroyWindow(window);
        SDL_Quit();
        return nullptr;
    }
    SDL_GL_MakeCurrent(window, context);
    // Present then waits for the screen's refresh, where the driver allows it.
    SDL_GL_SetSwapInterval(1);
    std::unique_ptr<WindowContext> c(new WindowContext);
    c->window_ = window;
    c->context_ = context;
    // The width is above zero only if the bounds were read, so this is true just when the window
    // was laid over the display.
    c->covering_ = fullscreen && display.w > 0;
    return c;
}

WindowContext::~WindowContext() {
    // The context goes before its window, and both before SDL_Quit, which closes the video system
    // they live in.
    SDL_GL_DeleteContext(context_);
    SDL_DestroyWindow(window_);
    SDL_Quit();
}

void WindowContext::Present() {
    SDL_GL_SwapWindow(window_);
}

void WindowContext::DrawableSize(int& width, int& height) const {
    // This is in pixels. On a high-density display it can be larger than the window's size, which
    // SDL counts in its own units.
    SDL_GL_GetDrawableSize(window_, &width, &height);
}

void WindowContext::SetFullscreen(bool on) {
    // SDL's desktop full-screen flag includes this bit, so the test finds both kinds. covering_
    // adds a window that fills the display without SDL calling it full screen.
    const bool now = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0 || covering_;
    if (on == now) return;
    if (on) {
        // The place and size are saved before the calls below overwrite them; they are what
        // leaving full screen goes back to.
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        // As at creation: cover the display first, for a bare X server without a manager.
        SDL_Rect display{};
        // SDL answers a negative index on failure; the first display is used then.
        const int index = std::max(0, SDL_GetWindowDisplayIndex(window_));
        if (SDL_GetDisplayBounds(index, &display) == 0) {
            SDL_SetWindowBordered(window_, SDL_FALSE);
            SDL_SetWindowPosition(window_, display.x, display.y);
            SDL_SetWindowSize(window_, display.w, display.h);
            covering_ = true;
        }
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(window_, 0);
        SDL_SetWindowBordered(window_, SDL_TRUE);
        // Only the branch above saves a size, so a window opened full screen may have none to
        // return to; the width test then skips the restore.
        if (covering_ && windowed_.w > 0) {
            SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
            SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        }
        // Cleared on every way out of full screen, or Resize would go on ignoring requests.
        covering_ = false;
    }
}

void WindowContext::Resize(int width, int height) {
    // A request made in full screen is dropped, not kept for later: the window goes back to the
    // size SetFullscreen saved.
    if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) || covering_) return;
    SDL_SetWindowSize(window_, width, height);
}

} // namespace gloam::render
