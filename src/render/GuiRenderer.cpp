// Dear ImGui frames over the scene: the game's GUI, the UI kit's controls, debug names.
#include "render/GuiRenderer.h"

#include "host/Button.h"
#include "host/Camera.h"
#include "host/Dropdown.h"
#include "host/Gui.h"
#include "host/World.h"

#include <SDL.h>
#include <algorithm>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <cctype>
#include <cstring>
#include <epoxy/gl.h>
#include <filesystem>
#include <imgui.h>
#include <stb_image.h>
#include <stdexcept>

namespace gloam::render {

namespace {

// Looks only at Clickable components, so an object without one counts as enabled. One Clickable
// that is inactive, or whose setting reads as false, is enough to disable the whole object.
// DrawControls uses the answer both to dim the button and to drop its presses.
bool Enabled(GameObject& obj) {
    for (auto& c : obj.components()) {
        if (!dynamic_cast<Clickable*>(c.get())) continue;
        if (!c->isActiveAndEnabled()) return false;
        bool on = true;
        // A setting disables the control only when it can be read and is false; a component that
        // has neither key stays usable.
        if (ReadSetting(*c, "interactable", on) && !on) return false;
        if (ReadSetting(*c, "isEnabled", on) && !on) return false;
    }
    return true;
}

} // namespace

// Tries three sources in order: the object's own components, those of its direct children (not
// grandchildren), then the object's name split into words. A component counts only while it is
// active and its text is not empty, so a hidden or blank label falls through to the next source.
std::string ControlText(GameObject& obj, std::vector<GuiTextSpan>* spans) {
    std::string text;
    auto from = [&](Component& c) {
        if (!c.isActiveAndEnabled() || !ReadSetting(c, "text", text) || text.empty()) return false;
        // Spans are written only when the winning text comes from a StyledText. Otherwise the
        // caller's vector is left as it was, so it should be passed in empty.
        if (auto* styled = dynamic_cast<StyledText*>(&c); styled && spans)
            spans->assign(styled->TextSpans().begin(), styled->TextSpans().end());
        return true;
    };
    for (auto& c : obj.components())
        if (from(*c)) return text;
    for (Transform* child : obj.transform().children())
        for (auto& c : child->gameObject().components())
            if (from(*c)) return text;
    const std::string& n = obj.name();
    for (size_t i = 0; i < n.size(); ++i) {
        // A space goes in only where a capital follows a lower-case letter: "NewGame" becomes "New
        // Game", while "HUDPanel" stays whole because its P follows another capital. The casts are
        // needed because the <cctype> functions are undefined for negative char values.
        if (i > 0 && std::isupper(static_cast<unsigned char>(n[i])) &&
            std::islower(static_cast<unsigned char>(n[i - 1])))
            text += ' ';
        text += n[i];
    }
    // "ContinueWidget": the UI kit's twin of "Continue" says the same.
    const std::string twin = " Widget";
    // Only text spelt out from a name gets here, as label texts have already returned.
    // "ContinueWidget" has become "Continue Widget", 15 characters, and loses the last 7. With the
    // suffix gone it equals the other button's text, which lets DrawControls drop one of the two.
    if (text.size() > twin.size() && text.ends_with(twin)) text.resize(text.size() - twin.size());
    return text;
}

// The order matters: the context must exist before its IO and style are touched, and the fonts are
// added before the first frame builds the atlas. An OpenGL context must be current, since the
// renderer backend starts here.
GuiRenderer::GuiRenderer(SDL_Window* window, void* glContext) : window_(window) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Null names keep Dear ImGui from writing its settings and log files into the working
    // directory.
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
    // The atlas keeps the pointer to `ranges` and reads it when it is built, after this
    // constructor's locals would be gone; hence the static array. It holds first and last code
    // points in pairs, closed by a zero.
    const char* font = GLOAM_FONT_FILE;
    if (std::filesystem::exists(font)) {
        text_ = io.Fonts->AddFontFromFileTTF(font, 22, nullptr, ranges);
        small_ = io.Fonts->AddFontFromFileTTF(font, 15, nullptr, ranges);
        title_ = io.Fonts->AddFontFromFileTTF(font, 56, nullptr, ranges);
    }
    // DejaVu Sans Bold, for emphasis; without it bold is faked.
    if (text_ && std::filesystem::exists(GLOAM_BOLD_FONT_FILE))
        bold_ = io.Fonts->AddFontFromFileTTF(GLOAM_BOLD_FONT_FILE, 22, nullptr, ranges);
    if (!text_) {
        // Without the font package the built-in font still shows Latin text.
        text_ = small_ = title_ = io.Fonts->AddFontDefault();
    }
    // Offscreen frames have no window and skip the SDL backend. Draw and the destructor repeat
    // this test, so the backend is never used or shut down without having been started.
    if (window_) ImGui_ImplSDL2_InitForOpenGL(window_, glContext);
    if (!ImGui_ImplOpenGL3_Init("#version 330 core"))
        throw std::runtime_error("Dear ImGui's OpenGL 3 backend couldn't start");
}

