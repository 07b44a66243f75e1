// The UI kit's controls (and the engine's own buttons and dropdowns) drawn as ImGui windows:
// found through the host's control interfaces, arranged in columns, drawn and clicked.
#include "render/GuiRenderer.h"

#include "host/Button.h"
#include "host/Dropdown.h"
#include "host/World.h"

#include <algorithm>
#include <cctype>
#include <imgui.h>

namespace gloam::render {

namespace {

// Whether the object's buttons take clicks now: every clickable component on it active and
// interactable by its own setting.
bool Enabled(GameObject& obj) {
    for (auto& c : obj.components())
        if (auto* clickable = dynamic_cast<Clickable*>(c.get()))
            if (!c->isActiveAndEnabled() || !clickable->Interactable()) return false;
    return true;
}

// The first active text control on the object with a text to show.
const TextControl* ShownTextOf(GameObject& obj) {
    for (auto& c : obj.components())
        if (auto* t = dynamic_cast<const TextControl*>(c.get());
            t && c->isActiveAndEnabled() && !t->ShownText().empty())
            return t;
    return nullptr;
}

bool HasTextRole(GameObject& obj, TextControl::Role role) {
    for (auto& c : obj.components())
        if (auto* t = dynamic_cast<const TextControl*>(c.get());
            t && c->isActiveAndEnabled() && t->TextRole() == role)
            return true;
    return false;
}

bool IsButton(const GameObject& obj) {
    for (auto& c : obj.components())
        if (dynamic_cast<Clickable*>(c.get())) return true;
    return false;
}

// A popup list of the UI kit or the engine's dropdown, shown and usable now.
bool IsList(const GameObject& obj) {
    for (auto& c : obj.components()) {
        if (!c->isActiveAndEnabled()) continue;
        if (auto* s = dynamic_cast<Selectable*>(c.get())) return !s->Entries().empty();
        if (auto* d = dynamic_cast<Dropdown*>(c.get())) return !d->options.empty();
    }
    return false;
}

} // namespace

std::string ControlText(GameObject& obj, std::vector<GuiTextSpan>* spans) {
    const TextControl* shown = ShownTextOf(obj);
    for (Transform* child : obj.transform().children()) {
        if (shown) break;
        shown = ShownTextOf(child->gameObject());
    }
    if (shown) {
        if (spans) spans->assign(shown->TextSpans().begin(), shown->TextSpans().end());
        return shown->ShownText();
    }
    std::string text;
    const std::string& n = obj.name();
    for (size_t i = 0; i < n.size(); ++i) {
        if (i > 0 && std::isupper(static_cast<unsigned char>(n[i])) &&
            std::islower(static_cast<unsigned char>(n[i - 1])))
            text += ' ';
        text += n[i];
    }
    // "ContinueWidget": the UI kit's twin of "Continue" says the same.
    const std::string twin = " Widget";
    if (text.size() > twin.size() && text.ends_with(twin)) text.resize(text.size() - twin.size());
    return text;
}

void GuiRenderer::DrawList(GameObject& obj, float width, float height) {
    std::vector<std::string> entries;
    std::string selected;
    int selectedIndex = -1;
    bool usable = false, dropdown = false;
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
    if (entries.empty()) return;
    ImGui::PushID(&obj);
    if (!usable) ImGui::BeginDisabled();
    ImGui::SetNextItemWidth(width);
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    if (height > 0)
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                            ImVec2(pad.x, std::max(pad.y, (height - ImGui::GetFontSize()) / 2)));
    const bool open = ImGui::BeginCombo("##list", selected.c_str(), ImGuiComboFlags_HeightLarge);
    if (height > 0) ImGui::PopStyleVar();
    const ImVec2 b0 = ImGui::GetItemRectMin(), b1 = ImGui::GetItemRectMax();
    placed_.push_back({obj.Path(), b0.x, b0.y, b1.x, b1.y});
    if (open) {
        const float rowHeight = std::max(ImGui::GetFontSize() * 1.5f, height * 0.8f);
        for (size_t i = 0; i < entries.size(); ++i) {
            const bool isSelected =
                dropdown ? static_cast<int>(i) == selectedIndex : entries[i] == selected;
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(entries[i].c_str(), isSelected, 0, ImVec2(0, rowHeight))) {
                if (dropdown)
                    actions_.push_back({"dropdown", obj.Path(), {}, static_cast<int>(i)});
                else
                    actions_.push_back({"select", obj.Path(), entries[i], -1});
            }
            if (isSelected) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        const ImVec2 w0 = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
        openList_ = Placed{obj.Path(), w0.x, w0.y, w0.x + ws.x, w0.y + ws.y};
        ImGui::EndCombo();
    }
    if (!usable) ImGui::EndDisabled();
    ImGui::PopID();
}

