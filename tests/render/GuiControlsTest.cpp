// The GUI as a player meets it in a window: the settings screen's language list drawn closed
// and open, picked with the pointer, and opened in `gloam shot` by a held mouse button or
// finger; a response's dropdown picked the same way; the on-screen buttons' pictures, and what
// a picture file that can't be used draws; a conversation's emphasis in its colours, in its
// lines and in both kinds of response menu. Frames are drawn in-process by Mesa's software
// renderer or by `gloam shot`; the pictures stay under build/screenshots/ to look at.
#include "Session.h"
#include "host/Dropdown.h"
#include "render/FrameRenderer.h"
#include "render/GlContext.h"
#include "render/ShotSupport.h"

#include <optional>

using namespace gloam;
using namespace gloam::test;
using render::GuiRenderer;

namespace {

// The Russian conversation of the screenshots, with its response menu up.
const std::string kConversationRu = kContent + "/../docs/screenshots/conversation-ru.json";

// Text pixels (bright ones) of a rectangle given in frame pixels, kept inside the picture.
int TextPixels(const Image& img, float x0, float y0, float x1, float y1) {
    const auto clamp = [](float v, int hi) { return std::clamp(static_cast<int>(v), 0, hi); };
    return BrightPixels(
        img,
        {clamp(x0, img.width), clamp(y0, img.height), clamp(x1, img.width), clamp(y1, img.height)},
        170);
}

void Save(const Image& img, const std::string& name) {
    fs::create_directories(kShots);
    std::string error;
    EXPECT_TRUE(render::WritePng((kShots / (name + ".png")).string(), img, error)) << error;
}

// The bundled menu, started in-process and drawn offscreen at 1280 x 720.
struct MenuFrame : ::testing::Test {
    std::unique_ptr<render::HeadlessContext> context;
    Session session;
    std::unique_ptr<render::FrameRenderer> frame;