// Needs the OpenGL context still current, for the textures and for the renderer backend. Both
// backends shut down before the ImGui context they are attached to is destroyed. A zero in
// textures_ marks a name without a picture, so there is nothing to delete.
GuiRenderer::~GuiRenderer() {
    for (auto& [name, t] : textures_)
        if (t) glDeleteTextures(1, &t);
    ImGui_ImplOpenGL3_Shutdown();
    if (window_) ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

void GuiRenderer::ProcessEvent(const void* sdlEvent) {
    ImGui_ImplSDL2_ProcessEvent(static_cast<const SDL_Event*>(sdlEvent));
}

// Hands the queue over and leaves it empty, so each action is delivered once. Draw does not clear
// the queue, so actions from several frames pile up in order until they are taken.
std::vector<GuiRenderer::Action> GuiRenderer::TakeActions() {
    return std::exchange(actions_, {});
}

namespace {

enum class ControlKind { Label, Button, List };

// Does not ask whether the component is enabled: a disabled button is still a button and is drawn
// dimmed, not left out.
bool IsButton(const GameObject& obj) {
    for (auto& c : obj.components())
        if (dynamic_cast<Clickable*>(c.get())) return true;
    return false;
}

// A popup list of the UI kit or the engine's dropdown, shown and usable now.
bool IsList(const GameObject& obj) {
    // The first active Selectable or Dropdown decides, even if its list is empty and another
    // follows. DrawList searches in the same order, so both settle on the same component; change
    // them together.
    for (auto& c : obj.components()) {
        if (!c->isActiveAndEnabled()) continue;
        if (auto* s = dynamic_cast<Selectable*>(c.get())) return !s->Entries().empty();
        if (auto* d = dynamic_cast<Dropdown*>(c.get())) return !d->options.empty();
    }
    return false;
}

} // namespace

// Input positions count up from the bottom of the screen and frame pixels count down from the top,
// so y is flipped: on a 720 high screen, y = 700 becomes 20. While there is a touch the mouse is
// ignored.
GuiRenderer::Pointer GuiRenderer::InputPointer(World& world) {
    Pointer p;
    const Input& in = world.input();
    const float h = static_cast<float>(world.screen().height);
    if (!in.touches().empty()) {
        const Touch& t = in.touches().front();
        p.position = Vec2(t.position.x, h - t.position.y);
        // A touch that has just ended still gives its position but no longer presses, so the GUI
        // sees the release at the place where the finger lifted.
        p.down = t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled;
    } else {
        p.position = Vec2(in.mousePosition().x, h - in.mousePosition().y);
        p.down = in.GetMouseButton(0);
    }
    return p;
}

// Draws one box and queues the player's pick in actions_; the component itself is not changed
// here. A `height` of 0 means the style's usual box height.
void GuiRenderer::DrawList(GameObject& obj, float width, float height) {
    std::vector<std::string> entries;
    std::string selected;
    int selectedIndex = -1;
    bool usable = false, dropdown = false;
    // Copies what the box needs from the first active list component, so the drawing below serves
    // both types. selectedIndex stays -1 for a Selectable, which knows its selection only by text.
    for (auto& c : obj.components()) {
        if (!c->isActiveAndEnabled()) continue;
        if (auto* s = dynamic_cast<Selectable*>(c.get())) {
            entries.assign(s->Entries().begin(), s->Entries().end());
            selected = s->SelectedEntry();
            usable = s->Usable();
            break;
        }
        if (auto* d = dynamic_cast<Dropdown*>(c.get())) {
            for (const auto& o : d->options)
                entries.push_back(o.text);
            selected = d->SelectedText();
            selectedIndex = d->value;
            usable = d->interactable;
            dropdown = true;
            break;
        }
    }
    // Leaves before anything is pushed, so the ID, disabled and style stacks stay balanced.
    if (entries.empty()) return;
    ImGui::PushID(&obj);
    if (!usable) ImGui::BeginDisabled();
    ImGui::SetNextItemWidth(width);
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    // A combo takes no height, but its frame is the font size plus twice the vertical padding, so
    // the padding is worked back from the height wanted. For a height of 40 and a 22 pixel font it
    // is 9, and 22 + 2 * 9 = 40. The padding never drops below the style's own.
    if (height > 0)
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                            ImVec2(pad.x, std::max(pad.y, (height - ImGui::GetFontSize()) / 2)));
    const bool open = ImGui::BeginCombo("##list", selected.c_str(), ImGuiComboFlags_HeightLarge);
    if (height > 0) ImGui::PopStyleVar();
    const ImVec2 b0 = ImGui::GetItemRectMin(), b1 = ImGui::GetItemRectMax();
    placed_.push_back({obj.Path(), b0.x, b0.y, b1.x, b1.y});
    if (open) {
        // Rows grow with the font and the box: a 22 pixel font and a height of 40 give max(33, 32)
        // = 33. With height 0 the font alone decides, 22.5 for a 15 pixel font.
        const float rowHeight = std::max(ImGui::GetFontSize() * 1.5f, height * 0.8f);
        for (size_t i = 0; i < entries.size(); ++i) {
            // A dropdown is compared by index because two options may carry the same text. A
            // Selectable offers only its selected text, so equal entries would all be highlighted.
            const bool isSelected =
                dropdown ? static_cast<int>(i) == selectedIndex : entries[i] == selected;
            // The index serves as the ID, so entries with equal texts remain separate items.
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(entries[i].c_str(), isSelected, 0, ImVec2(0, rowHeight))) {
                if (dropdown)
                    actions_.push_back({"dropdown", obj.Path(), {}, static_cast<int>(i)});
                else
                    actions_.push_back({"select", obj.Path(), entries[i], -1});
            }
            // Gives the selected entry the focus when the list appears, which also scrolls a long
            // list to it.
            if (isSelected) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        // Must be read before EndCombo, while the popup is still the current window. Draw resets
        // openList_ each frame, so it is set only in frames where a list is really open.
        const ImVec2 w0 = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
        openList_ = Placed{obj.Path(), w0.x, w0.y, w0.x + ws.x, w0.y + ws.y};
        ImGui::EndCombo();
    }
    if (!usable) ImGui::EndDisabled();
    ImGui::PopID();
}