std::vector<GuiRenderer::Control> GuiRenderer::FindControls(World& world) {
    // The controls on active objects, in the scene's order.
    std::vector<Control> controls;
    std::vector<std::string> seen;
    world.ForEachObject(
        [&](GameObject& obj) {
            if (!obj.activeInHierarchy()) return;
            const bool button = IsButton(obj), list = !button && IsList(obj);
            bool label = !button && HasTextRole(obj, TextControl::Role::Label);
            // A label on a button's own object (or below it) is the button's text.
            if (label && obj.transform().parent() &&
                IsButton(obj.transform().parent()->gameObject()))
                label = false;
            if (list) {
                controls.push_back({&obj, ControlKind::List});
                asksForPointer_ = true;
                return;
            }
            if (!button && !label) return;
            const std::string text = ControlText(obj);
            // Two controls of one meaning (a kit button and an engine button) show once.
            if (button && std::find(seen.begin(), seen.end(), text) != seen.end()) return;
            if (button) seen.push_back(text);
            if (button && HasTextRole(obj, TextControl::Role::Response)) asksForPointer_ = true;
            controls.push_back({&obj, button ? ControlKind::Button : ControlKind::Label});
        },
        false);
    return controls;
}

GuiRenderer::ControlLayout GuiRenderer::Arrange(const std::vector<Control>& controls, bool hud) {
    // Controls under one parent form one column; a menu's lone root label is its title. A
    // list below a button (a response's dropdown) joins the button's column, under it.
    ControlLayout layout;
    for (const Control& c : controls) {
        const Transform* parent = c.object->transform().parent();
        if (!hud && c.kind == ControlKind::Label && !parent) {
            layout.title = ControlText(*c.object);
            continue;
        }
        if (c.kind == ControlKind::List && parent && IsButton(parent->gameObject()))
            parent = parent->parent();
        auto it = std::find_if(layout.columns.begin(), layout.columns.end(),
                               [&](const Column& g) { return g.parent == parent; });
        if (it == layout.columns.end())
            it = layout.columns.insert(layout.columns.end(), Column{parent, {}});
        it->controls.push_back(c);
    }
    return layout;
}

void GuiRenderer::DrawButton(GameObject& obj, float width, float height) {
    std::vector<GuiTextSpan> spans;
    const std::string text = ControlText(obj, &spans);
    const bool on = Enabled(obj);
    ImGui::PushID(&obj);
    if (!on) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.35f);
    // Text with styled stretches (a response's emphasis) is drawn over a blank button.
    const bool pressed =
        ImGui::Button(spans.empty() ? text.c_str() : "##styled", ImVec2(width, height));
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
    placed_.push_back({obj.Path(), b0.x, b0.y, b1.x, b1.y});
    if (pressed && on) actions_.push_back({"click", obj.Path(), {}, -1});
    ImGui::PopID();
}

