// The per-scene hooks: the continue-button mode, the quest tracker shown or hidden, the
// conversation UI connected.
#include "DialogueScenes.h"
#include "dialogue/MultipleNpcDialogueUI.h"
#include "kits/talkwork/QuestTrackerList.h"

namespace gloam::test {
namespace {

// Starts a scene holding the kit and a hook component, steps once, and reads what the hook changed
// on the kit or on another object. The first two tests build small scenes of their own, so that
// the starting state can differ from the expected one. The last uses the full room from
// `StartRoom`, whose hooks object names `/UI`. No conversation is started here.
TEST(DialogueHooks, TheContinueSettingWritesAlwaysOrNeverOverAnyEarlierMode) {
    using talkwork::ContinueButtonMode;
    for (bool use : {true, false}) {
        SCOPED_TRACE(use ? "true" : "false");
        TestGame g(RegisterDialogue);
        AddDatabase(g);
        json kit = KitObject();
        // The kit starts in a third mode, so the true and the false case both have to write a
        // value to pass.
        kit["components"][0]["displaySettings"] = {
            {"subtitleSettings", {{"continueButton", "OptionalBeforeResponseMenu"}}}};
        g.Scene("Room",
                json::array({kit, Obj("Hooks", {Comp("ContinueButtonSetting",
                                                     {{"useContinueButtonThisLevel", use}})})}));
        ASSERT_TRUE(g.Start()) << g.ProblemText();
        g.Step();
        EXPECT_EQ(Kit(g).displaySettings.subtitleSettings.continueButton,
                  use ? ContinueButtonMode::Always : ContinueButtonMode::Never);
    }
}

TEST(DialogueHooks, TheQuestTrackerIsShownExactlyWhenTheSettingIsFalse) {
    for (bool disable : {true, false}) {
        SCOPED_TRACE(disable ? "disable" : "show");
        TestGame g(RegisterDialogue);
        AddDatabase(g);
        // The list starts the other way round.
        g.Scene("Room",
                json::array({KitObject(),
                             Obj("HUD", {Comp("QuestTrackerList", {{"container", "/HUD/List"}})},
                                 {Obj("List", json::array(), json::array(), disable)}),
                             Obj("Hooks", {Comp("DisableQuestTrackerHUD",
                                                {{"disableQuestTracker", disable}})})}));
        ASSERT_TRUE(g.Start()) << g.ProblemText();
        g.Step();
        // `Obj` takes `disable` as the starting active flag of `/HUD/List`: with true the list
        // starts shown and must end hidden, with false the reverse.
        EXPECT_EQ(g.Obj("/HUD/List").activeSelf(), !disable);
        // The list shows the active quest.
        EXPECT_EQ(g.Get<talkwork::QuestTrackerList>("/HUD").lines(),
                  (std::vector<std::string>{"Lights"}));
    }
}

TEST(DialogueHooks, TheConnectedObjectsConversationUIIsTheOneTheKitUses) {
    TestGame g(RegisterDialogue);
    StartRoom(g, Conversation(json::array({{{"id", 0}}})));
    // `/UI` also carries a `CanvasDialogueUI`, so comparing addresses shows which of its two
    // components the kit picked.
    EXPECT_EQ(Kit(g).conversationUI(), &g.Get<MultipleNpcDialogueUI>("/UI"));
    // An object without a conversation UI is refused and the one in use stays.
    EXPECT_FALSE(Kit(g).SetDialogueUI(&g.Obj("/Crow")));
    EXPECT_EQ(Kit(g).conversationUI(), &g.Get<MultipleNpcDialogueUI>("/UI"));
}

} // namespace
} // namespace gloam::test
