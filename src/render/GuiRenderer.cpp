// Dear ImGui frames over the scene: the game's GUI, the UI kit's controls, debug names.
#include "render/GuiRenderer.h"

#include "host/Gui.h"
#include "host/World.h"
#include "render/GlProgram.h"

#include <SDL.h>
#include <algorithm>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <cmath>
#include <cstdio>
#include <epoxy/gl.h>
#include <filesystem>
#include <imgui.h>
#include <stdexcept>

namespace gloam::render {

// Runs the Dear ImGui side of a frame: the constructor sets up one context with its style, fonts
// and backends, and Draw then feeds it the frame size, time and pointer, queues the GUI and
// renders it. Draw also leaves behind where things were placed, and TargetAt judges a press by
// that layout until the next Draw replaces it. What the player does to the controls gathers in
// actions_ until TakeActions hands it over. A current OpenGL context is needed from construction
// to destruction.
GuiRenderer::GuiRenderer(SDL_Window* window, void* glContext) : window_(window) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 4;
    style.FrameRounding = 4;
    style.WindowBorderSize = 0;
    style.Colors[ImGuiCol_WindowBg] = ImVec4(0.04f, 0.04f, 0.05f, 0.72f);
    style.Colors[ImGuiCol_Button] = ImVec4(0.18f, 0.16f, 0.15f, 0.9f);
    style.Colors[ImGuiCol_ButtonHovered] = ImVec4(0.42f, 0.30f, 0.18f, 1);
    style.Colors[ImGuiCol_ButtonActive] = ImVec4(0.60f, 0.42f, 0.22f, 1);
    // Lists: the closed box like a button, the open list dark, the selected entry warm.
    style.Colors[ImGuiCol_FrameBg] = ImVec4(0.18f, 0.16f, 0.15f, 0.9f);
    style.Colors[ImGuiCol_FrameBgHovered] = ImVec4(0.42f, 0.30f, 0.18f, 1);
    style.Colors[ImGuiCol_PopupBg] = ImVec4(0.07f, 0.065f, 0.06f, 1);
    style.Colors[ImGuiCol_Header] = ImVec4(0.36f, 0.26f, 0.16f, 1);
    style.Colors[ImGuiCol_HeaderHovered] = ImVec4(0.55f, 0.38f, 0.20f, 1);
    style.Colors[ImGuiCol_HeaderActive] = ImVec4(0.65f, 0.45f, 0.24f, 1);
    style.Colors[ImGuiCol_Border] = ImVec4(0.55f, 0.45f, 0.32f, 0.6f);
    style.PopupBorderSize = 1;
    style.PopupRounding = 4;
    // DejaVu Sans holds Latin and Cyrillic, so both languages show.
    static const ImWchar ranges[] = {0x0020, 0x00FF, 0x0400, 0x052F, 0x2010, 0x205E, 0};
    const char* font = GLOAM_FONT_FILE;
    if (std::filesystem::exists(font)) {
        // The range table is static because the font atlas keeps the pointer and reads it later,
        // when it is built. The zero ends the list of first-last pairs.
        text_ = io.Fonts->AddFontFromFileTTF(font, 22, nullptr, ranges);
        small_ = io.Fonts->AddFontFromFileTTF(font, 15, nullptr, ranges);
        title_ = io.Fonts->AddFontFromFileTTF(font, 56, nullptr, ranges);
    }
    // DejaVu Sans Bold, for emphasis; without it bold is faked.
    if (text_ && std::filesystem::exists(GLOAM_BOLD_FONT_FILE))
        bold_ = io.Fonts->AddFontFromFileTTF(GLOAM_BOLD_FONT_FILE, 22, nullptr, ranges);
    // One path serves all three sizes, so a null text_ means small_ and title_ are null too; bold_
    // stays null here.
    if (!text_) {
        // Without the font package the built-in font still shows Latin text.
        text_ = small_ = title_ = io.Fonts->AddFontDefault();
    }
    if (window_) ImGui_ImplSDL2_InitForOpenGL(window_, glContext);
    if (!ImGui_ImplOpenGL3_Init(CurrentDialect() == GlslDialect::Es ? "#version 300 es"
                                                                    : "#version 330 core"))
        throw std::runtime_error("Dear ImGui's OpenGL 3 backend couldn't start");
}