float GuiRenderer::DrawColumn(const Column& column, size_t index, size_t count, bool hud,
                              bool pointerActive, float scale, float top) {
    const ImGuiIO& io = ImGui::GetIO();
    const float w = io.DisplaySize.x, h = io.DisplaySize.y;
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                             ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    if (!pointerActive) flags |= ImGuiWindowFlags_NoInputs;
    if (hud) {
        // Levels keep their controls small, stacked up from the bottom right corner.
        ImGui::SetNextWindowPos(ImVec2(w - 16 * scale - index * 180 * scale, h - 16 * scale),
                                ImGuiCond_Always, ImVec2(1, 1));
        ImGui::SetNextWindowBgAlpha(0.45f);
    } else if (w < h) {
        // A portrait screen stacks the menu's columns under the title, one below the other.
        ImGui::SetNextWindowPos(ImVec2(w * 0.5f, top), ImGuiCond_Always, ImVec2(0.5f, 0));
        ImGui::SetNextWindowBgAlpha(0.0f);
    } else {
        // Menu columns side by side under the title.
        // A column taller than the space under the title is raised, never above the title,
        // so its last control stays on a short landscape screen.
        const float x = w * static_cast<float>(index + 1) / static_cast<float>(count + 1);
        const float height = index < columnHeights_.size() ? columnHeights_[index] : 0.0f;
        const float underTitle = h * 0.1f + 64 * scale;
        const float y = std::max(underTitle, std::min(h * 0.3f, h - 16 * scale - height));
        ImGui::SetNextWindowPos(ImVec2(x, y), ImGuiCond_Always, ImVec2(0.5f, 0));
        ImGui::SetNextWindowBgAlpha(0.0f);
    }
    ImGui::Begin(("##controls" + std::to_string(index)).c_str(), nullptr, flags);
    ImGui::PushFont(hud ? small_ : text_);
    // A column is as wide as its longest button's text needs, and at least the usual width.
    ImVec2 button = hud ? ImVec2(150 * scale, 0) : ImVec2(280 * scale, 40 * scale);
    for (const Control& c : column.controls)
        if (c.kind == ControlKind::Button)
            button.x = std::max(button.x, ImGui::CalcTextSize(ControlText(*c.object).c_str()).x +
                                              ImGui::GetStyle().FramePadding.x * 4);
    for (const Control& c : column.controls) {
        if (c.kind == ControlKind::Label) {
            ImGui::TextUnformatted(ControlText(*c.object).c_str());
            continue;
        }
        if (c.kind == ControlKind::List)
            DrawList(*c.object, button.x, button.y);
        else
            DrawButton(*c.object, button.x, button.y);
        if (!hud) ImGui::Dummy(ImVec2(0, 2 * scale));
    }
    ImGui::PopFont();
    const float bottom = ImGui::GetWindowPos().y + ImGui::GetWindowSize().y;
    if (columnHeights_.size() <= index) columnHeights_.resize(index + 1, 0.0f);
    columnHeights_[index] = ImGui::GetWindowSize().y;
    ImGui::End();
    return bottom;
}

void GuiRenderer::DrawTitle(const std::string& title, float scale) {
    // The title over the menu, faintly lit from below.
    const ImGuiIO& io = ImGui::GetIO();
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    const float fs = 56 * scale;
    const ImVec2 ts = title_->CalcTextSizeA(fs, FLT_MAX, 0, title.c_str());
    const ImVec2 at(io.DisplaySize.x * 0.5f - ts.x * 0.5f, io.DisplaySize.y * 0.1f);
    dl->AddText(title_, fs, ImVec2(at.x + 2, at.y + 3), IM_COL32(0, 0, 0, 200), title.c_str());
    dl->AddText(title_, fs, at, IM_COL32(214, 186, 140, 255), title.c_str());
}

void GuiRenderer::DrawControls(World& world, bool pointerActive) {
    // A scene with a player shows the controls small in a corner; a menu scene shows them in
    // a column under the game's title.
    const std::vector<Control> controls = FindControls(world);
    if (controls.empty()) return;
    const bool hud = world.FindWithTag("Player") != nullptr;
    // Sizes follow the screen's short side, so a phone held upright keeps readable controls
    // that still fit across it.
    const ImVec2 screen = ImGui::GetIO().DisplaySize;
    const float shortSide = std::min(screen.x, screen.y);
    const float scale = std::clamp(shortSide / 720.0f, 0.6f, 2.0f);
    const ControlLayout layout = Arrange(controls, hud);
    float top = screen.y * 0.3f;
    for (size_t g = 0; g < layout.columns.size(); ++g)
        top = DrawColumn(layout.columns[g], g, layout.columns.size(), hud, pointerActive, scale,
                         top) +
              24 * scale;
    if (!hud) DrawTitle(layout.title, scale);
}

} // namespace gloam::render
