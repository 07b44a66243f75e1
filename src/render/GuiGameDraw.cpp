// The game's immediate-mode GUI drawn from its pass's draw list: fills, frames, pictures and
// texts with their styled spans.
#include "render/GuiRenderer.h"

#include "host/Gui.h"
#include "host/World.h"

#include <algorithm>
#include <cctype>
#include <imgui.h>

namespace gloam::render {

// Works in three passes: a style for each byte, runs of one style split into lines and measured,
// then drawing. Measuring comes first because the alignment needs the whole block's width. `p0`
// and `p1` only place the text; a caller that wants it cut off sets a clip rectangle, as
// DrawGameGui does.
void GuiRenderer::DrawText(ImDrawList* dl, const GuiDrawCommand& c, ImVec2 p0, ImVec2 p1,
                           float size) {
    auto col = [](const GuiColor& g) {
        return ImGui::ColorConvertFloat4ToU32(ImVec4(g.r, g.g, g.b, g.a));
    };
    // Runs of one style within a line; a later span wins where two overlap.
    const std::string& t = c.text;
    // Stays empty for text without spans, and spanAt then answers nullptr for each index. The
    // pointers lead into c.spans, so the command must outlive this call.
    std::vector<const GuiTextSpan*> styleOf(c.spans.empty() ? 0 : t.size(), nullptr);
    for (const GuiTextSpan& s : c.spans)
        for (size_t i = s.start; i < t.size() && i - s.start < s.length; ++i)
            styleOf[i] = &s;
    auto spanAt = [&](size_t i) { return styleOf.empty() ? nullptr : styleOf[i]; };
    struct Run {
        size_t begin, end;
        const GuiTextSpan* span;
        float width;
    };
    // Starts with one line so that lines.back() is valid from the first run. A newline at the end
    // of the text adds an empty line, which still counts towards the block's height.
    std::vector<std::vector<Run>> lines(1);
    for (size_t i = 0; i < t.size();) {
        if (t[i] == '\n') {
            lines.emplace_back();
            ++i;
            continue;
        }
        // A span may cross a newline: for "ab\ncd" with a span at start 1, length 3, the runs are
        // "a", "b" on the first line and "c", "d" on the second.
        const GuiTextSpan* span = spanAt(i);
        size_t end = i + 1;
        while (end < t.size() && t[end] != '\n' && spanAt(end) == span)
            ++end;
        lines.back().push_back({i, end, span, 0});
        i = end;
    }
    // Measuring and drawing both pick the font here, so the widths match what is drawn.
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
    // Relies on GuiAlign counting row by row, three to a row: value 4 gives fx 0.5 and fy 0.5,
    // value 8 gives 1 and 1. The integer division a / 3 picks the row.
    const float fx = (a % 3) * 0.5f, fy = (a / 3) * 0.5f;
    const float blockHeight = size * static_cast<float>(lines.size());
    ImVec2 at(p0.x + (p1.x - p0.x - blockWidth) * fx, p0.y + (p1.y - p0.y - blockHeight) * fy);
    for (const auto& line : lines) {
        float x = at.x;
        for (const Run& r : line) {
            ImFont* font = fontOf(r);
            const ImU32 colour = col(r.span ? r.span->color : c.color);
            const char* b = t.data() + r.begin;
            const char* e = t.data() + r.end;
            // Kept as an index, since AddText may move the buffer as it grows. The slant below
            // then touches this run's vertices alone, both copies of a doubled bold included.
            const int first = dl->VtxBuffer.Size;
            dl->AddText(font, size, ImVec2(x, at.y), colour, b, e);
            // Bold asked of a missing bold face: the regular one drawn twice, a pixel apart.
            if (r.span && r.span->bold && !bold_)
                dl->AddText(font, size, ImVec2(x + 1, at.y), colour, b, e);
            if (r.span && r.span->italic) {
                // Slanted about the baseline: each vertex moves right by its height above it.
                const float baseline = at.y + size * 0.8f;
                // With size 20 and at.y 100 the baseline is 116: a vertex at y 101 moves 3 pixels
                // right, one at 121 moves 1 pixel left.
                for (int v = first; v < dl->VtxBuffer.Size; ++v)
                    dl->VtxBuffer[v].pos.x += (baseline - dl->VtxBuffer[v].pos.y) * 0.2f;
            }
            // Added after the slant loop, so the line itself stays straight.
            if (r.span && r.span->underline)
                dl->AddLine(ImVec2(x, at.y + size * 0.95f),
                            ImVec2(x + r.width, at.y + size * 0.95f), colour,
                            std::max(1.0f, size / 14));
            x += r.width;
        }
        at.y += size;
    }
}

void GuiRenderer::DrawGameGui(World& world, int width, int height) {
    const GuiDrawList& list = world.gui().drawList();
    if (list.commands.empty()) return;
    // Laid out for the screen of its pass; drawn on this frame, scaled if the two differ.
    const float sx = list.screenWidth > 0 ? static_cast<float>(width) / list.screenWidth : 1;
    // A pass laid out for 1280x720 and drawn at 1920x1080 scales by 1.5 both ways; an unset screen
    // size leaves the scale at 1.
    const float sy = list.screenHeight > 0 ? static_cast<float>(height) / list.screenHeight : 1;
    // The background list lies behind all ImGui windows, so the controls' windows cover what is
    // drawn here.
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
            // A font size of 12 becomes 14 and an unset one 15, before scaling. Only the vertical
            // scale counts, so glyphs keep their proportions when sx and sy differ.
            const float size = (c.fontSize > 0 ? c.fontSize + 2 : 15) * sy;
            dl->PushClipRect(ImVec2(p0.x - 1, p0.y - 1), ImVec2(p1.x + 1, p1.y + 1), true);
            DrawText(dl, c, p0, p1, size);
            dl->PopClipRect();
            break;
        }
        case GuiDrawCommand::Kind::Texture: {
            // Texture gives 0 for a name without a picture file, which leads on to the shapes
            // below; a file that can't be read still yields a texture, the checker. Results are
            // cached, so asking each frame costs one lookup.
            if (unsigned t = Texture(world, c.texture)) {
                dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(t)), p0, p1,
                             ImVec2(0, 0), ImVec2(1, 1), col(c.color));
                break;
            }
            // No picture: arrows for names that say which way, else a plain tile.
            std::string n = c.texture;
            // Lower case lets "ArrowLeft" match "left". The unsigned char parameter matters, as
            // std::tolower is undefined for negative values.
            std::transform(n.begin(), n.end(), n.begin(),
                           [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
            const float cx = (p0.x + p1.x) / 2, cy = (p0.y + p1.y) / 2;
            // Taken from the shorter side so the shape fits a long, thin rectangle: 100 by 40
            // gives a radius of 14.
            const float r = std::min(p1.x - p0.x, p1.y - p0.y) * 0.35f;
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

} // namespace gloam::render