    void SetUp() override { Open("", 20); }
    // The game from its menu, `frames` frames into the input script (none: "").
    void Open(const std::string& input, int frames) {
        std::string error;
        context = render::HeadlessContext::Create(error);
        ASSERT_TRUE(context) << error;
        RunOptions o;
        o.scene = "MainMenu";
        o.input = input;
        o.memoryPrefs = true;
        o.quiet = true;
        ASSERT_TRUE(session.Open(o, "test"));
        for (int i = 0; i < frames; ++i)
            session.Step(1.0 / 60);
        frame = std::make_unique<render::FrameRenderer>(session.world(), nullptr);
    }
    Image Draw(GuiRenderer::Pointer p = {}) {
        frame->Draw(1280, 720, false, 1.0 / 60, p);
        return frame->Read();
    }
    const GuiRenderer::Placed* Control(const std::string& path) const {
        for (const auto& c : frame->gui().placed())
            if (c.object == path) return &c;
        return nullptr;
    }
    // A click: the pointer over `at`, pressed in one frame, let go in the next.
    void Click(float x, float y) {
        Draw({{x, y}, false});
        Draw({{x, y}, true});
        Draw({{x, y}, false});
    }
    // Draws the menu and clicks the language list's box: the box and the list it opened.
    struct Opened {
        GuiRenderer::Placed box, list;
    };
    std::optional<Opened> OpenLanguageList() {
        Draw();
        Draw();
        const auto* box = Control("/Settings/Language");
        if (!box) return std::nullopt;
        const GuiRenderer::Placed b = *box;
        const float x = (b.x0 + b.x1) / 2, y = (b.y0 + b.y1) / 2;
        Click(x, y);
        Draw({{x, y}, false});
        if (!frame->gui().openList()) return std::nullopt;
        return Opened{b, *frame->gui().openList()};
    }
};

TEST_F(MenuFrame, TheLanguageListShowsItsEntryClosedAndItsEntriesOpenOverTheButtonsBelow) {
    Draw();
    const Image closed = Draw();
    Save(closed, "settings-list-closed");
    const auto* box = Control("/Settings/Language");
    ASSERT_NE(box, nullptr) << "the popup list is drawn";
    EXPECT_GT(TextPixels(closed, box->x0, box->y0, box->x1, box->y1), 40)
        << "the selected entry's text shows in the closed box";
    EXPECT_FALSE(frame->gui().openList());

    Click((box->x0 + box->x1) / 2, (box->y0 + box->y1) / 2);
    Draw();
    const Image open = Draw();
    Save(open, "settings-list-open");
    ASSERT_TRUE(frame->gui().openList()) << "a click opens the list";
    const auto list = *frame->gui().openList();
    EXPECT_GE(list.y0, box->y1 - 1) << "the list opens under its box";
    // Both entries' text, one in each half of the list (English, then Russian in Cyrillic).
    const float mid = (list.y0 + list.y1) / 2;
    EXPECT_GT(TextPixels(open, list.x0, list.y0, list.x1, mid), 40);
    EXPECT_GT(TextPixels(open, list.x0, mid, list.x1, list.y1), 40);
    // The list hides the button it opens over.
    const auto* english = Control("/Settings/English");
    ASSERT_NE(english, nullptr);
    EXPECT_LT(english->y0, list.y1) << "the list covers the English button";
    EXPECT_NE(open.rgba, closed.rgba);
}

TEST_F(MenuFrame, PickingAnEntryWithThePointerSelectsItAndClosesTheList) {
    const auto opened = OpenLanguageList();
    ASSERT_TRUE(opened) << "a click on the box opens its list";
    const auto& list = opened->list;
    EXPECT_TRUE(frame->gui().TakeActions().empty()) << "opening the list picks nothing";

    // The second entry, Russian, in the lower half of the list.
    Click((list.x0 + list.x1) / 2, list.y0 + (list.y1 - list.y0) * 0.72f);
    const auto actions = frame->gui().TakeActions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, "select");
    EXPECT_EQ(actions[0].object, "/Settings/Language");
    EXPECT_EQ(actions[0].value, "Русский");
    Draw();
    EXPECT_FALSE(frame->gui().openList()) << "a pick closes the list";

    // Delivered as the window delivers it, the pick switches the menu to Russian.
    InputScript::ApplyEvent(session.engine(), "select",
                            json{{"object", actions[0].object}, {"value", actions[0].value}});
    for (int i = 0; i < 3; ++i)
        session.Step(1.0 / 60);
    bool russianHeading = false;
    session.world().ForEachObject(
        [&](GameObject& obj) {
            if (obj.Path() == "/Settings/Heading")
                russianHeading = render::ControlText(obj).find("\xD0") != std::string::npos;
        },
        false);
    EXPECT_TRUE(russianHeading) << "the settings heading is in Russian";
}

TEST_F(MenuFrame, AMouseButtonOrFingerHeldOnTheListWhenAShotIsTakenShowsItOpen) {
    // Where the box and its open list sit, from the layout drawn here.
    const auto opened = OpenLanguageList();
    ASSERT_TRUE(opened) << "a click on the box opens its list";
    const auto& [box, list] = *opened;
    const float bx = (box.x0 + box.x1) / 2, by = (box.y0 + box.y1) / 2;

    const Image a = Shot("shot-list-closed", "--scene MainMenu --seconds 0.4");
    // The script holds the mouse, or a finger, on the box (input coordinates: origin bottom
    // left).
    const json at = {bx, 720 - by};
    for (const auto& [name, event] :
         std::map<std::string, json>{{"mouse", {{"pos", at}, {"down", 0}}},
                                     {"touch", {{"id", 1}, {"pos", at}, {"phase", "began"}}}}) {
        SCOPED_TRACE(name);
        TempDir d;
        d.Write("hold.json", json::array({{{"at", 0.2}, {name, event}}}).dump());
        const Image b = Shot("shot-list-open-" + name,
                             "--scene MainMenu --seconds 0.4 --input " + d / "hold.json");
        // Inside the list's rectangle the shot differs from the closed one: the entries show.
        int changed = 0;
        for (int y = static_cast<int>(list.y0); y < static_cast<int>(list.y1); ++y)
            for (int x = static_cast<int>(list.x0); x < static_cast<int>(list.x1); ++x) {
                changed += std::fabs(Luma(a, x, y) - Luma(b, x, y)) > 40;
            }
        EXPECT_GT(changed, (list.x1 - list.x0) * (list.y1 - list.y0) / 10);
        const float mid = (list.y0 + list.y1) / 2;
        EXPECT_GT(TextPixels(b, list.x0, list.y0, list.x1, mid), 40);
        EXPECT_GT(TextPixels(b, list.x0, mid, list.x1, list.y1), 40);
    }
}