// Works in three passes: collect the controls in scene order, sort them into columns by parent,
// then draw one window per column. Presses go to actions_ and button rectangles to placed_, where
// TargetAt looks them up.
void GuiRenderer::DrawControls(World& world, int width, int height, bool pointerActive) {
    // The controls of the UI kit (and the engine's own buttons and dropdowns) on active
    // objects. A scene with a player shows them small in a corner; a menu scene shows them in
    // a column under the game's title.
    std::vector<std::pair<GameObject*, ControlKind>> controls;
    // Texts of the buttons kept so far. Labels and lists are not entered, so they may repeat.
    std::vector<std::string> seen;
    world.ForEachObject(
        [&](GameObject& obj) {
            if (!obj.activeInHierarchy()) return;
            // Button wins over list: an object that has both a Clickable and a list component is
            // drawn as a button only.
            const bool button = IsButton(obj), list = !button && IsList(obj);
            bool label = false;
            for (auto& c : obj.components())
                label = label ||
                        (c->isActiveAndEnabled() && std::strcmp(c->TypeName(), "WidgetLabel") == 0);
            // A label on a button's own object (or below it) is the button's text.
            if (!button && label && obj.transform().parent() &&
                IsButton(obj.transform().parent()->gameObject()))
                label = false;
            // Lists are kept without the duplicate test below, and showing one is enough to ask
            // for the pointer, whether or not it is open.
            if (list) {
                controls.emplace_back(&obj, ControlKind::List);
                asksForPointer_ = true;
                return;
            }
            if (!button && !label) return;
            const std::string text = ControlText(obj);
            // Two controls of one meaning (a kit button and an engine button) show once.
            if (button && std::find(seen.begin(), seen.end(), text) != seen.end()) return;
            if (button) seen.push_back(text);
            // Runs after the duplicate test, so a button that was dropped does not ask for the
            // pointer. The scan is skipped once something has already asked.
            if (button && !asksForPointer_)
                for (auto& c : obj.components())
                    if (c->isActiveAndEnabled() &&
                        std::strcmp(c->TypeName(), "ResponseButton") == 0) {
                        asksForPointer_ = true;
                        break;
                    }
            controls.emplace_back(&obj, button ? ControlKind::Button : ControlKind::Label);
        },
        false);
    // A scene without controls gets no menu at all, not even the title.
    if (controls.empty()) return;
    const bool hud = world.FindWithTag("Player") != nullptr;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // Sizes are written for a 720 pixel high frame: 1080 gives 1.5, while 2160 would give 3 and is
    // held at 2, and 360 would give 0.5 and is raised to 0.6.
    const float scale = std::clamp(h / 720.0f, 0.6f, 2.0f);
    // Controls under one parent form one column; a menu's lone root label is its title. A
    // list below a button (a response's dropdown) joins the button's column, under it.
    std::string title = "Gloam";
    // A vector and not a map, so columns keep the order in which their parents first turned up and
    // do not depend on pointer values. Controls without a parent share the group whose key is
    // null.
    std::vector<std::pair<const Transform*, std::vector<std::pair<GameObject*, ControlKind>>>>
        groups;
    for (auto [obj, kind] : controls) {
        const Transform* parent = obj->transform().parent();
        // Such a label is taken out of the columns. If there are several, the last one found
        // supplies the title.
        if (!hud && kind == ControlKind::Label && !parent) {
            title = ControlText(*obj);
            continue;
        }
        // Moves the list to its button's own group key. For a button at the root that is null,
        // which is also the key the button itself has.
        if (kind == ControlKind::List && parent && IsButton(parent->gameObject()))
            parent = parent->parent();
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const auto& g) { return g.first == parent; });
        if (it == groups.end()) it = groups.insert(groups.end(), {parent, {}});
        it->second.emplace_back(obj, kind);
    }
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                             ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    // While the pointer looks around, the windows ignore it, so controls are still shown but can't
    // be hovered or pressed.
    if (!pointerActive) flags |= ImGuiWindowFlags_NoInputs;
    // A height of 0 lets ImGui fit a button to its text and tells DrawList to keep its usual box
    // height.
    const ImVec2 size = hud ? ImVec2(150 * scale, 0) : ImVec2(280 * scale, 40 * scale);
    for (size_t g = 0; g < groups.size(); ++g) {
        if (hud) {
            // Levels keep their controls small, stacked up from the bottom right corner.
            ImGui::SetNextWindowPos(ImVec2(w - 16 * scale - g * 180 * scale, h - 16 * scale),
                                    ImGuiCond_Always, ImVec2(1, 1));
            ImGui::SetNextWindowBgAlpha(0.45f);
        } else {
            // Menu columns side by side under the title.
            const float x = w * static_cast<float>(g + 1) / static_cast<float>(groups.size() + 1);
            // The pivot centres the column on x. With two groups on a 1280 wide frame the centres
            // are near 427 and 853, which leaves equal gaps at the sides and between them.
            ImGui::SetNextWindowPos(ImVec2(x, h * 0.3f), ImGuiCond_Always, ImVec2(0.5f, 0));
            ImGui::SetNextWindowBgAlpha(0.0f);
        }
        ImGui::Begin(("##controls" + std::to_string(g)).c_str(), nullptr, flags);
        ImGui::PushFont(hud ? small_ : text_);
        // A column is as wide as its longest button's text needs, and at least the usual width.
        ImVec2 button = size;
        // Measured with the font just pushed, so this must follow PushFont. Four paddings leave
        // two on each side, of which the styled text below uses one as its inset.
        for (auto [obj, kind] : groups[g].second)
            if (kind == ControlKind::Button)
                button.x = std::max(button.x, ImGui::CalcTextSize(ControlText(*obj).c_str()).x +
                                                  ImGui::GetStyle().FramePadding.x * 4);
        for (auto [obj, kind] : groups[g].second) {
            if (kind == ControlKind::List) {
                DrawList(*obj, button.x, size.y);
                if (!hud) ImGui::Dummy(ImVec2(0, 2 * scale));
                continue;
            }
            std::vector<GuiTextSpan> spans;
            const std::string text = ControlText(*obj, &spans);
            if (kind == ControlKind::Label) {
                ImGui::TextUnformatted(text.c_str());
                continue;
            }
            const bool on = Enabled(*obj);
            // The object's address keeps IDs apart when labels are equal, as with the "##styled"
            // buttons, which all share one label.
            ImGui::PushID(obj);
            // This only fades the button; ImGui still reports its presses, and the test of `on`
            // below is what drops them.
            if (!on) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.35f);
            // Text with styled stretches (a response's emphasis) is drawn over a blank button.
            const bool pressed = ImGui::Button(spans.empty() ? text.c_str() : "##styled", button);
            // Must be read right after the button, before another item becomes the last one.
            const ImVec2 b0 = ImGui::GetItemRectMin(), b1 = ImGui::GetItemRectMax();
            if (!spans.empty()) {
                GuiDrawCommand c;
                c.text = text;
                c.spans = std::move(spans);
                c.align = GuiAlign::MiddleCenter;
                const ImVec4 ink = ImGui::GetStyleColorVec4(ImGuiCol_Text); // alpha applied
                c.color = GuiColor{ink.x, ink.y, ink.z, ink.w};
                for (GuiTextSpan& sp : c.spans)
                    sp.color.a *= ImGui::GetStyle().Alpha;
                const ImVec2 pad = ImGui::GetStyle().FramePadding;
                DrawText(ImGui::GetWindowDrawList(), c, ImVec2(b0.x + pad.x, b0.y),
                         ImVec2(b1.x - pad.x, b1.y), ImGui::GetFontSize());
            }
            if (!on) ImGui::PopStyleVar();
            // Disabled buttons are recorded too, so a press on one counts as landing on the
            // controls and not on the scene behind.
            placed_.push_back({obj->Path(), b0.x, b0.y, b1.x, b1.y});
            if (pressed && on) actions_.push_back({"click", obj->Path(), {}, -1});
            ImGui::PopID();
            if (!hud) ImGui::Dummy(ImVec2(0, 2 * scale));
        }
        ImGui::PopFont();
        ImGui::End();
    }
    if (!hud) {
        // The title over the menu, faintly lit from below.
        ImDrawList* dl = ImGui::GetBackgroundDrawList();
        const float fs = 56 * scale;
        // Measured at the size it is drawn at, so a title of any length is centred.
        const ImVec2 ts = title_->CalcTextSizeA(fs, FLT_MAX, 0, title.c_str());
        const ImVec2 at(w * 0.5f - ts.x * 0.5f, h * 0.1f);
        // The dark copy goes first, offset by (2, 3), so the coloured text covers it and leaves
        // only a shadow.
        dl->AddText(title_, fs, ImVec2(at.x + 2, at.y + 3), IM_COL32(0, 0, 0, 200), title.c_str());
        dl->AddText(title_, fs, at, IM_COL32(214, 186, 140, 255), title.c_str());
    }
}

