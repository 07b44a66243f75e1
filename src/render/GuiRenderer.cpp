// Dear ImGui frames over the scene: controls of the UI kit, debug names.
#include "render/GuiRenderer.h"

#include "host/Button.h"
#include "host/Camera.h"
#include "host/World.h"

#include <SDL.h>
#include <algorithm>
#include <cctype>
#include <epoxy/gl.h>
#include <filesystem>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <stdexcept>

namespace gloam::render {

namespace {

bool Enabled(GameObject& obj) {
    for (auto& c : obj.components()) {
        if (!dynamic_cast<Clickable*>(c.get())) continue;
        if (!c->isActiveAndEnabled()) return false;
        bool on = true;
        if (ReadSetting(*c, "interactable", on) && !on) return false;
        if (ReadSetting(*c, "isEnabled", on) && !on) return false;
    }
    return true;
}

} // namespace

std::string ControlText(GameObject& obj) {
    std::string text;
    for (auto& c : obj.components())
        if (c->isActiveAndEnabled() && ReadSetting(*c, "text", text) && !text.empty())
            return text;
    for (Transform* child : obj.transform().children())
        for (auto& c : child->gameObject().components())
            if (c->isActiveAndEnabled() && ReadSetting(*c, "text", text) && !text.empty())
                return text;
    const std::string& n = obj.name();
    for (size_t i = 0; i < n.size(); ++i) {
        if (i > 0 && std::isupper(static_cast<unsigned char>(n[i])) &&
            std::islower(static_cast<unsigned char>(n[i - 1])))
            text += ' ';
        text += n[i];
    }
    return text;
}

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
    // DejaVu Sans holds Latin and Cyrillic, so both languages show.
    static const ImWchar ranges[] = {0x0020, 0x00FF, 0x0400, 0x052F, 0x2010, 0x205E, 0};
    const char* font = GLOAM_FONT_FILE;
    if (std::filesystem::exists(font)) {
        text_ = io.Fonts->AddFontFromFileTTF(font, 22, nullptr, ranges);
        small_ = io.Fonts->AddFontFromFileTTF(font, 15, nullptr, ranges);
        title_ = io.Fonts->AddFontFromFileTTF(font, 56, nullptr, ranges);
    }
    if (!text_) {
        // Without the font package the built-in font still shows Latin text.
        text_ = small_ = title_ = io.Fonts->AddFontDefault();
    }
    if (window_) ImGui_ImplSDL2_InitForOpenGL(window_, glContext);
    if (!ImGui_ImplOpenGL3_Init("#version 330 core"))
        throw std::runtime_error("Dear ImGui's OpenGL 3 backend couldn't start");
}