// The Parlour's conversation in Russian, at its response menu with the door code's dropdown.
struct ConversationFrame : MenuFrame {
    void SetUp() override { Open(kConversationRu, 276); }
};

TEST_F(ConversationFrame, AResponsesDropdownOpensOnAClickAndItsPickIsDeliveredByIndex) {
    const std::string path = "/DialogueUI/Panel/ResponseMenu/Response 1/Dropdown";
    Draw();
    Draw();
    const auto* box = Control(path);
    ASSERT_NE(box, nullptr) << "the dropdown is drawn under its response";
    Click((box->x0 + box->x1) / 2, (box->y0 + box->y1) / 2);
    const Image open = Draw();
    Save(open, "conversation-dropdown-open");
    ASSERT_TRUE(frame->gui().openList());
    const auto list = *frame->gui().openList();
    EXPECT_GT(TextPixels(open, list.x0, list.y0, list.x1, list.y1), 120) << "three codes";

    // The last of the three codes, in the bottom third of the list.
    Click((list.x0 + list.x1) / 2, list.y0 + (list.y1 - list.y0) * 0.83f);
    const auto actions = frame->gui().TakeActions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].kind, "dropdown");
    EXPECT_EQ(actions[0].object, path);
    EXPECT_EQ(actions[0].index, 2);
    InputScript::ApplyEvent(session.engine(), "dropdown",
                            json{{"object", path}, {"value", actions[0].index}});
    const auto* dropdown = session.world().Find(path)->GetComponent<Dropdown>();
    ASSERT_NE(dropdown, nullptr);
    EXPECT_EQ(dropdown->value, 2);
}

// The bundled game with some of its picture files replaced.
std::string GameWithPictures(const TempDir& d, const std::map<std::string, std::string>& files) {
    const fs::path game = d.path / "game";
    fs::copy(kContent, game, fs::copy_options::recursive);
    for (const auto& [file, bytes] : files) {
        fs::remove(game / file);
        if (bytes == "<folder>")
            fs::create_directories(game / file);
        else if (bytes != "<none>")
            std::ofstream(game / file, std::ios::binary) << bytes;
    }
    return game.string();
}

int MagentaPixels(const Image& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
            n += p[0] > 200 && p[1] < 60 && p[2] > 180;
        }
    return n;
}