namespace {

// Pictures larger than this are refused: a small file can claim a huge image.
constexpr int kMaxTextureSide = 4096;
// 16u << 20 is 16777216 bytes, the 16 MB named in ReadPicture's message.
constexpr uintmax_t kMaxTextureFile = 16u << 20;

// Expects w * h pixels of four bytes with no gaps between rows. The caller owns the returned
// texture, and it is left bound to GL_TEXTURE_2D.
unsigned Upload(const unsigned char* rgba, int w, int h, bool smooth) {
    unsigned tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    const GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
    // Has to be set: the default minifying filter uses mipmaps, and with only level 0 uploaded the
    // texture would be incomplete and not sample properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    // Without clamping, linear filtering would blend the opposite edge into the picture's border.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Rows are packed, so any alignment left by other code must be undone. With an alignment of 8,
    // a picture 3 pixels wide would be read in steps of 16 bytes where its rows have 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return tex;
}

// Reads a picture file into RGBA; empty with `why` set when it can't be used.
std::vector<unsigned char> ReadPicture(const std::filesystem::path& file, int& w, int& h,
                                       std::string& why) {
    // The error_code overloads report trouble through `ec` and do not throw, so an unreadable path
    // ends as a reason in `why`.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        why =
            std::filesystem::exists(file, ec) ? "is not a regular file" : "the file does not exist";
        return {};
    }
    // If the size can't be had, file_size returns the largest uintmax_t, so the file is refused
    // here as well.
    if (std::filesystem::file_size(file, ec) > kMaxTextureFile) {
        why = "the file is larger than 16 MB";
        return {};
    }
    int n = 0;
    // Reads only the header, so the dimensions are checked before memory for the pixels is taken.
    // At the limit the decoded picture is 4096 * 4096 * 4 bytes, 64 MiB.
    if (!stbi_info(file.c_str(), &w, &h, &n)) {
        why = std::string("not a picture stb_image reads (") + stbi_failure_reason() + ")";
        return {};
    }
    if (w <= 0 || h <= 0 || w > kMaxTextureSide || h > kMaxTextureSide) {
        why = "the picture is " + std::to_string(w) + " x " + std::to_string(h) +
              " pixels; at most " + std::to_string(kMaxTextureSide) + " a side is drawn";
        return {};
    }
    // The final 4 makes stb_image deliver RGBA whatever the file holds; `n` receives the file's
    // own channel count and is not used.
    unsigned char* pixels = stbi_load(file.c_str(), &w, &h, &n, 4);
    if (!pixels) {
        why = std::string("the picture is damaged (") + stbi_failure_reason() + ")";
        return {};
    }
    // The cast makes the whole product a size_t calculation. The pixels are copied so that
    // stb_image's buffer can go back through its own free function.
    std::vector<unsigned char> out(pixels, pixels + static_cast<size_t>(w) * h * 4);
    stbi_image_free(pixels);
    return out;
}

} // namespace