GuiRenderer::~GuiRenderer() {
    ImGui_ImplOpenGL3_Shutdown();
    if (window_) ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

void GuiRenderer::ProcessEvent(const void* sdlEvent) {
    ImGui_ImplSDL2_ProcessEvent(static_cast<const SDL_Event*>(sdlEvent));
}

std::vector<std::string> GuiRenderer::TakeClicks() {
    return std::exchange(clicks_, {});
}

void GuiRenderer::DrawControls(World& world, int width, int height, bool pointerActive) {
    // The controls of the UI kit (and the engine's own buttons) on active objects. A scene
    // with a player shows them small in a corner; a menu scene shows them in a column
    // under the game's title.
    std::vector<GameObject*> controls;
    std::vector<std::string> seen;
    world.ForEachObject(
        [&](GameObject& obj) {
            if (!obj.activeInHierarchy()) return;
            for (auto& c : obj.components())
                if (dynamic_cast<Clickable*>(c.get())) {
                    const std::string text = ControlText(obj);
                    // Two controls of one meaning (a kit button and an engine button) show once.
                    if (std::find(seen.begin(), seen.end(), text) != seen.end()) return;
                    seen.push_back(text);
                    controls.push_back(&obj);
                    return;
                }
        },
        false);
    if (controls.empty()) return;
    const bool hud = world.FindWithTag("Player") != nullptr;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float scale = std::clamp(h / 720.0f, 0.6f, 2.0f);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                             ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    if (!pointerActive) flags |= ImGuiWindowFlags_NoInputs;
    if (hud) {
        ImGui::SetNextWindowPos(ImVec2(w - 16 * scale, h - 16 * scale), ImGuiCond_Always,
                                ImVec2(1, 1));
        ImGui::SetNextWindowBgAlpha(0.45f);
    } else {
        ImGui::SetNextWindowPos(ImVec2(w * 0.5f, h * 0.56f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowBgAlpha(0.0f);
    }
    ImGui::Begin("##controls", nullptr, flags);
    ImGui::PushFont(hud ? small_ : text_);
    const ImVec2 size = hud ? ImVec2(150 * scale, 0) : ImVec2(320 * scale, 54 * scale);
    for (GameObject* obj : controls) {
        const bool on = Enabled(*obj);
        const std::string text = ControlText(*obj);
        ImGui::PushID(obj);
        if (!on) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.35f);
        const bool pressed = ImGui::Button(text.c_str(), size);
        if (!on) ImGui::PopStyleVar();
        if (pressed && on) clicks_.push_back(obj->Path());
        ImGui::PopID();
        if (!hud) ImGui::Dummy(ImVec2(0, 6 * scale));
    }
    ImGui::PopFont();
    ImGui::End();
    if (!hud) {
        // The title over the menu, faintly lit from below.
        ImDrawList* dl = ImGui::GetBackgroundDrawList();
        const std::string title = "Gloam";
        const float fs = 56 * scale;
        const ImVec2 ts = title_->CalcTextSizeA(fs, FLT_MAX, 0, title.c_str());
        const ImVec2 at(w * 0.5f - ts.x * 0.5f, h * 0.16f);
        dl->AddText(title_, fs, ImVec2(at.x + 2, at.y + 3), IM_COL32(0, 0, 0, 200), title.c_str());
        dl->AddText(title_, fs, at, IM_COL32(214, 186, 140, 255), title.c_str());
    }
}

void GuiRenderer::DrawDebug(const SceneView& view, int width, int height) {
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    const Mat4 vp = view.camera.projection * view.camera.view;
    for (const DebugLabel& l : view.labels) {
        const Vec4 clip = vp * Vec4(l.position, 1);
        if (clip.w <= 0.05f) continue;
        const Vec3 ndc = Vec3(clip) / clip.w;
        if (std::fabs(ndc.x) > 1.1f || std::fabs(ndc.y) > 1.1f) continue;
        const ImVec2 p((ndc.x * 0.5f + 0.5f) * width, (0.5f - ndc.y * 0.5f) * height);
        const ImVec2 ts = small_->CalcTextSizeA(15, FLT_MAX, 0, l.text.c_str());
        dl->AddRectFilled(ImVec2(p.x - ts.x / 2 - 3, p.y - 2), ImVec2(p.x + ts.x / 2 + 3, p.y + ts.y),
                          IM_COL32(0, 0, 0, 150), 3);
        dl->AddText(small_, 15, ImVec2(p.x - ts.x / 2, p.y - 1), IM_COL32(255, 240, 120, 255),
                    l.text.c_str());
    }
    char info[160];
    std::snprintf(info, sizeof info, "debug: %zu shapes, %zu lights, %zu rays (F1 hides)",
                  view.wireframes.size(), view.lights.size(), view.lines.size());
    dl->AddText(small_, 15, ImVec2(10, 10), IM_COL32(255, 240, 120, 255), info);
}

void GuiRenderer::Draw(World& world, const SceneView& view, int width, int height, double dt,
                       const Pointer& pointer, bool debug) {
    ImGuiIO& io = ImGui::GetIO();
    ImGui_ImplOpenGL3_NewFrame();
    if (window_) ImGui_ImplSDL2_NewFrame();
    // The GUI is laid out on the frame, whatever size the window shows it at.
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    io.DeltaTime = static_cast<float>(std::max(dt, 1e-4));
    io.MousePos = pointer.active && pointer.position.x >= 0
                      ? ImVec2(pointer.position.x, pointer.position.y)
                      : ImVec2(-FLT_MAX, -FLT_MAX);
    io.MouseDown[0] = pointer.active && pointer.down;
    ImGui::NewFrame();
    ImGui::PushFont(text_);
    DrawControls(world, width, height, pointer.active);
    if (debug) DrawDebug(view, width, height);
    ImGui::PopFont();
    ImGui::Render();
    wantsPointer_ = io.WantCaptureMouse;
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

} // namespace gloam::render