TEST(GuiPictures, TheOnScreenButtonsShowTheirPicturesAndABrokenFileAMagentaCheckerWithAMessage) {
    // The gallery's range has the four pictures: Interact (bottom left), Fire1 (bottom right)
    // and the switcher's arrows. Its buttons' rectangles, top-left origin, on 1280 x 720.
    const int interact[] = {40, 540, 180, 680}, fire[] = {1100, 540, 1240, 680};
    const Image shown = Shot("pictures", "--scene GalleryRange --seconds 0.5");
    for (const int* r : {interact, fire}) {
        // A light glyph on a dark disc: neither a plain white square nor a placeholder.
        const int light = TextPixels(shown, r[0], r[1], r[2], r[3]);
        EXPECT_GT(light, 1500);
        EXPECT_LT(light, (r[2] - r[0]) * (r[3] - r[1]) / 2);
        EXPECT_GT(TextPixels(shown, r[0] + 50, r[1], r[2] - 50, r[1] + 14), 40)
            << "the disc's light rim at the top of the picture";
        EXPECT_EQ(MagentaPixels(shown, r[0], r[1], r[2], r[3]), 0);
    }

    // A PNG header claiming 8000 x 8000 pixels, behind a file of a few bytes.
    std::string huge("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x1f\x40\0\0\x1f\x40\x08\x06\0\0\0", 29);
    huge += std::string(4, '\0');
    TempDir d;
    const std::string game = GameWithPictures(d, {{"textures/button_fire.png", "<none>"},
                                                  {"textures/button_interact.png", "not a picture"},
                                                  {"textures/arrow_left.png", huge},
                                                  {"textures/arrow_right.png", "<folder>"}});
    const std::string bad = (kShots / "pictures-broken.png").string();
    const Result r =
        Gloam("shot " + game + " --memory-prefs --scene GalleryRange --seconds 0.5 --out " + bad);
    ASSERT_EQ(r.code, 0) << r.out;
    for (const char* why :
         {"Texture 'button_fire' (textures/button_fire.png): the file does not exist",
          "Texture 'button_interact' (textures/button_interact.png): not a picture",
          "Texture 'arrow_left' (textures/arrow_left.png): the picture is 8000 x 8000 pixels",
          "Texture 'arrow_right' (textures/arrow_right.png): is not a regular file"})
        EXPECT_NE(r.out.find(why), std::string::npos) << why << "\n" << r.out;
    EXPECT_EQ(
        r.out.find("button_fire.png): the file does not exist", r.out.find("button_fire.png") + 1),
        std::string::npos)
        << "reported once, not every frame";
    // `gloam check` names each texture whose file a window can't show.
    const Result check = Gloam("check " + game);
    EXPECT_EQ(check.code, 1);
    for (const char* why :
         {"/assets/textures/button_fire: 'textures/button_fire.png' does not exist",
          "/assets/textures/button_interact: 'textures/button_interact.png' is not a PNG or JPEG",
          "/assets/textures/arrow_right: 'textures/arrow_right.png' is not a regular file"})
        EXPECT_NE(check.out.find(why), std::string::npos) << why << "\n" << check.out;
    const auto placeholder = render::ReadPng(bad);
    ASSERT_TRUE(placeholder);
    for (const int* b : {interact, fire})
        EXPECT_GT(MagentaPixels(*placeholder, b[0], b[1], b[2], b[3]), 5000);
}

// Pixels of a text's rectangle within `off` of a colour (0..1 channels), bright ones only.
int PixelsNear(const Image& img, const json& rect, const json& colour, int off) {
    const int x0 = rect[0].get<int>(), y0 = rect[1].get<int>();
    const int x1 = x0 + rect[2].get<int>(), y1 = y0 + rect[3].get<int>();
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(img.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width, x1); ++x) {
            const uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
            int d = 0;
            for (int k = 0; k < 3; ++k)
                d = std::max(d, std::abs(p[k] - static_cast<int>(colour[k].get<float>() * 255)));
            n += d < off && p[0] + p[1] + p[2] > 200;
        }
    return n;
}

// `gloam shot ARGS` into build/screenshots/NAME.png, 4.6 s into `script`: the picture and the
// immediate-mode GUI's last draw list (null when the shot failed).
struct GuiShot {
    std::optional<Image> img;
    json last;
};
GuiShot ShotWithGui(const std::string& name, const std::string& args, const std::string& script) {
    TempDir d;
    const std::string out = (kShots / (name + ".png")).string();
    fs::create_directories(kShots);
    const Result r = Gloam("shot " + args + " --quiet --memory-prefs --trace-gui --seconds 4.6 " +
                           "--input " + script + " --trace " + d / "t.jsonl" + " --out " + out);
    EXPECT_EQ(r.code, 0) << r.out;
    GuiShot shot;
    shot.last = LastGuiDraw(d / "t.jsonl");
    shot.img = render::ReadPng(out);
    return shot;
}

