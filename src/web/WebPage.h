// The page around the game: its canvas and WebGL 2 context, the canvas's size in device
// pixels as the phone turns, and the browser's storage for the preference store.
#pragma once

#include <string>

namespace gloam::web {

class WebPage {
public:
    // A WebGL 2 context on the page's canvas, current; false with `error` set when the
    // browser has none.
    bool CreateContext(std::string& error);
    // The canvas's size in device pixels (its CSS size times the device pixel ratio), the
    // canvas's backing store resized to it when it changed. True when it changed.
    bool UpdateSize();
    int width() const { return width_; }
    int height() const { return height_; }
    // CSS pixels to device pixels.
    double pixelRatio() const { return ratio_; }

    // Why the browser refused its storage (private mode, quota, a blocked IndexedDB); empty
    // when the store under StoreFolder() is the browser's.
    static std::string StorageRefusal();
    // Where the persistent files live: IndexedDB behind emscripten's file system.
    static const char* StoreFolder() { return "/prefs"; }
    // Copies the store folder into the browser's storage (after a committed write, or as the
    // page hides); one copy at a time, a request during one runs after it.
    static void SyncStorage();
    // Shows a line of warning over the page (a refused storage), and logs it.
    static void ShowWarning(const std::string& text);
    // The page's marks for whoever watches it (a test harness): a named value on the
    // page's `gloam` object.
    static void Mark(const char* name, double value);
    static void MarkText(const char* name, const std::string& value);

private:
    int width_ = 0, height_ = 0;
    double ratio_ = 1;
    int context_ = 0;
};

} // namespace gloam::web