// Looks in the cache first and stores every outcome, 0 and the checker included. A bad file is
// therefore read and reported once, and a file repaired later is not picked up while this renderer
// lives.
unsigned GuiRenderer::Texture(World& world, const std::string& name) {
    auto it = textures_.find(name);
    if (it != textures_.end()) return it->second;
    unsigned tex = 0;
    const auto* a = static_cast<const PlainAsset*>(world.assets().Find(name, AssetKind::Texture));
    if (a && !a->file.empty()) {
        int w = 0, h = 0;
        std::string why;
        const auto pixels =
            ReadPicture(std::filesystem::path(world.assets().folder()) / a->file, w, h, why);
        if (!pixels.empty()) {
            tex = Upload(pixels.data(), w, h, true);
        } else {
            // A picture that can't be had shows as a magenta checker, so the fault is seen
            // where it is, and is reported once.
            world.log().Warning("Texture '" + name + "' (" + a->file + "): " + why +
                                "; it is drawn as a magenta checker. Fix the file, or its "
                                "entry under assets.textures in game.json.");
            unsigned char checker[8 * 8 * 4];
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    unsigned char* p = checker + (y * 8 + x) * 4;
                    // Halving the coordinates makes squares of 2 x 2 pixels: in row 0, x = 0 and 1
                    // are magenta, 2 and 3 dark. The upload below is unsmoothed, so their edges
                    // stay hard when stretched.
                    const bool on = (x / 2 + y / 2) % 2 == 0;
                    p[0] = on ? 255 : 20;
                    p[1] = on ? 0 : 20;
                    p[2] = on ? 220 : 20;
                    p[3] = 255;
                }
            tex = Upload(checker, 8, 8, false);
        }
    }
    textures_[name] = tex; // a texture named without a picture file draws as a plain shape
    return tex;
}

