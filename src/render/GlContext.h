// OpenGL 3.3 core contexts: Mesa's software renderer without any display (EGL surfaceless)
// for screenshots and benchmarks, and an SDL2 window for play.
#pragma once

#include <memory>
#include <string>

struct SDL_Window;

namespace gloam::render {

class GlContext {
public:
    virtual ~GlContext() = default;
    // Presents the default framebuffer (a window); nothing for an offscreen context.
    virtual void Present() {}
    // The renderer name the driver reports ("llvmpipe (LLVM 15.0.6, 256 bits)").
    std::string RendererName() const;
};

// A context with no surface at all: everything is drawn into framebuffer objects.
class HeadlessContext : public GlContext {
public:
    // The context, current on this thread; nullptr with `error` set when no driver offers one.
    // `es`: an OpenGL ES 3.0 context (what WebGL 2 offers) instead of OpenGL 3.3 core.
    static std::unique_ptr<HeadlessContext> Create(std::string& error, bool es = false);
    ~HeadlessContext() override;

private:
    HeadlessContext() = default;
    void* display_ = nullptr;
    void* context_ = nullptr;
};

// A desktop window with a context of its own.
class WindowContext : public GlContext {
public:
    static std::unique_ptr<WindowContext> Create(const std::string& title, int width, int height,
                                                 bool fullscreen, std::string& error);
    ~WindowContext() override;
    void Present() override;
    SDL_Window* window() const { return window_; }
    void* glContext() const { return context_; }
    // The drawable's size in pixels.
    void DrawableSize(int& width, int& height) const;
    // Gives the drawable this size (a windowed window; fullscreen keeps the display's).
    void Resize(int width, int height);
    // Full screen on or off; off gives the window back its size and place from before.
    void SetFullscreen(bool on);

private:
    WindowContext() = default;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool covering_ = false; // full screen by covering the display, manager or not
    struct {
        int x = 0, y = 0, w = 0, h = 0;
    } windowed_;
};

} // namespace gloam::render
