// Lines of three voices on three panels: routing by speaker, portraits, lines that stay, and
// the player's panel cleared by a response menu.
#include "dialogue/MultipleNpcDialogueUI.h"
#include "DialogueScenes.h"
#include "host/Gui.h"

namespace gloam::test {
namespace {

using talkwork::SubtitlePanel;

json Line(int id, const std::string& actor, const std::string& text, json links = json::array()) {
    return {{"id", id}, {"actor", actor}, {"dialogueText", text}, {"links", std::move(links)}};
}

// Warden, player (picked from a menu), crow, warden, and a second menu while three panels
// hold lines.
json ThreeVoices() {
    return Conversation(json::array({{{"id", 0}, {"links", {1}}},
                                     Line(1, "Warden", "Halt.", {2}),
                                     Line(2, "Player", "A friend.", {3}),
                                     Line(3, "Crow", "Caw.", {4}),
                                     Line(4, "Warden", "Prove it.", {5}),
                                     Line(5, "Player", "Here.")}));
}

TEST(MultipleNpcDialogueUI, EachVoiceHasItsPanelAndLinesStayUntilTheirPanelGetsAnother) {
    TestGame g(RegisterDialogue);
    StartRoom(g, ThreeVoices());
    // The crow's label starts with a picture, which a speaker without a portrait clears.
    g.Get<talkwork::PortraitLabel>("/UI/Panel/CrewFace").image =
        g.world().assets().Find("face_player", AssetKind::Texture);
    Begin(g);
    EXPECT_TRUE(Shown(g, "/UI/Panel/Npc"));
    EXPECT_EQ(g.Get<SubtitlePanel>("/UI/Panel/Npc").text(), "Halt.");
    EXPECT_EQ(g.Events("portrait").back()["image"], "face_warden");

    g.StepSeconds(2.1); // the line has ended: it stays; the player's response menu opens
    EXPECT_TRUE(Shown(g, "/UI/Panel/Npc"));
    EXPECT_TRUE(Shown(g, "/UI/Panel/Menu"));
    ApplyInput(g, {{"respond", 0}});
    g.Step(2);
    EXPECT_EQ(g.Get<SubtitlePanel>("/UI/Panel/Pc").text(), "A friend.");
    EXPECT_EQ(g.Get<talkwork::PortraitLabel>("/UI/Panel/PcFace").image->name, "face_player");

    g.StepSeconds(2.1); // the crow: a third voice, while the other two lines stay
    EXPECT_EQ(g.Get<SubtitlePanel>("/UI/Panel/Crew").text(), "Caw.");
    EXPECT_EQ(g.Get<talkwork::PortraitLabel>("/UI/Panel/CrewFace").image, nullptr);
    EXPECT_TRUE(Shown(g, "/UI/Panel/Npc") && Shown(g, "/UI/Panel/Pc") &&
                Shown(g, "/UI/Panel/Crew"));

    g.ClearTrace();
    g.StepSeconds(2.1); // the warden again: the NPC panel is hidden and shown anew
    EXPECT_EQ(g.Get<SubtitlePanel>("/UI/Panel/Npc").text(), "Prove it.");
    std::vector<bool> npcShown;
    for (const json& e : g.Events("panel", {{"panel", "/UI/Panel/Npc"}}))
        npcShown.push_back(e["shown"].get<bool>());
    EXPECT_EQ(npcShown, (std::vector<bool>{false, true}));

    g.StepSeconds(2.1); // the menu clears the player's panel only
    EXPECT_TRUE(Shown(g, "/UI/Panel/Menu"));
    EXPECT_FALSE(Shown(g, "/UI/Panel/Pc"));
    EXPECT_TRUE(Shown(g, "/UI/Panel/Npc"));
    EXPECT_TRUE(Shown(g, "/UI/Panel/Crew"));
    EXPECT_EQ(Lines(g), (std::vector<std::string>{"Prove it."}));
}

// A third voice's panel that was never set and one whose object was removed are different
// faults: each is said with its setting, the portrait still shows, and the conversation goes on.
TEST(MultipleNpcDialogueUI, AThirdPanelNeverSetAndOneRemovedAreToldApart) {
    for (const bool removed : {false, true}) {
        TestGame g(RegisterDialogue);
        json room = Room();
        if (!removed) room[4]["components"][0].erase("crew1Subtitle");
        StartRoom(g, ThreeVoices(), false, room);
        if (removed) {
            g.world().Destroy(g.Obj("/UI/Panel/Crew"));
            g.Step(); // removals happen at the end of the frame
        }
        const std::string text =
            removed ? "MultipleNpcDialogueUI on /UI: the SubtitlePanel that crew1Subtitle named "
                      "has been removed but it is still used; the line \"Caw.\" is not shown"
                    : "MultipleNpcDialogueUI on /UI: crew1Subtitle is not set but it is used; set "
                      "it to an object with a SubtitlePanel; the line \"Caw.\" is not shown";
        if (!removed) {
            EXPECT_TRUE(g.log().Contains(
                LogLevel::Warning,
                "MultipleNpcDialogueUI on /UI has no crew1Subtitle: the lines of a speaker who "
                "is neither the player nor the conversant are lost; set it to an object with a "
                "SubtitlePanel"))
                << "the load says so first";
        }
        Begin(g);
        g.StepSeconds(2.1);
        ApplyInput(g, {{"respond", 0}});
        g.Step(2);
        g.StepSeconds(2.1);
        EXPECT_TRUE(g.log().Contains(LogLevel::Error, text)) << removed;
        EXPECT_FALSE(g.log().Contains(LogLevel::Error, "has been removed but you are still"));
        g.StepSeconds(2.1);
        EXPECT_EQ(g.Get<SubtitlePanel>("/UI/Panel/Npc").text(), "Prove it.");
    }
}

TEST(MultipleNpcDialogueUI, RoutesALineByWhoSpeaksWithThePlayerTestFirst) {
    TestGame g(RegisterDialogue);
    // The warden's line ends in a menu that waits: the conversation stays on.
    StartRoom(g, Conversation(json::array({{{"id", 0}, {"links", {1}}},
                                           Line(1, "Warden", "Well?", {2}),
                                           Line(2, "Player", "Wait.")})));
    auto& ui = g.Get<MultipleNpcDialogueUI>("/UI");
    Transform* warden = &g.Obj("/Warden").transform();
    Transform* crow = &g.Obj("/Crow").transform();
    struct Case {
        const char* name;
        bool conversation; // whether the conversation with the warden is on
        bool isPlayer;
        Transform* speaker;
        const char* panel;
    };
    const Case cases[] = {
        {"the player whose transform is the conversant's", true, true, warden, "/UI/Panel/Pc"},
        {"the conversant", true, false, warden, "/UI/Panel/Npc"},
        {"a third character", true, false, crow, "/UI/Panel/Crew"},
        {"a speaker without a transform", true, false, nullptr, "/UI/Panel/Crew"},
        {"a speaker without a transform and no conversant", false, false, nullptr, "/UI/Panel/Npc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.conversation && !Kit(g).isConversationActive()) {
            Begin(g);
            g.StepSeconds(2.1);
        }
        if (!c.conversation) Kit(g).StopConversation(), g.Step(2);
        ASSERT_EQ(Kit(g).isConversationActive(), c.conversation);
        talkwork::Subtitle s;
        s.speakerInfo.isPlayer = c.isPlayer;
        s.speakerInfo.transform = c.speaker;
        s.formattedText.text = c.name;
        ui.ShowSubtitle(s);
        EXPECT_EQ(g.Get<SubtitlePanel>(c.panel).text(), c.name);
        EXPECT_TRUE(Shown(g, c.panel) || !c.conversation);
    }
}

TEST(MultipleNpcDialogueUI, AnEmptyLineClearsAndHidesItsPanelButSetsThePortrait) {
    TestGame g(RegisterDialogue);
    StartRoom(g, Conversation(json::array({{{"id", 0}, {"links", {1}}},
                                           Line(1, "Warden", "Hm.", {2}),
                                           Line(2, "Warden", "[var=Missing]")})));
    Begin(g);
    g.StepSeconds(2.1);
    EXPECT_FALSE(g.Obj("/UI/Panel/Npc").activeSelf());
    EXPECT_EQ(g.Get<SubtitlePanel>("/UI/Panel/Npc").text(), "");
    EXPECT_EQ(g.Events("portrait").back()["image"], "face_warden");
}

TEST(MultipleNpcDialogueUI, ShownPanelsAndPortraitsAreDrawnInTheGUIPasses) {
    TestGame g(RegisterDialogue);
    StartRoom(g, ThreeVoices());
    Begin(g);
    g.Step();
    std::vector<std::string> texts, textures;
    for (const GuiDrawCommand& c : g.world().gui().drawList().commands) {
        if (!c.text.empty()) texts.push_back(c.text);
        if (!c.texture.empty()) textures.push_back(c.texture);
    }
    EXPECT_THAT(texts, testing::IsSupersetOf({"Warden", "Halt."}));
    EXPECT_THAT(textures, testing::ElementsAre("face_warden"));
}

} // namespace
} // namespace gloam::test