// Splits the text into lines and runs of one style, measures them, places the block in the box p0
// to p1, then draws run by run. It does not clip; a caller that needs clipping sets it up first,
// as DrawGameGui does.
void GuiRenderer::DrawText(ImDrawList* dl, const GuiDrawCommand& c, ImVec2 p0, ImVec2 p1,
                           float size) {
    auto col = [](const GuiColor& g) {
        return ImGui::ColorConvertFloat4ToU32(ImVec4(g.r, g.g, g.b, g.a));
    };
    // Runs of one style within a line; a later span wins where two overlap.
    const std::string& t = c.text;
    // One entry per byte of the text, pointing into c.spans, with null for plain text. It stays
    // empty when there are no spans, and spanAt allows for that.
    std::vector<const GuiTextSpan*> styleOf(c.spans.empty() ? 0 : t.size(), nullptr);
    // Later spans overwrite earlier ones. Comparing i - s.start with the length avoids the sum
    // start + length, which could overflow for a huge length; a span starting past the end marks
    // nothing.
    for (const GuiTextSpan& s : c.spans)
        for (size_t i = s.start; i < t.size() && i - s.start < s.length; ++i)
            styleOf[i] = &s;
    auto spanAt = [&](size_t i) { return styleOf.empty() ? nullptr : styleOf[i]; };
    struct Run {
        size_t begin, end;
        const GuiTextSpan* span;
        float width;
    };
    std::vector<std::vector<Run>> lines(1);
    // With "ab\ncd" and a span on the d, the first line gets the run 0-2 and the second gets 3-4
    // and 4-5. The newline belongs to no run. A newline at the end still opens an empty line,
    // which counts towards the block's height.
    for (size_t i = 0; i < t.size();) {
        if (t[i] == '\n') {
            lines.emplace_back();
            ++i;
            continue;
        }
        const GuiTextSpan* span = spanAt(i);
        size_t end = i + 1;
        while (end < t.size() && t[end] != '\n' && spanAt(end) == span)
            ++end;
        lines.back().push_back({i, end, span, 0});
        i = end;
    }
    // Used for measuring and for drawing alike, so a run's width matches the face it is drawn in.
    auto fontOf = [&](const Run& r) { return r.span && r.span->bold && bold_ ? bold_ : text_; };
    float blockWidth = 0;
    for (auto& line : lines) {
        float w = 0;
        for (Run& r : line) {
            r.width =
                fontOf(r)->CalcTextSizeA(size, FLT_MAX, 0, t.data() + r.begin, t.data() + r.end).x;
            w += r.width;
        }
        blockWidth = std::max(blockWidth, w);
    }
    // The block of lines placed by the alignment, its lines starting at its left edge.
    const int a = static_cast<int>(c.align);
    // The alignment is read as a 3 x 3 grid counted row by row: the remainder gives the column and
    // the quotient the row. Value 5 gives fx = 1 and fy = 0.5, the right edge at middle height.
    // The order of GuiAlign's values must keep to this.
    const float fx = (a % 3) * 0.5f, fy = (a / 3) * 0.5f;
    const float blockHeight = size * static_cast<float>(lines.size());
    // The free space is shared out by fx and fy. If the block is larger than the box that space is
    // negative, and centred text sticks out equally on both sides.
    ImVec2 at(p0.x + (p1.x - p0.x - blockWidth) * fx, p0.y + (p1.y - p0.y - blockHeight) * fy);
    for (const auto& line : lines) {
        float x = at.x;
        for (const Run& r : line) {
            ImFont* font = fontOf(r);
            const ImU32 colour = col(r.span ? r.span->color : c.color);
            const char* b = t.data() + r.begin;
            const char* e = t.data() + r.end;
            // Marks where this run's vertices begin, so the slant below moves them, a second bold
            // copy included, and nothing drawn earlier.
            const int first = dl->VtxBuffer.Size;
            dl->AddText(font, size, ImVec2(x, at.y), colour, b, e);
            // Bold asked of a missing bold face: the regular one drawn twice, a pixel apart.
            if (r.span && r.span->bold && !bold_)
                dl->AddText(font, size, ImVec2(x + 1, at.y), colour, b, e);
            if (r.span && r.span->italic) {
                // Slanted about the baseline: each vertex moves right by its height above it.
                const float baseline = at.y + size * 0.8f;
                // At size 20 the baseline is 16 below the line's top: a vertex at the top moves
                // 3.2 to the right, one 4 below the baseline 0.8 to the left. The underline is
                // added afterwards and so stays straight.
                for (int v = first; v < dl->VtxBuffer.Size; ++v)
                    dl->VtxBuffer[v].pos.x += (baseline - dl->VtxBuffer[v].pos.y) * 0.2f;
            }
            if (r.span && r.span->underline)
                dl->AddLine(ImVec2(x, at.y + size * 0.95f),
                            ImVec2(x + r.width, at.y + size * 0.95f), colour,
                            std::max(1.0f, size / 14));
            x += r.width;
        }
        at.y += size;
    }
}