GuiRenderer::~GuiRenderer() {
    for (auto& [name, t] : textures_)
        if (t) glDeleteTextures(1, &t);
    // Both backends still use the Dear ImGui context while shutting down, so it is destroyed last.
    ImGui_ImplOpenGL3_Shutdown();
    if (window_) ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

void GuiRenderer::ProcessEvent(const void* sdlEvent) {
    ImGui_ImplSDL2_ProcessEvent(static_cast<const SDL_Event*>(sdlEvent));
}

std::vector<GuiRenderer::Action> GuiRenderer::TakeActions() {
    return std::exchange(actions_, {});
}

GuiRenderer::Pointer GuiRenderer::InputPointer(World& world) {
    Pointer p;
    const Input& in = world.input();
    const float h = static_cast<float>(world.screen().height);
    if (!in.touches().empty()) {
        const Touch& t = in.touches().front();
        // Input positions count y from the bottom, the frame from the top: at a height of 720, y =
        // 700 becomes 20.
        p.position = Vec2(t.position.x, h - t.position.y);
        // A touch that has ended still gives its position but no press, so the release is seen
        // where the finger was.
        p.down = t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled;
    } else {
        p.position = Vec2(in.mousePosition().x, h - in.mousePosition().y);
        p.down = in.GetMouseButton(0);
    }
    return p;
}

void GuiRenderer::DrawDebug(const SceneView& view, int width, int height) {
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    const Mat4 vp = view.camera.projection * view.camera.view;
    for (const DebugLabel& l : view.labels) {
        const Vec4 clip = vp * Vec4(l.position, 1);
        // Points behind the camera or almost level with it have w near or below zero; dividing by
        // it would mirror them onto the screen or throw them far off.
        if (clip.w <= 0.05f) continue;
        const Vec3 ndc = Vec3(clip) / clip.w;
        if (std::fabs(ndc.x) > 1.1f || std::fabs(ndc.y) > 1.1f) continue;
        // NDC y points up and frame y down: (0.5, 0.5) on a 1280 x 720 frame lands at (960, 180).
        const ImVec2 p((ndc.x * 0.5f + 0.5f) * width, (0.5f - ndc.y * 0.5f) * height);
        const ImVec2 ts = small_->CalcTextSizeA(15, FLT_MAX, 0, l.text.c_str());
        dl->AddRectFilled(ImVec2(p.x - ts.x / 2 - 3, p.y - 2),
                          ImVec2(p.x + ts.x / 2 + 3, p.y + ts.y), IM_COL32(0, 0, 0, 150), 3);
        dl->AddText(small_, 15, ImVec2(p.x - ts.x / 2, p.y - 1), IM_COL32(255, 240, 120, 255),
                    l.text.c_str());
    }
    char info[160];
    std::snprintf(info, sizeof info, "debug: %zu shapes, %zu lights, %zu rays (F1 hides)",
                  view.wireframes.size(), view.lights.size(), view.lines.size());
    dl->AddText(small_, 15, ImVec2(10, 10), IM_COL32(255, 240, 120, 255), info);
}

GuiRenderer::PointerTarget GuiRenderer::TargetAt(World& world, Vec2 p) const {
    if (openList_) return PointerTarget::Controls;
    // The right and bottom edges are left out, so two controls that merely touch don't both claim
    // the shared edge.
    for (const Placed& c : placed_)
        if (p.x >= c.x0 && p.x < c.x1 && p.y >= c.y0 && p.y < c.y1) return PointerTarget::Controls;
    // The game's GUI is laid out for its pass's screen and drawn scaled to the frame.
    const GuiDrawList& list = world.gui().drawList();
    // A press is divided by this scale to reach the pass's coordinates: a 640-wide pass on a
    // 1280-wide frame gives 2, so x = 500 is tested as 250. A zero size, as before the first Draw,
    // gives 1 and no division by zero.
    const float sx =
        list.screenWidth > 0 && width_ > 0 ? static_cast<float>(width_) / list.screenWidth : 1;
    const float sy =
        list.screenHeight > 0 && height_ > 0 ? static_cast<float>(height_) / list.screenHeight : 1;
    for (const GuiRect& r : list.controls)
        if (r.Contains(p.x / sx, p.y / sy)) return PointerTarget::GameGui;
    return PointerTarget::Scene;
}

void GuiRenderer::Draw(World& world, const SceneView& view, int width, int height, double dt,
                       const Pointer& pointer, bool debug) {
    width_ = width;
    height_ = height;
    ImGuiIO& io = ImGui::GetIO();
    ImGui_ImplOpenGL3_NewFrame();
    // This must come before the io assignments below: it writes the window's own size and timing
    // there, and they replace those.
    if (window_) ImGui_ImplSDL2_NewFrame();
    // The GUI is laid out on the frame, whatever size the window shows it at.
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    // Dear ImGui asserts a positive time step, so a dt of 0 is passed as 0.0001.
    io.DeltaTime = static_cast<float>(std::max(dt, 1e-4));
    // -FLT_MAX is Dear ImGui's mark for no mouse, so an inactive pointer hovers over nothing.
    io.MousePos = pointer.active && pointer.position.x >= 0
                      ? ImVec2(pointer.position.x, pointer.position.y)
                      : ImVec2(-FLT_MAX, -FLT_MAX);
    io.MouseDown[0] = pointer.active && pointer.down;
    ImGui::NewFrame();
    placed_.clear();
    openList_.reset();
    asksForPointer_ = false;
    ImGui::PushFont(text_);
    DrawGameGui(world, width, height);
    DrawControls(world, pointer.active);
    if (debug) DrawDebug(view, width, height);
    ImGui::PopFont();
    ImGui::Render();
    wantsPointer_ = io.WantCaptureMouse;
    // An open list asked for the pointer when it was queued.
    asksForPointer_ = asksForPointer_ || !world.gui().drawList().controls.empty();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

} // namespace gloam::render
