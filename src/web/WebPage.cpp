// The canvas, WebGL 2 and the storage, through emscripten's HTML5 API and a little JavaScript.
#include "web/WebPage.h"

#include <cmath>
#include <emscripten.h>
#include <emscripten/html5.h>

namespace gloam::web {

namespace {

constexpr const char* kCanvas = "#canvas";

// clang-format off
EM_JS(void, gloam_web_sync, (), {
    var g = Module.gloam;
    if (g.storageRefused) return;
    if (g.syncing) { g.syncPending = true; return; }
    g.syncing = true;
    FS.syncfs(false, function(err) {
        // Cleared before the pending request is looked at; otherwise the repeated call would find
        // a copy still running and only mark itself pending again. Three requests during one copy
        // lead to one further copy.
        g.syncing = false;
        if (err) console.warn("gloam: storage write failed: " + err);
        else g.syncs = (g.syncs || 0) + 1;
        if (g.syncPending) { g.syncPending = false; _gloam_web_sync_again(); }
    });
});
// The text is allocated with _malloc and belongs to the caller, who must free it. The extra byte
// is for the terminating zero, which lengthBytesUTF8 does not count.
EM_JS(char*, gloam_web_refusal, (), {
    var r = Module.gloam.storageRefused || "";
    var n = lengthBytesUTF8(r) + 1;
    var p = _malloc(n);
    stringToUTF8(r, p, n);
    return p;
});
EM_JS(void, gloam_web_warn, (const char* text), {
    var t = UTF8ToString(text);
    var el = document.getElementById("warning");
    if (el) { el.textContent = t; el.style.display = "block"; }
    Module.gloam.warning = t;
});
EM_JS(void, gloam_web_mark, (const char* name, double value), {
    Module.gloam[UTF8ToString(name)] = value;
});
EM_JS(void, gloam_web_mark_text, (const char* name, const char* value), {
    Module.gloam[UTF8ToString(name)] = UTF8ToString(value);
});
// clang-format on

} // namespace

bool WebPage::CreateContext(std::string& error) {
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    attrs.minorVersion = 0;
    attrs.alpha = false;
    attrs.depth = true;
    attrs.antialias = false; // the scene renderer resolves its own samples
    // The canvas's contents are not kept once a frame has been shown, so each frame has to be
    // drawn in full.
    attrs.preserveDrawingBuffer = false;
    attrs.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE c = emscripten_webgl_create_context(kCanvas, &attrs);
    if (c <= 0) {
        error = "this browser has no WebGL 2";
        return false;
    }
    emscripten_webgl_make_context_current(c);
    context_ = static_cast<int>(c);
    // Gives width(), height() and the ratio real values before the first frame asks for them.
    UpdateSize();
    return true;
}

bool WebPage::UpdateSize() {
    double cssW = 0, cssH = 0;
    emscripten_get_element_css_size(kCanvas, &cssW, &cssH);
    // Stored before the early return below, so pixelRatio() is current even when the size in
    // device pixels comes out the same.
    ratio_ = emscripten_get_device_pixel_ratio();
    // A canvas without layout measures 0, which the lower bound turns into 1. A CSS width of 411.4
    // at ratio 2 is 822.8 and rounds to 823.
    const int w = std::max(1, static_cast<int>(std::lround(cssW * ratio_)));
    const int h = std::max(1, static_cast<int>(std::lround(cssH * ratio_)));
    if (w == width_ && h == height_) return false;
    width_ = w;
    height_ = h;
    // Setting the size clears the canvas, even to the same size, so it is done only on a change.
    emscripten_set_canvas_element_size(kCanvas, w, h);
    return true;
}

std::string WebPage::StorageRefusal() {
    char* r = gloam_web_refusal();
    std::string s = r;
    free(r);
    return s;
}

void WebPage::SyncStorage() {
    gloam_web_sync();
}

void WebPage::ShowWarning(const std::string& text) {
    gloam_web_warn(text.c_str());
}

void WebPage::Mark(const char* name, double value) {
    gloam_web_mark(name, value);
}

void WebPage::MarkText(const char* name, const std::string& value) {
    gloam_web_mark_text(name, value.c_str());
}

} // namespace gloam::web

// Called only from JavaScript: it needs an unmangled name, and the attribute keeps the linker from
// dropping it as unreferenced.
extern "C" EMSCRIPTEN_KEEPALIVE void gloam_web_sync_again() {
    gloam::web::WebPage::SyncStorage();
}
