// The immediate-mode GUI: the default skin, the layout record of each OnGUI component, the
// controls and the repaint draw list.
#include "host/Gui.h"

#include "host/Assets.h"
#include "host/GUITexture.h"
#include "host/World.h"

#include <algorithm>

namespace gloam {

// The value indexes the table directly, so the names must stand in the order of the enum's own
// values, and the argument must be one of the nine.
const char* GuiAlignName(GuiAlign a) {
    static const char* const names[] = {"UpperLeft",  "UpperCenter",  "UpperRight",
                                        "MiddleLeft", "MiddleCenter", "MiddleRight",
                                        "LowerLeft",  "LowerCenter",  "LowerRight"};
    return names[static_cast<int>(a)];
}

// As with the alignment names, the table follows the enum's numbering. EndPass does not use these;
// they name the pass in the layout warning of LayoutEntry.
const char* GuiEventTypeName(GuiEventType t) {
    static const char* const names[] = {"Layout",  "Repaint",   "MouseDown",
                                        "MouseUp", "MouseDrag", "Used"};
    return names[static_cast<int>(t)];
}

// ---------------------------------------------------------------- skin

GuiSkin::GuiSkin() {
    // A field that is not set here keeps what GuiStyle gives it. The name is the key that Find
    // answers to, so the two must agree.
    label.name = "label";
    label.padding = GuiOffset::All(2);
    label.margin = GuiOffset::All(4);
    label.alignment = GuiAlign::UpperLeft;
    label.textColor = {0.9f, 0.9f, 0.9f, 1};

    box.name = "box";
    box.padding = GuiOffset::All(4);
    box.margin = GuiOffset::All(4);
    box.alignment = GuiAlign::UpperCenter;
    box.textColor = {1, 1, 1, 1};
    // DrawStyle records a fill or a frame when the alpha is above 0, so these half-clear colours
    // are what makes a box show at all.
    box.background = {0, 0, 0, 0.5f};
    box.border = {1, 1, 1, 0.25f};

    button.name = "button";
    button.padding = {6, 6, 3, 3};
    button.margin = GuiOffset::All(4);
    button.alignment = GuiAlign::MiddleCenter;
    button.textColor = {1, 1, 1, 1};
    button.background = {0.25f, 0.25f, 0.25f, 0.8f};
    button.border = {1, 1, 1, 0.4f};

    none.name = "none";
}

// The match is exact, case included. The pointer leads into this skin, so it lives as long as the
// skin does; an unknown name answers null and the caller must check.
const GuiStyle* GuiSkin::Find(std::string_view name) const {
    if (name == "box") return &box;
    if (name == "label") return &label;
    if (name == "button") return &button;
    if (name == "none") return &none;
    return nullptr;
}

// ---------------------------------------------------------------- layout record

namespace {

// The flow code asks only whether a group is kHorizontal; kVertical and kArea both run downwards.
// kEnd marks where a group was closed and is neither a child nor a root, so it takes no room.
enum EntryKind { kLeaf, kVertical, kHorizontal, kArea, kEnd };

// Code points of UTF-8 text: continuation bytes do not advance.
size_t CodePoints(std::string_view s) {
    // The two top bits of a continuation byte are 10. For the bytes C3 A9, the first counts and
    // the second does not, giving one code point.
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Each channel is multiplied, alpha included, so a tint of white with alpha 1 leaves the colour as
// it is.
GuiColor Tinted(GuiColor c, const Color& tint) {
    return {c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a};
}

// The size stops at zero when the padding is larger than the rectangle: a width of 10 with 6 on
// both sides gives 0, not -2.
GuiRect Inset(const GuiRect& r, const GuiOffset& o) {
    return {r.x + o.left, r.y + o.top, std::max(0.f, r.width - o.left - o.right),
            std::max(0.f, r.height - o.top - o.bottom)};
}

} // namespace

// One component's record of its layout calls. The Layout pass appends entries, EndOwner computes
// their rectangles, and each later pass reads them back in the same order. Entries refer to each
// other by index because the vector may move its contents as it grows.
struct Gui::Layout {
    struct Entry {
        int kind = kLeaf;
        GuiOffset margin, padding;
        // Along the direction of its group, a stretching entry gets an equal share of the space
        // left over; across it, the entry fills the group.
        bool stretchW = false, stretchH = false;
        Vec2 size{0};      // leaves: their size with padding
        bool wrap = false; // leaves: height follows the width given
        std::string text;  // wrapped leaves: the text to measure
        GuiStyle style;    // wrapped leaves: the style to measure with
        GuiRect rect;      // the answer
        std::vector<int> children;
        // The smallest size, padding included and the entry's own margin left out; the group adds
        // the margins.
        float minW = 0, minH = 0;
    };
    std::vector<Entry> entries;
    // Used as a stack: the last index is the group that the next entry joins. Entry 0 stays at the
    // bottom, so there is a group to join even outside every area.
    std::vector<int> open; // groups being filled during the Layout pass
    // Entry 0 and the areas. Their rectangles are given beforehand, and each is laid out by
    // itself.
    std::vector<int> roots;
    int64_t frame = 0;   // the last frame the owner drew in
    size_t cursor = 0;   // the next entry in the passes after Layout
    bool broken = false; // calls differ from the Layout pass: answer empty rectangles
    // Carried over when the record is reset for a new Layout pass, so a mismatch is not logged
    // again each frame.
    bool warned = false;
};

namespace {

using Layout = Gui::Layout;
using Entry = Layout::Entry;

// Neighbouring margins overlap and the larger one wins: 4 beside 4 leaves a gap of 4, not 8.
float Gap(const Entry& a, const Entry& b, bool horizontal) {
    return horizontal ? std::max(a.margin.right, b.margin.left)
                      : std::max(a.margin.bottom, b.margin.top);
}

// Minimum widths, bottom up.
void MeasureWidth(Layout& l, int i) {
    Entry& e = l.entries[i];
    if (e.kind == kLeaf) {
        // Wrapped text can fold to whatever width it is given, so it asks for its padding alone;
        // LayoutEntry makes such a leaf stretch so that it still gets a usable width.
        e.minW = e.wrap ? e.padding.left + e.padding.right : e.size.x;
        return;
    }
    float w = 0;
    const bool h = e.kind == kHorizontal;
    for (size_t k = 0; k < e.children.size(); ++k) {
        const int c = e.children[k];
        // The child comes first, since its minimum goes into this group's sum. The reference to
        // the group stays valid because measuring adds no entries.
        MeasureWidth(l, c);
        const Entry& ch = l.entries[c];
        // A row adds up widths, gaps and outer margins: children of 50 and 30 with margins of 4
        // need 4 + 50 + 4 + 30 + 4 = 92. A column needs just its widest child with that child's
        // margins.
        if (h) {
            w += ch.minW;
            w += k == 0 ? ch.margin.left : Gap(l.entries[e.children[k - 1]], ch, true);
            if (k + 1 == e.children.size()) w += ch.margin.right;
        } else {
            w = std::max(w, ch.minW + ch.margin.left + ch.margin.right);
        }
    }
    e.minW = w + e.padding.left + e.padding.right;
}

// Positions and widths, top down, once a group's own x and width are known.
void PlaceWidth(Layout& l, int i) {
    Entry& e = l.entries[i];
    if (e.kind == kLeaf) return;
    const float x0 = e.rect.x + e.padding.left;
    // The inner width may be smaller than the minimum, for instance in a narrow area. Children are
    // not shrunk below their minimum then; they run past the edge.
    const float cw = std::max(0.f, e.rect.width - e.padding.left - e.padding.right);
    if (e.kind == kHorizontal) {
        int stretchers = 0;
        float used = e.padding.left + e.padding.right;
        for (int c : e.children)
            stretchers += l.entries[c].stretchW ? 1 : 0;
        // Until here the variable held the padding; now it becomes the minimum width of the
        // content, with gaps and margins.
        used = e.minW - used;
        // The surplus is divided evenly: with 192 available, 92 used and two stretchers, each
        // grows by 50. With no surplus the share is 0.
        const float share = stretchers ? std::max(0.f, cw - used) / stretchers : 0;
        float x = x0;
        for (size_t k = 0; k < e.children.size(); ++k) {
            Entry& ch = l.entries[e.children[k]];
            // The gaps must follow the same rule as in MeasureWidth, or the children would not
            // fill the width that was reserved for them.
            x += k == 0 ? ch.margin.left : Gap(l.entries[e.children[k - 1]], ch, true);
            ch.rect.x = x;
            ch.rect.width = ch.minW + (ch.stretchW ? share : 0);
            x += ch.rect.width;
        }
    } else {
        for (int c : e.children) {
            Entry& ch = l.entries[c];
            ch.rect.x = x0 + ch.margin.left;
            ch.rect.width =
                ch.stretchW ? std::max(ch.minW, cw - ch.margin.left - ch.margin.right) : ch.minW;
        }
    }
    // The children's own rectangles have to be set before their contents can be placed inside
    // them.
    for (int c : e.children)
        PlaceWidth(l, c);
}

// Declared ahead because the height of a wrapped leaf depends on how its text folds.
std::string WrapText(std::string_view text, const GuiStyle& style, float width);

// Minimum heights, bottom up, with the widths settled.
void MeasureHeight(Layout& l, int i) {
    Entry& e = l.entries[i];
    if (e.kind == kLeaf) {
        if (e.wrap) {
            // This reads the width that PlaceWidth settled, so heights can't be measured before
            // that has run for the whole root.
            const float inner = e.rect.width - e.padding.left - e.padding.right;
            const std::string lines = WrapText(e.text, e.style, inner);
            // Lines are the breaks plus one, so an empty wrapped text still takes one line's
            // height.
            const size_t n = 1 + std::count(lines.begin(), lines.end(), '\n');
            e.minH = n * e.style.lineHeight + e.padding.top + e.padding.bottom;
        } else {
            e.minH = e.size.y;
        }
        return;
    }
    float hsum = 0;
    // A column or an area adds up its children's heights; a row takes the tallest child with its
    // margins.
    const bool v = e.kind != kHorizontal;
    for (size_t k = 0; k < e.children.size(); ++k) {
        const int c = e.children[k];
        MeasureHeight(l, c);
        const Entry& ch = l.entries[c];
        if (v) {
            hsum += ch.minH;
            hsum += k == 0 ? ch.margin.top : Gap(l.entries[e.children[k - 1]], ch, false);
            if (k + 1 == e.children.size()) hsum += ch.margin.bottom;
        } else {
            hsum = std::max(hsum, ch.minH + ch.margin.top + ch.margin.bottom);
        }
    }
    e.minH = hsum + e.padding.top + e.padding.bottom;
}

// The counterpart of PlaceWidth with the axes swapped: here a column shares out the surplus
// height, and a row lets its stretching children fill it.
void PlaceHeight(Layout& l, int i) {
    Entry& e = l.entries[i];
    if (e.kind == kLeaf) return;
    const float y0 = e.rect.y + e.padding.top;
    const float ch0 = std::max(0.f, e.rect.height - e.padding.top - e.padding.bottom);
    if (e.kind != kHorizontal) {
        int stretchers = 0;
        for (int c : e.children)
            stretchers += l.entries[c].stretchH ? 1 : 0;
        // The minimum height without the padding, which is what the children, their gaps and their
        // outer margins take up.
        const float used = e.minH - e.padding.top - e.padding.bottom;
        const float share = stretchers ? std::max(0.f, ch0 - used) / stretchers : 0;
        float y = y0;
        for (size_t k = 0; k < e.children.size(); ++k) {
            Entry& ch = l.entries[e.children[k]];
            y += k == 0 ? ch.margin.top : Gap(l.entries[e.children[k - 1]], ch, false);
            ch.rect.y = y;
            ch.rect.height = ch.minH + (ch.stretchH ? share : 0);
            y += ch.rect.height;
        }
    } else {
        for (int c : e.children) {
            Entry& ch = l.entries[c];
            ch.rect.y = y0 + ch.margin.top;
            ch.rect.height =
                ch.stretchH ? std::max(ch.minH, ch0 - ch.margin.top - ch.margin.bottom) : ch.minH;
        }
    }
    for (int c : e.children)
        PlaceHeight(l, c);
}

// Greedy word wrap at the style's fixed advance; words longer than a line are cut.
std::string WrapText(std::string_view text, const GuiStyle& style, float width) {
    // The fraction is dropped: a width of 100 at 8 per character holds 12. At least one character
    // fits however narrow the space is, as the cutting loop below would otherwise never get
    // through a word. charWidth must be above zero.
    const size_t perLine =
        std::max<size_t>(1, static_cast<size_t>(std::max(0.f, width) / style.charWidth));
    std::string out;
    size_t start = 0;
    // Each turn handles one paragraph, ended by a line break of the text itself. Equality is
    // allowed so that empty text, or the empty paragraph after a final break, gets its turn too.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view para = text.substr(start, end - start);
        std::string line;
        size_t lineLen = 0;
        size_t p = 0;
        // Equality lets a space at the end of the paragraph yield one last empty word, which keeps
        // that space in the output.
        while (p <= para.size()) {
            size_t q = para.find(' ', p);
            if (q == std::string_view::npos) q = para.size();
            std::string_view word = para.substr(p, q - p);
            size_t wl = CodePoints(word);
            while (wl > perLine) { // a word longer than a line: cut it at the line's length
                // A word that has to be cut starts on a fresh line, so the line gathered so far is
                // written out first.
                if (lineLen > 0) {
                    out += line + "\n";
                    line.clear();
                    lineLen = 0;
                }
                size_t bytes = 0, cps = 0;
                while (bytes < word.size() && cps < perLine) {
                    // One code point is taken at a time, its first byte and then its continuation
                    // bytes, so that a cut can't split a character.
                    ++bytes;
                    while (bytes < word.size() &&
                           (static_cast<unsigned char>(word[bytes]) & 0xC0) == 0x80)
                        ++bytes;
                    ++cps;
                }
                // With 4 per line, "abcdefghij" writes "abcd" and "efgh"; the remaining "ij"
                // leaves the loop as an ordinary word, and the next words may join its line.
                out += std::string(word.substr(0, bytes)) + "\n";
                word = word.substr(bytes);
                wl = CodePoints(word);
            }
            // The 1 is the space between the words. At 10 per line, "hello" and "world" need 5 + 1
            // + 5 = 11, so the second word moves down.
            if (lineLen > 0 && lineLen + 1 + wl > perLine) {
                out += line + "\n";
                line.clear();
                lineLen = 0;
            }
            // The space is added between words on one line, so where a line is broken the break
            // stands in for the space. WrappedSpans relies on that to match the two texts.
            if (lineLen > 0) {
                line += ' ';
                ++lineLen;
            }
            line += word;
            lineLen += wl;
            // After the last word this lands one past the paragraph's end, which stops the loop.
            p = q + 1;
        }
        out += line;
        if (end == text.size()) break;
        out += "\n";
        start = end + 1;
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------- Gui

Gui::Gui(World& w) : world_(w) {}
// Defined here, where Layout is a complete type: destroying the records the Gui owns needs its
// full definition.
Gui::~Gui() = default;

int Gui::screenWidth() const {
    return world_.screen().width;
}
int Gui::screenHeight() const {
    return world_.screen().height;
}

Vec2 Gui::Pointer() const {
    const Input& in = world_.input();
    // A finger on the screen takes precedence over the mouse, and the first touch stands for all
    // of them.
    Vec2 p = in.touches().empty() ? in.mousePosition() : in.touches().front().position;
    // Input counts y upwards from the bottom and the GUI counts it downwards from the top: on a
    // screen 600 high, 100 becomes 500.
    return {p.x, static_cast<float>(world_.screen().height) - p.y};
}

std::vector<GuiEvent> Gui::FrameEvents() const {
    std::vector<GuiEvent> out;
    const Input& in = world_.input();
    const float h = static_cast<float>(world_.screen().height);
    const Vec2 mouse(in.mousePosition().x, h - in.mousePosition().y);
    // For each button the press is added before the release, so a press and release within the
    // same frame can still make a click.
    for (int b = 0; b < 3; ++b) {
        // A press the GUI has taken acts as the left button, for the GUI alone.
        const bool gui = b == 0;
        if (in.GetMouseButtonDown(b) || (gui && in.GetGuiPressDown()))
            out.push_back({GuiEventType::MouseDown, mouse, b});
        if (in.GetMouseButtonUp(b) || (gui && in.GetGuiPressUp()))
            out.push_back({GuiEventType::MouseUp, mouse, b});
    }
    // Just the first touch drives the GUI, and it acts as button 0 so that controls need no touch
    // code of their own.
    if (!in.touches().empty()) {
        const Touch& t = in.touches().front();
        const Vec2 p(t.position.x, h - t.position.y);
        switch (t.phase) {
        case TouchPhase::Began:
            out.push_back({GuiEventType::MouseDown, p, 0});
            break;
        case TouchPhase::Moved:
            out.push_back({GuiEventType::MouseDrag, p, 0});
            break;
        case TouchPhase::Ended:
        case TouchPhase::Canceled:
            out.push_back({GuiEventType::MouseUp, p, 0});
            break;
        // A finger that rests in place is no event; the Layout and Repaint passes still learn its
        // position from Pointer.
        case TouchPhase::Stationary:
            break;
        }
    }
    return out;
}

void Gui::BeginPass(const GuiEvent& e) {
    event_ = e;
    // Noted from the event as it came in, because a control may use up the stored copy before
    // EndPass asks whether this pass was a release.
    passReleases_ = e.type == GuiEventType::MouseUp && e.button == 0;
    if (e.type == GuiEventType::Layout || e.type == GuiEventType::Repaint)
        event_.mousePosition = Pointer();
    if (e.type == GuiEventType::Repaint) {
        // The new list is built apart from drawList_, which keeps the last finished drawing until
        // EndPass replaces it.
        building_ = GuiDrawList{};
        building_.frame = world_.time().frameCount;
        building_.screenWidth = world_.screen().width;
        building_.screenHeight = world_.screen().height;
        // Legacy screen pictures lie under everything OnGUI draws.
        for (GUITexture* g : world_.FindAll<GUITexture>()) {
            if (!g->isActiveAndEnabled() || !g->texture) continue;
            const Rect s = g->GetScreenRect();
            GuiDrawCommand c;
            c.kind = GuiDrawCommand::Kind::Texture;
            // The screen rectangle names its bottom edge and the draw list needs the top one: y
            // 100 and height 50 on a screen 600 high give 450.
            c.rect = {s.x, static_cast<float>(world_.screen().height) - s.y - s.height, s.width,
                      s.height};
            c.color = {g->color.r, g->color.g, g->color.b, g->color.a};
            if (g->pressed) {
                // The picture shrinks on every side by 6% of its shorter side, at most 4 pixels:
                // 100 by 50 loses 3 on each side and becomes 94 by 44.
                const float in = std::min(4.0f, std::min(c.rect.width, c.rect.height) * 0.06f);
                c.rect = {c.rect.x + in, c.rect.y + in, c.rect.width - 2 * in,
                          c.rect.height - 2 * in};
                c.color = {c.color.r * 0.6f, c.color.g * 0.6f, c.color.b * 0.6f, c.color.a};
            }
            c.texture = g->texture->name;
            building_.commands.push_back(std::move(c));
        }
    }
}

void Gui::BeginOwner(const Component& c) {
    owner_ = &c;
    // Controls are known by their number in call order. Counting starts again in each pass, so a
    // press and its later release find the same control as long as the calls keep their order.
    controlCounter_ = 0;
    // A tint set by the component before this one must not carry over.
    color = Color{1, 1, 1, 1};
    auto& slot = layouts_[&c];
    if (!slot) slot = std::make_unique<Layout>();
    layout_ = slot.get();
    // Marks the record as in use this frame; EndPass discards those with an older frame number.
    layout_->frame = world_.time().frameCount;
    if (event_.type == GuiEventType::Layout) {
        // Resetting the record clears everything, so the flag is put aside and restored.
        const bool warned = layout_->warned;
        *layout_ = Layout{};
        layout_->warned = warned;
        layout_->frame = world_.time().frameCount;
        // Entry 0: layout calls outside any area flow down the whole screen.
        Entry screen;
        screen.kind = kArea;
        screen.rect = {0, 0, static_cast<float>(screenWidth()), static_cast<float>(screenHeight())};
        layout_->entries.push_back(screen);
        layout_->roots.push_back(0);
        layout_->open.push_back(0);
    } else {
        // Entry 0 was made here and not by a layout call, so the walk begins at the entry after
        // it.
        layout_->cursor = 1;
        // Each pass gets a fresh try: a mismatch in one does not empty the rectangles of the next.
        layout_->broken = false;
    }
}

void Gui::EndOwner() {
    Layout& l = *layout_;
    if (event_.type == GuiEventType::Layout) {
        l.open.clear(); // groups left open end with the pass
        for (int r : l.roots) {
            // The order of the four steps matters. Minimum widths come up from the children, final
            // widths go down from the root, wrapped text can then be measured at its final width,
            // and heights are placed last.
            MeasureWidth(l, r);
            PlaceWidth(l, r);
            MeasureHeight(l, r);
            PlaceHeight(l, r);
        }
    }
    owner_ = nullptr;
    layout_ = nullptr;
}

void Gui::EndPass() {
    // A release ends every press, also one whose control was not drawn again to see it.
    if (passReleases_) hotOwner_ = nullptr, hotControl_ = 0;
    if (event_.type != GuiEventType::Repaint) return;
    // From here on the finished drawing is the one on offer, and it stays so through the next
    // frame's earlier passes.
    drawList_ = std::move(building_);
    building_ = GuiDrawList{};
    // Records of components that did not draw this frame go.
    const int64_t frame = world_.time().frameCount;
    std::erase_if(layouts_, [frame](const auto& kv) { return kv.second->frame != frame; });
    // A drawing equal to the last one traced is not written again, so a screen that stands still
    // adds nothing to the trace.
    if (!traceDrawLists_ || !world_.trace().On() || drawList_.SameDrawing(lastTraced_)) return;
    lastTraced_ = drawList_;
    TraceValue cmds = TraceValue::List();
    for (const GuiDrawCommand& c : drawList_.commands) {
        // Indexed by the command's kind, so the order must match that enum.
        static const char* const kinds[] = {"fill", "frame", "text", "texture"};
        TraceValue j =
            TraceValue::Record({{"kind", kinds[static_cast<int>(c.kind)]},
                                {"rect", {c.rect.x, c.rect.y, c.rect.width, c.rect.height}},
                                {"color", {c.color.r, c.color.g, c.color.b, c.color.a}}});
        if (c.kind == GuiDrawCommand::Kind::Text) {
            j.Set("text", c.text);
            j.Set("align", GuiAlignName(c.align));
            if (!c.spans.empty()) {
                TraceValue spans = TraceValue::List();
                for (const GuiTextSpan& sp : c.spans) {
                    TraceValue js = TraceValue::Record(
                        {{"start", sp.start},
                         {"length", sp.length},
                         {"color", {sp.color.r, sp.color.g, sp.color.b, sp.color.a}}});
                    // The style flags are written when they are set; a reader takes a missing one
                    // as false.
                    if (sp.bold) js.Set("bold", true);
                    if (sp.italic) js.Set("italic", true);
                    if (sp.underline) js.Set("underline", true);
                    spans.Push(std::move(js));
                }
                j.Set("spans", std::move(spans));
            }
        }
        if (c.kind == GuiDrawCommand::Kind::Texture) j.Set("texture", c.texture);
        cmds.Push(std::move(j));
    }
    world_.trace().Emit("gui", {{"screen", {drawList_.screenWidth, drawList_.screenHeight}},
                                {"commands", std::move(cmds)}});
}

// ---------------------------------------------------------------- drawing

void Gui::Draw(const GuiDrawCommand& c) {
    // Outside Repaint the command is dropped, which lets controls make the same calls in every
    // pass.
    if (event_.type == GuiEventType::Repaint) building_.commands.push_back(c);
}

std::string Gui::Wrap(std::string_view text, const GuiStyle& style, float width) const {
    return WrapText(text, style, width);
}

namespace {

// The spans of `text` moved onto its wrapped form: wrapping turns spaces into line breaks and
// breaks words longer than a line, so a span keeps its bytes, plus any break put inside it.
std::vector<GuiTextSpan> WrappedSpans(std::string_view text, std::string_view wrapped,
                                      std::span<const GuiTextSpan> spans, const Color& tint) {
    // at[i]: where byte i of `text` landed in `wrapped`; at[text.size()]: the end.
    std::vector<size_t> at(text.size() + 1, wrapped.size());
    // Two positions walk both texts together. With 4 per line, "abcdef gh" wraps to
    // "abcd\nef\ngh": the break after "abcd" moves only the wrapped position, while the one after
    // "ef" replaces a space and moves both.
    size_t j = 0;
    for (size_t i = 0; i < text.size() && j < wrapped.size();) {
        if (text[i] == wrapped[j] || (text[i] == ' ' && wrapped[j] == '\n')) {
            at[i++] = j++;
        } else if (wrapped[j] == '\n') {
            ++j; // a break inside a long word
        } else {
            at[i++] = j; // not expected from the wrapper: keep the place
        }
    }
    std::vector<GuiTextSpan> out;
    for (GuiTextSpan s : spans) {
        // A span that begins past the text or is empty is dropped; one that runs over the end is
        // cut there.
        if (s.start >= text.size() || s.length == 0) continue;
        const size_t end = std::min(text.size(), s.start + s.length);
        s.start = at[s.start];
        // The length is taken between the two mapped ends, so breaks inside it are included. In
        // the example above, the 4 bytes of "cdef" from 2 map to 2 and 7, giving a length of 5.
        s.length = at[end] - s.start;
        s.color = Tinted(s.color, tint);
        if (s.length > 0) out.push_back(s);
    }
    return out;
}

} // namespace

void Gui::DrawStyle(const GuiRect& r, std::string_view text, const Asset* texture,
                    const GuiStyle& style, std::span<const GuiTextSpan> spans) {
    // Leaving early also saves the wrapping and the span mapping in passes that draw nothing.
    if (event_.type != GuiEventType::Repaint) return;
    GuiDrawCommand c;
    c.rect = r;
    // The commands are added from back to front: background, border, picture, text.
    if (style.background.a > 0) {
        c.kind = GuiDrawCommand::Kind::Fill;
        c.color = Tinted(style.background, color);
        Draw(c);
    }
    if (style.border.a > 0) {
        c.kind = GuiDrawCommand::Kind::Frame;
        c.color = Tinted(style.border, color);
        Draw(c);
    }
    const GuiRect content = Inset(r, style.padding);
    if (texture) {
        GuiDrawCommand t;
        t.kind = GuiDrawCommand::Kind::Texture;
        t.rect = content;
        t.color = Tinted(GuiColor{}, color);
        t.texture = texture->name;
        Draw(t);
    }
    if (!text.empty()) {
        GuiDrawCommand t;
        t.kind = GuiDrawCommand::Kind::Text;
        t.rect = content;
        t.color = Tinted(style.textColor, color);
        // This is the width MeasureHeight used, the rectangle less its padding, so the lines drawn
        // agree with the height that was reserved.
        t.text = style.wordWrap ? Wrap(text, style, content.width) : std::string(text);
        t.align = style.alignment;
        t.fontSize = style.fontSize;
        t.lineHeight = style.lineHeight;
        // Spans count bytes of the text as passed in, so they must be moved onto the text as it is
        // drawn.
        if (!spans.empty()) t.spans = WrappedSpans(text, t.text, spans, color);
        Draw(t);
    }
}

Vec2 Gui::CalcSize(std::string_view text, const GuiStyle& style) const {
    // Empty text has no lines and measures as the padding alone; otherwise each line break adds a
    // line, one at the very end included.
    size_t widest = 0, lines = text.empty() ? 0 : 1, start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        widest = std::max(widest, CodePoints(text.substr(
                                      start, end == std::string_view::npos ? end : end - start)));
        if (end == std::string_view::npos) break;
        ++lines;
        start = end + 1;
    }
    // Width follows the longest line in code points at a fixed advance: "ab\ncde" is three
    // characters wide and two lines high, plus the padding.
    return {widest * style.charWidth + style.padding.left + style.padding.right,
            lines * style.lineHeight + style.padding.top + style.padding.bottom};
}

// ---------------------------------------------------------------- controls

bool Gui::ButtonLogic(const GuiRect& r) {
    // The draw list also carries the rectangles of the controls that can be pressed, gathered in
    // the pass that draws them.
    if (event_.type == GuiEventType::Repaint) building_.controls.push_back(r);
    // The number is used up in every pass, whether or not the event concerns this control;
    // skipping it would shift the numbers of all controls after it.
    const int id = ++controlCounter_;
    const bool over = r.Contains(event_.mousePosition.x, event_.mousePosition.y);
    if (event_.type == GuiEventType::MouseDown && event_.button == 0 && over) {
        // The press is remembered by owner and number across passes and frames. It is not yet a
        // click: that waits for the release.
        hotOwner_ = owner_;
        hotControl_ = id;
        event_.Use();
        return false;
    }
    if (event_.type == GuiEventType::MouseUp && event_.button == 0 && hotOwner_ == owner_ &&
        hotControl_ == id) {
        hotOwner_ = nullptr;
        hotControl_ = 0;
        event_.Use();
        // The control that took the press also takes the release, but it counts as a click only
        // with the pointer still over it. Moving off before letting go cancels it.
        return over;
    }
    return false;
}

void Gui::Label(const GuiRect& r, std::string_view text, const GuiStyle& style) {
    DrawStyle(r, text, nullptr, style);
}

void Gui::Box(const GuiRect& r, std::string_view text, const GuiStyle& style) {
    DrawStyle(r, text, nullptr, style);
}

bool Gui::Button(const GuiRect& r, std::string_view text, const GuiStyle& style) {
    // Drawing has to come before ButtonLogic, because Pressed looks for the number that
    // ButtonLogic is about to hand out.
    DrawStyle(r, text, nullptr, Pressed(style));
    return ButtonLogic(r);
}

bool Gui::Button(const GuiRect& r, std::string_view text, const GuiStyle& style,
                 std::span<const GuiTextSpan> spans) {
    DrawStyle(r, text, nullptr, Pressed(style), spans);
    return ButtonLogic(r);
}

bool Gui::Button(const GuiRect& r, const Asset* texture, const GuiStyle& style) {
    DrawStyle(r, {}, texture, Pressed(style));
    return ButtonLogic(r);
}

GuiStyle Gui::Pressed(const GuiStyle& style) const {
    // The control drawn next is the one a press began on and still holds: drawn darker, its
    // content a pixel down and right.
    if (hotOwner_ != owner_ || hotControl_ != controlCounter_ + 1 || !hotOwner_) return style;
    GuiStyle s = style;
    auto darker = [](GuiColor c) { return GuiColor{c.r * 0.55f, c.g * 0.55f, c.b * 0.55f, c.a}; };
    if (s.background.a > 0) s.background = darker(s.background);
    // A style with a clear background gets one while held: alpha 0 becomes 0.35, enough for
    // DrawStyle to record a fill.
    s.background.a = std::max(s.background.a, 0.35f);
    // Adding to one side what is taken from the other moves the content without changing its size.
    s.padding.left += 1;
    s.padding.top += 1;
    s.padding.right -= 1;
    s.padding.bottom -= 1;
    return s;
}

void Gui::DrawTexture(const GuiRect& r, const Asset* texture) {
    if (!texture) return;
    GuiDrawCommand t;
    t.kind = GuiDrawCommand::Kind::Texture;
    t.rect = r;
    t.color = Tinted(GuiColor{}, color);
    t.texture = texture->name;
    Draw(t);
}

// ---------------------------------------------------------------- layout calls

GuiRect Gui::LayoutEntry(int kind, Vec2 size, const GuiStyle& style, bool fixed,
                         std::string_view text) {
    if (!layout_) return {}; // outside OnGUI
    Layout& l = *layout_;
    if (event_.type == GuiEventType::Layout) {
        Entry e;
        e.kind = kind;
        e.size = size;
        // The style's margin applies to leaves of the flow; groups, areas and fixed leaves do
        // without it.
        if (kind == kLeaf) e.margin = fixed ? GuiOffset{} : style.margin;
        e.padding = style.padding;
        e.stretchW = !fixed && style.stretchWidth;
        e.stretchH = !fixed && style.stretchHeight;
        if (kind == kLeaf && !fixed && style.wordWrap) {
            e.wrap = true;
            e.stretchW = true;
            // The text and style are copied because measuring waits until EndOwner, when what the
            // caller passed in may be gone.
            e.text = std::string(text);
            e.style = style;
        }
        const int index = static_cast<int>(l.entries.size());
        if (kind == kArea)
            l.roots.push_back(index); // areas stand on their own, outside the flow
        else
            l.entries[l.open.back()].children.push_back(index);
        l.entries.push_back(std::move(e));
        // A group stays open, and takes in the entries that follow, until its End call.
        if (kind != kLeaf) l.open.push_back(index);
        // A placeholder, since nothing is placed before EndOwner. Callers must not keep a
        // rectangle from the Layout pass.
        return {0, 0, 1, 1};
    }
    // Later passes walk the record in call order.
    if (l.broken || l.cursor >= l.entries.size() || l.entries[l.cursor].kind != kind) {
        // Only the kinds of the entries are compared. A label whose text has changed since the
        // Layout pass is not noticed and keeps the rectangle measured for its old text.
        if (!l.broken && !l.warned && owner_) {
            l.warned = true;
            world_.log().Warning(std::string("GUI layout of ") + owner_->TypeName() + " on " +
                                 owner_->gameObject().Path() + " differs between its Layout and " +
                                 GuiEventTypeName(event_.type) +
                                 " passes; make the same layout calls in every pass");
        }
        // Once out of step, the entries that follow can't be matched to their calls, so the rest
        // of this pass gets empty rectangles.
        l.broken = true;
        return {};
    }
    return l.entries[l.cursor++].rect;
}

// The kind passed in is not looked at: an End call closes whichever group was opened last.
void Gui::LayoutEnd(int) {
    if (!layout_) return;
    Layout& l = *layout_;
    if (event_.type == GuiEventType::Layout) {
        // An End without its Begin is recorded too, so the later passes stay in step.
        if (l.open.size() > 1) l.open.pop_back();
        Entry end;
        end.kind = kEnd;
        l.entries.push_back(end);
        return;
    }
    // An End call must meet a recorded end. Anything else means that the calls have diverged from
    // the Layout pass.
    if (!l.broken && l.cursor < l.entries.size() && l.entries[l.cursor].kind == kEnd)
        ++l.cursor;
    else
        l.broken = true;
}

void Gui::BeginArea(const GuiRect& r, std::string_view title, const GuiStyle& style) {
    LayoutEntry(kArea, {}, style, true);
    // The entry just added gets its rectangle here, ahead of EndOwner, which places the contents
    // inside it. It is in screen coordinates even when the area is opened within another one.
    if (layout_ && event_.type == GuiEventType::Layout) layout_->entries.back().rect = r;
    // Drawn at the rectangle given, so the background does not depend on the record. The title
    // takes no room in the flow: the first child starts at the same top edge.
    DrawStyle(r, title, nullptr, style);
}

void Gui::EndArea() {
    LayoutEnd(kArea);
}

void Gui::BeginVertical(const GuiStyle& style) {
    // A group's final size is already known when it begins in the Repaint pass, so its background
    // can be recorded before its contents and lie under them.
    const GuiRect r = LayoutEntry(kVertical, {}, style, false);
    DrawStyle(r, {}, nullptr, style);
}

void Gui::EndVertical() {
    LayoutEnd(kVertical);
}

void Gui::BeginHorizontal(const GuiStyle& style) {
    const GuiRect r = LayoutEntry(kHorizontal, {}, style, false);
    DrawStyle(r, {}, nullptr, style);
}

void Gui::EndHorizontal() {
    LayoutEnd(kHorizontal);
}

GuiRect Gui::GetRect(float width, float height) {
    // As a fixed entry it has no margin and does not stretch, so it keeps exactly the size asked
    // for.
    return LayoutEntry(kLeaf, Vec2(width, height), skin.none, true);
}

void Gui::Space(float pixels) {
    // The amount is given for both axes because the call does not look at the group's direction.
    // In a row, it therefore also makes the row at least that high.
    LayoutEntry(kLeaf, Vec2(pixels, pixels), skin.none, true);
}

void Gui::FlexibleSpace() {
    GuiStyle s = skin.none;
    s.stretchWidth = true;
    s.stretchHeight = true;
    // It must not be passed as fixed, which would turn the stretching off. Two of these around a
    // label share the surplus and centre it: 100 spare pixels become 50 on each side. A group
    // without surplus gives them nothing.
    LayoutEntry(kLeaf, Vec2(0), s, false);
}

void Gui::Label(std::string_view text, const GuiStyle& style) {
    // CalcSize measures the text unwrapped; for a wrapping style the record ignores that size and
    // measures the passed text again at its final width.
    const GuiRect r = LayoutEntry(kLeaf, CalcSize(text, style), style, false, text);
    DrawStyle(r, text, nullptr, style);
}

void Gui::Label(std::string_view text, const GuiStyle& style, std::span<const GuiTextSpan> spans) {
    // Spans change how the text is drawn and not its size, so both Label calls lay out alike.
    const GuiRect r = LayoutEntry(kLeaf, CalcSize(text, style), style, false, text);
    DrawStyle(r, text, nullptr, style, spans);
}

void Gui::Box(std::string_view text, const GuiStyle& style) {
    const GuiRect r = LayoutEntry(kLeaf, CalcSize(text, style), style, false, text);
    DrawStyle(r, text, nullptr, style);
}

bool Gui::Button(std::string_view text, const GuiStyle& style) {
    // This call is needed in the mouse passes too: it moves the record on by one entry and gives
    // the rectangle that the pointer is tested against.
    const GuiRect r = LayoutEntry(kLeaf, CalcSize(text, style), style, false, text);
    DrawStyle(r, text, nullptr, style);
    return ButtonLogic(r);
}

} // namespace gloam
