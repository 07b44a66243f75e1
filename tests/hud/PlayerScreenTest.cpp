// The player's screen as a player sees it: the crosshair at the centre, the prompt of what is
// in view in the current language and in a box that holds it, health and ammunition, the red
// flash and the shake of a hurt, the hit marker of the player's own hits.
#include "hud/DamageFeedback.h"
#include "hud/HitMarker.h"
#include "hud/HudScenes.h"
#include "kits/shooter/DamageRecord.h"
#include "kits/shooter/ShotHits.h"
#include "kits/talkwork/Localization.h"

namespace gloam::test {
namespace {

bool Near(float a, float b) {
    return std::fabs(a - b) < 0.51f;
}

// The bounds of the fills drawn (the crosshair's arms, a box's background).
GuiRect FillsBounds(TestGame& g) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const auto& c : g.world().gui().drawList().commands)
        if (c.kind == GuiDrawCommand::Kind::Fill) {
            x0 = std::min(x0, c.rect.x), y0 = std::min(y0, c.rect.y);
            x1 = std::max(x1, c.rect.xMax()), y1 = std::max(y1, c.rect.yMax());
        }
    return {x0, y0, x1 - x0, y1 - y0};
}

TEST(PlayerScreen, TheCrosshairIsDrawnAtTheCentreOfAnyScreen) {
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{800, 1280}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        TestGame g(RegisterHud);
        g.Scene("S",
                json::array({PlayerObject(), HudObject(json::array({{{"type", "Crosshair"}}}))}));
        ASSERT_TRUE(g.Start()) << g.ProblemText();
        g.world().screen().width = w;
        g.world().screen().height = h;
        g.Step(2);
        const GuiRect r = FillsBounds(g);
        EXPECT_TRUE(Near(r.x + r.width / 2, w / 2.0f) && Near(r.y + r.height / 2, h / 2.0f))
            << r.x << "," << r.y << " " << r.width << "x" << r.height;
        EXPECT_NEAR(r.width, 22, 0.5);
        // Stopped time (the pause menu) takes it away.
        g.world().time().timeScale = 0;
        g.Step();
        EXPECT_TRUE(g.world().gui().drawList().commands.empty());
    }
}

TEST(PlayerScreen, ThePromptShowsWhenTheTraceSaysInTheLanguageAndInABoxThatHoldsIt) {
    const std::pair<const char*, const char*> cases[] = {{"en", "Open"}, {"ru", "Открыть"}};
    for (auto [language, word] : cases) {
        SCOPED_TRACE(language);
        TestGame g(RegisterHud);
        AddHudLexicon(g);
        g.Scene("S", json::array({PlayerObject(), DoorObject(0.5),
                                  HudObject(json::array({{{"type", "Crosshair"}},
                                                         {{"type", "InteractionPrompt"}}}))}));
        ASSERT_TRUE(g.Start()) << g.ProblemText();
        talkwork::SetCurrentLanguage(g.world(), language);
        g.Step();
        EXPECT_EQ(DrawnText(g, word), nullptr); // in view, but not long enough yet
        g.StepSeconds(0.6);
        ASSERT_EQ(g.Count("shooter.prompt", {{"shown", true}, {"text", "Open"}}), 1u);
        const GuiDrawCommand* text = DrawnText(g, word);
        ASSERT_NE(text, nullptr) << testing::PrintToString(DrawnTexts(g));
        // Below the centre, and wide enough for the drawn font (up to 9 px a letter at the
        // skin's size, where the layout counts 7).
        EXPECT_TRUE(Near(text->rect.x + text->rect.width / 2, 640));
        EXPECT_GT(text->rect.y, 360);
        const size_t letters = talkwork::CurrentLanguage(g.world()) == "ru" ? 7 : 4;
        EXPECT_GE(text->rect.width, letters * 9.0f);
        // Looking away takes it down with the trace.
        g.Obj("/Door").SetActive(false);
        g.Step();
        EXPECT_EQ(DrawnText(g, word), nullptr);
        EXPECT_EQ(g.Count("shooter.prompt", {{"shown", false}}), 1u);
        EXPECT_EQ(g.log().CountLevel(LogLevel::Warning), 0) << g.log().lines.front().text;
    }
}

TEST(PlayerScreen, HealthAndAmmoFollowThePlayerAndAHurtFlashesAndShakesTheCamera) {
    TestGame g(RegisterHud);
    AddHudLexicon(g);
    g.Audio("shot", 0.2);
    json player = PlayerObject(json::array({{{"type", "PlayerDamageHandler"}, {"health", 100}}}));
    player["children"].push_back(
        {{"name", "Pistol"}, {"components", json::array({{{"type", "Firearm"}, {"ammo", 12}}})}});
    g.Scene("S", json::array({player, HudObject(json::array({{{"type", "HealthAmmoDisplay"}},
                                                             {{"type", "DamageFeedback"}}}))}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    g.Step(2);
    EXPECT_NE(DrawnText(g, "Health 100"), nullptr) << testing::PrintToString(DrawnTexts(g));
    EXPECT_NE(DrawnText(g, "Ammo 12"), nullptr);
    Transform& camera = g.Obj("/Player/Camera").transform();
    const Vec3 rest = camera.localPosition();

    g.world().Send(g.Obj("/Player"), "Damage", Value(30.0f), true);
    g.Step();
    EXPECT_NE(DrawnText(g, "Health 70"), nullptr);
    ASSERT_EQ(g.Count("hud.damage", {{"amount", 30.0}, {"health", 70.0}}), 1u);
    auto& feedback = g.Get<DamageFeedback>("/PlayerHud");
    const float first = feedback.flashAlpha();
    EXPECT_GT(first, 0.3f);
    EXPECT_NE(camera.localPosition(), rest);
    g.StepSeconds(0.2);
    EXPECT_LT(feedback.flashAlpha(), first); // fading
    g.StepSeconds(0.4);
    EXPECT_EQ(feedback.flashAlpha(), 0);
    EXPECT_EQ(camera.localPosition(), rest); // the shake is over and the camera back
    // A pause holds the flash where it is.
    g.world().Send(g.Obj("/Player"), "Damage", Value(10.0f), true);
    g.Step();
    g.world().time().timeScale = 0;
    const float held = feedback.flashAlpha();
    g.Step(30);
    EXPECT_EQ(feedback.flashAlpha(), held);
}

TEST(PlayerScreen, TheHitMarkerShowsForThePlayersOwnHitsOnly) {
    TestGame g(RegisterHud);
    g.Scene("S", json::array({PlayerObject(),
                              {{"name", "Enemy"}, {"components", json::array()}},
                              HudObject(json::array({{{"type", "HitMarker"}}}))}));
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    g.Step();
    auto hit = [&](const char* shooter) {
        DamageRecord r;
        r.amount = 1;
        r.source = &g.Obj(shooter).transform();
        ShotHits::Report(g.world(), Value(r), g.Obj("/Enemy"));
    };
    auto& marker = g.Get<HitMarker>("/PlayerHud");
    hit("/Enemy"); // someone else's shot
    g.Step();
    EXPECT_FALSE(marker.shown());
    hit("/Player/Camera"); // a shot of the player's (its source's root is the player)
    g.Step();
    EXPECT_TRUE(marker.shown());
    EXPECT_FALSE(g.world().gui().drawList().commands.empty());
    g.StepSeconds(0.3);
    EXPECT_FALSE(marker.shown());
    EXPECT_EQ(g.Count("shooter.hit", {{"obj", "/Enemy"}}), 2u);
}

} // namespace
} // namespace gloam::test