// Draws into the background list, so the game's GUI lies beneath the control windows. DrawControls
// adds the menu title to the same list later, which puts the title on top.
void GuiRenderer::DrawGameGui(World& world, int width, int height) {
    const GuiDrawList& list = world.gui().drawList();
    if (list.commands.empty()) return;
    // Laid out for the screen of its pass; drawn on this frame, scaled if the two differ.
    const float sx = list.screenWidth > 0 ? static_cast<float>(width) / list.screenWidth : 1;
    // A pass laid out 360 high and drawn on a 720 high frame gives 2. A pass with no size yet
    // gives 1, which avoids a division by zero. TargetAt undoes the same scaling.
    const float sy = list.screenHeight > 0 ? static_cast<float>(height) / list.screenHeight : 1;
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    auto col = [](const GuiColor& c) {
        return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a));
    };
    for (const GuiDrawCommand& c : list.commands) {
        const ImVec2 p0(c.rect.x * sx, c.rect.y * sy);
        const ImVec2 p1(c.rect.xMax() * sx, c.rect.yMax() * sy);
        switch (c.kind) {
        case GuiDrawCommand::Kind::Fill:
            dl->AddRectFilled(p0, p1, col(c.color));
            break;
        case GuiDrawCommand::Kind::Frame:
            dl->AddRect(p0, p1, col(c.color));
            break;
        case GuiDrawCommand::Kind::Text: {
            // A size of 0 or less stands for unset and becomes 15; a font size of 20 becomes 22.
            // Both then follow the vertical scale only.
            const float size = (c.fontSize > 0 ? c.fontSize + 2 : 15) * sy;
            // Text is cut to its rectangle with one pixel to spare on each side, and to any clip
            // already in force.
            dl->PushClipRect(ImVec2(p0.x - 1, p0.y - 1), ImVec2(p1.x + 1, p1.y + 1), true);
            DrawText(dl, c, p0, p1, size);
            dl->PopClipRect();
            break;
        }
        case GuiDrawCommand::Kind::Texture: {
            // Zero means the name has no picture file, and drawing goes on to the shapes below. A
            // file that failed to load gives the checker's texture and is drawn here.
            if (unsigned t = Texture(world, c.texture)) {
                dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t)), p0, p1,
                             ImVec2(0, 0), ImVec2(1, 1), col(c.color));
                break;
            }
            // No picture: arrows for names that say which way, else a plain tile.
            std::string n = c.texture;
            std::transform(n.begin(), n.end(), n.begin(),
                           [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
            const float cx = (p0.x + p1.x) / 2, cy = (p0.y + p1.y) / 2;
            // 0.35 of the shorter side keeps the shape inside the rectangle, with a margin.
            const float r = std::min(p1.x - p0.x, p1.y - p0.y) * 0.35f;
            // A plain substring test in which left is tried first: a name with both "left" and
            // "next" points left, and "bright" counts as right because it contains that word.
            if (n.find("left") != std::string::npos || n.find("prev") != std::string::npos)
                dl->AddTriangleFilled(ImVec2(cx - r, cy), ImVec2(cx + r * 0.7f, cy - r),
                                      ImVec2(cx + r * 0.7f, cy + r), col(c.color));
            else if (n.find("right") != std::string::npos || n.find("next") != std::string::npos)
                dl->AddTriangleFilled(ImVec2(cx + r, cy), ImVec2(cx - r * 0.7f, cy + r),
                                      ImVec2(cx - r * 0.7f, cy - r), col(c.color));
            else
                dl->AddRectFilled(ImVec2(cx - r, cy - r), ImVec2(cx + r, cy + r), col(c.color), 4);
            break;
        }
        }
    }
}