TEST(GuiEmphasis, TheConversationsMarkedWordsShowInTheirColoursAndNowhereElse) {
    const auto [img, last] = ShotWithGui("conversation-emphasis", "", kConversationRu);
    ASSERT_FALSE(last.is_null());
    ASSERT_TRUE(img);
    std::vector<json> spanColours;
    for (const json& c : last["commands"])
        for (const json& s : c.value("spans", json::array()))
            spanColours.push_back(s["color"]);
    ASSERT_GE(spanColours.size(), 2u) << "the caretaker's and the Whisperer's marked words";
    for (const json& c : last["commands"]) {
        if (c["kind"] != "text") continue;
        for (const json& colour : spanColours) {
            const int near = PixelsNear(*img, c["rect"], colour, 40);
            bool own = false;
            for (const json& s : c.value("spans", json::array()))
                own = own || s["color"] == colour;
            if (own)
                EXPECT_GT(near, 30) << c["text"] << " shows its marked words in " << colour;
            else
                EXPECT_LT(near, 5) << c["text"] << " has nothing in " << colour;
        }
    }
}

// The first emphasis style of the bundled database ([em1]): the response "Let me try a
// [em1]code[/em1]." marks its last word with it.
const json kEm1 = {0.85, 0.75, 0.4};

TEST_F(ConversationFrame, AResponsesEmphasisShowsInItsColourOnItsButtonAlone) {
    Draw();
    const Image img = Draw();
    Save(img, "conversation-response-emphasis");
    for (int i = 0; i < 3; ++i) {
        const auto* b = Control("/DialogueUI/Panel/ResponseMenu/Response " + std::to_string(i));
        ASSERT_NE(b, nullptr) << "response " << i;
        const json rect = {b->x0, b->y0, b->x1 - b->x0, b->y1 - b->y0};
        EXPECT_GT(TextPixels(img, b->x0, b->y0, b->x1, b->y1), 40) << "response " << i;
        if (i == 1)
            EXPECT_GT(PixelsNear(img, rect, kEm1, 40), 20) << "the marked word in its colour";
        else
            EXPECT_LT(PixelsNear(img, rect, kEm1, 40), 5) << "response " << i;
    }
}

TEST(GuiEmphasis, TheImmediateModeResponseMenuDrawsItsMarkedWordInItsColour) {
    TempDir d;
    const std::string game =
        GameWith(d, {{"GuiParlour", ParlourWithMenu("GuiParlour", "GuiResponseMenu")}});
    const std::string script =
        Script(d, "talk.json",
               json::array({{{"at", 0.5}, {"click", "/Settings/Russian"}},
                            {{"at", 1.0}, {"load", "GuiParlour"}},
                            {{"at", 2.0},
                             {"call", {{"object", "/Caretaker"}, {"op", "StartConversation"}}}},
                            {{"at", 3.0}, {"continue", true}},
                            {{"at", 4.0}, {"continue", true}}}));
    const auto [img, last] = ShotWithGui("gui-response-emphasis", game, script);
    ASSERT_FALSE(last.is_null());
    ASSERT_TRUE(img);
    int responses = 0;
    for (const json& c : last["commands"]) {
        if (c["kind"] != "text") continue;
        const std::string text = c["text"];
        const bool marked = text == "Дай мне попробовать код.";
        if (!marked && text != "Кто это сказал?" && text != "Оставим это.") continue;
        ++responses;
        EXPECT_EQ(c.contains("spans"), marked) << text;
        if (marked)
            EXPECT_GT(PixelsNear(*img, c["rect"], kEm1, 40), 20) << text;
        else
            EXPECT_LT(PixelsNear(*img, c["rect"], kEm1, 40), 5) << text;
    }
    EXPECT_EQ(responses, 3) << "the menu's three responses are drawn";
}

} // namespace