// Uses the foreground list, so the names show above every window. Each label's position is
// projected by hand, since ImGui knows only frame pixels.
void GuiRenderer::DrawDebug(const SceneView& view, int width, int height) {
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    const Mat4 vp = view.camera.projection * view.camera.view;
    for (const DebugLabel& l : view.labels) {
        const Vec4 clip = vp * Vec4(l.position, 1);
        // Points behind the camera or almost at it are dropped before the division by w, which
        // would mirror them or throw them far off.
        if (clip.w <= 0.05f) continue;
        const Vec3 ndc = Vec3(clip) / clip.w;
        // The limit is a little beyond the frame's edge at 1, so a label whose centre has just
        // left the frame does not vanish at once.
        if (std::fabs(ndc.x) > 1.1f || std::fabs(ndc.y) > 1.1f) continue;
        // Maps -1..1 to pixels with y turned over, as up is positive in clip space. On 1280 x 720
        // the point (0.5, 0.5) lands at (960, 180).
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

// Answers from what the last Draw recorded: openList_, placed_ and the frame size. The order of
// the tests is the order of precedence, so a kit control wins over a game button beneath it.
GuiRenderer::PointerTarget GuiRenderer::TargetAt(World& world, Vec2 p) const {
    if (openList_) return PointerTarget::Controls;
    for (const Placed& c : placed_)
        if (p.x >= c.x0 && p.x < c.x1 && p.y >= c.y0 && p.y < c.y1) return PointerTarget::Controls;
    // The game's GUI is laid out for its pass's screen and drawn scaled to the frame.
    const GuiDrawList& list = world.gui().drawList();
    // The width is 0 until the first Draw, and the scale is then 1, so the division below is
    // always by a positive number.
    const float sx =
        list.screenWidth > 0 && width_ > 0 ? static_cast<float>(width_) / list.screenWidth : 1;
    const float sy =
        list.screenHeight > 0 && height_ > 0 ? static_cast<float>(height_) / list.screenHeight : 1;
    // The point is taken back to the pass's own pixels: x = 900 on a 1280 wide frame becomes 450
    // for a pass laid out 640 wide.
    for (const GuiRect& r : list.controls)
        if (r.Contains(p.x / sx, p.y / sy)) return PointerTarget::GameGui;
    return PointerTarget::Scene;
}

// Starts the ImGui frame, rebuilds the layout records while drawing, then renders into whatever
// framebuffer is bound. What the player did in this frame is waiting in actions_ afterwards.
void GuiRenderer::Draw(World& world, const SceneView& view, int width, int height, double dt,
                       const Pointer& pointer, bool debug) {
    width_ = width;
    height_ = height;
    ImGuiIO& io = ImGui::GetIO();
    ImGui_ImplOpenGL3_NewFrame();
    if (window_) ImGui_ImplSDL2_NewFrame();
    // The GUI is laid out on the frame, whatever size the window shows it at.
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    // This and the values around it are set after the SDL backend's NewFrame, which fills in the
    // window's own, and before ImGui::NewFrame, which reads them. Moved earlier, they would be
    // overwritten.
    io.DisplayFramebufferScale = ImVec2(1, 1);
    // ImGui requires a time step above zero, so a paused or repeated frame still gets a tiny one.
    io.DeltaTime = static_cast<float>(std::max(dt, 1e-4));
    // -FLT_MAX is ImGui's way of saying there is no mouse, so nothing is hovered while the pointer
    // looks around or has no position.
    io.MousePos = pointer.active && pointer.position.x >= 0
                      ? ImVec2(pointer.position.x, pointer.position.y)
                      : ImVec2(-FLT_MAX, -FLT_MAX);
    io.MouseDown[0] = pointer.active && pointer.down;
    ImGui::NewFrame();
    // The records describe one frame only and must be emptied before the drawing calls below fill
    // them again. Left in place, controls that are gone would still catch presses in TargetAt.
    placed_.clear();
    openList_.reset();
    asksForPointer_ = false;
    ImGui::PushFont(text_);
    DrawGameGui(world, width, height);
    DrawControls(world, width, height, pointer.active);
    if (debug) DrawDebug(view, width, height);
    ImGui::PopFont();
    ImGui::Render();
    wantsPointer_ = io.WantCaptureMouse;
    // An open list asked for the pointer when it was queued.
    asksForPointer_ = asksForPointer_ || !world.gui().drawList().controls.empty();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

} // namespace gloam::render
