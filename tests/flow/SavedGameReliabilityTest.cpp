// The saved game when things go wrong or time passes: a process killed while saving, hostile
// texts in the slot, a save made by an older database, and a save carried to a fresh engine.
#include "FlowScenes.h"
#include "kits/talkwork/TalkworkTestSupport.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace gloam;
using namespace gloam::test;
using talkwork::LuaValue;

namespace {

namespace fs = std::filesystem;

// Declared first in the tests that use it, so it is destroyed last: stores and games that hold a
// file in the folder are closed before the folder is removed with all its contents.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp writes the generated name over the X characters, so it needs a writable array
        // and not a pointer to a literal.
        char t[] = "/tmp/gloam-save-XXXXXX";
        path = mkdtemp(t);
    }
    ~TempDir() { fs::remove_all(path); }
};

// ---- a kill during a stream of saves

// The save text of save number `n`: a real one, some kilobytes long so that a write spans
// several database pages, different for every n.
class SaveTexts {
public:
    SaveTexts() {
        auto db = talkwork::ParseDialogueDatabase(kMainDatabase, "main.json");
        store_ = std::make_unique<talkwork::VariableStore>(std::move(*db.database));
    }
    // The text must depend on n alone, because the child and the parent each produce it from their
    // own copy of the store and the parent compares the two. That holds because each call
    // overwrites the counter and all 150 positions, leaving nothing of the previous n. For n = 7,
    // crate 3 gets "7 0 3 1 0 0 0".
    std::string For(int n) {
        store_->SetVariable("Counter", n);
        for (int i = 0; i < 150; ++i)
            store_->SetPersistentData("Level1:/Crate" + std::to_string(i) + ":position",
                                      std::to_string(n) + " 0 " + std::to_string(i) + " 1 0 0 0");
        return store_->GetSaveText();
    }

private:
    std::unique_ptr<talkwork::VariableStore> store_;
};

// The child: saves n, n+1, ... for ever, reporting each number once its write has returned.
[[noreturn]] void SaveForever(const fs::path& file, int first, int reportFd, SaveTexts& texts) {
    std::string error;
    // The child opens its own connection after the fork, since an SQLite connection must not be
    // carried from one process into another.
    auto prefs = SqlitePrefs::Open(file, &error);
    // _exit leaves at once, without running exit handlers or flushing the stdio buffers copied
    // from the parent. The codes 3 and 4 mark an ordinary exit, which the parent tells apart from
    // the kill.
    if (!prefs) _exit(3);
    for (int n = first;; ++n) {
        prefs->SetString("savedgame", texts.For(n));
        if (n % 5 == 0) prefs->Save(); // checkpoints too get interrupted
        // The report follows the write, so a number in the pipe proves that its save returned. The
        // reverse does not hold: a kill between the two lines leaves a finished save unreported.
        // An int is far below the pipe's atomic write size, so the parent cannot read half a
        // number.
        if (write(reportFd, &n, sizeof n) != sizeof n) _exit(4);
    }
}

TEST(SavedGameCrash, AProcessKilledWhileSavingLeavesTheOldOrTheNewSaveNeverATornOne) {
    TempDir dir;
    const fs::path file = dir.path / "prefs.sqlite";
    SaveTexts texts;
    // A fixed seed repeats the same sequence of delays from run to run; where in a save the kill
    // lands still depends on scheduling.
    std::mt19937 random(20240607);
    int next = 0;
    for (int round = 0; round < 15; ++round) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            // This call does not return, so everything after the if block runs in the parent
            // alone.
            SaveForever(file, next, pipeFds[1], texts);
        }
        // The parent must give up its copy of the write end. If it stayed open, the draining loop
        // below would wait for more data after the child's death, since a pipe reports its end
        // when no writer is left.
        close(pipeFds[1]);
        int last = -1;
        // Blocks until the first save is done, so the kill cannot come before there is something
        // to find. If the child exits early, the pipe closes, read returns 0 and the test stops
        // here.
        ASSERT_EQ(read(pipeFds[0], &last, sizeof last), static_cast<ssize_t>(sizeof last))
            << "the child saved nothing";
        usleep(std::uniform_int_distribution<int>(0, 40000)(random));
        kill(child, SIGKILL);
        int status = 0;
        // Waiting for the child makes sure it is gone, together with its file locks, before the
        // parent opens the same file. The status then shows whether it died by the signal; a child
        // that left through _exit fails the check.
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round;
        // Numbers written before the kill stay readable in the pipe after the writer's death.
        // Draining them moves last on to the final reported save, and read returns 0 once the pipe
        // is empty.
        for (int n; read(pipeFds[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n);)
            last = n;
        close(pipeFds[0]);

        std::string error;
        // The parent's connection is opened after the child's death and closed at the end of the
        // round, so none is open at the next fork. Opening also has to cope with whatever the kill
        // left on disk.
        auto prefs = SqlitePrefs::Open(file, &error);
        ASSERT_NE(prefs, nullptr) << "round " << round << ": " << error;
        const std::string stored = prefs->GetString("savedgame");
        // If 41 was the last number reported, the slot must hold exactly the text of 41, or that
        // of 42 if the kill fell between its write and its report. A mixture of the two, or any
        // shorter text, equals neither.
        const bool old = stored == texts.For(last);
        const bool fresh = stored == texts.For(last + 1); // written, not yet reported
        EXPECT_TRUE(old || fresh) << "round " << round << ": last reported save " << last
                                  << ", stored " << stored.size() << " bytes";
        auto db = talkwork::ParseDialogueDatabase(kMainDatabase, "main.json");
        talkwork::VariableStore check(std::move(*db.database));
        // Beyond comparing the text, this applies it to a new store, so that the surviving save is
        // shown to load and to carry the expected counter.
        ASSERT_TRUE(check.ApplySaveText(stored)) << "round " << round;
        EXPECT_EQ(check.GetVariable("Counter"), LuaValue(fresh ? last + 1 : last));
        // Save last + 1 may already be in the file, so the next round begins one past it: after 41
        // it begins at 43, and no number is used for two different saves.
        next = last + 2;
    }
}

// ---- hostile texts in the slot

std::vector<std::pair<const char*, std::string>> HostileTexts() {
    // Most rows put these assignments before the part that fails. A text that took effect up to
    // its failure would show as a changed Mood or as a switch to Level2, both of which the test
    // looks for.
    const std::string change =
        "Variable = {Mood = 'hijacked', SavedLevelName = 'Level2'}\nPersistent = {}\n";
    // The first two rows do not parse as Lua, so no part of them can run. The two endless rows
    // have no end of their own: the test finishes because applying a text is cut off at some
    // limit.
    return {
        {"a text cut short", "-- Talkwork save text 1\nVariable={\n[\"Mood\"]=\"sca"},
        {"another program's data", R"({"level": 2, "mood": "hijacked"})"},
        {"a failure half way", change + "error('damaged save')"},
        {"a call to io", change + "io.open('/tmp/gloam-hostile', 'w')"},
        {"a call to os", change + "os.execute('true')"},
        {"loading bytecode", change + "load(string.char(27) .. 'Lua')()"},
        {"bytecode as the text",
         talkwork::testing::CompiledChunk("Variable = {Mood = 'hijacked'}")},
        {"string.dump", change + "string.dump(print)"},
        {"debug", change + "debug.getinfo(1)"},
        {"an endless loop", change + "while true do end"},
        {"endless allocation", change + "local t = {} while true do t[#t + 1] = {} end"},
    };
}

TEST(SavedGameHostile, ATextThatFailsLeavesTheSceneAndTheStateAsTheyWere) {
    // One way for the slot's text to reach the kit: the component that takes it, whether the scene
    // has a level manager, and the operation that is called.
    struct Path {
        const char* what;
        json loader; // the component that takes the slot
        bool levelManager;
        const char* op;
    };
    const Path paths[] = {
        {"resume through the level manager", {{"type", "LoadGameScript"}}, true, "LoadGame"},
        {"resume in place", {{"type", "LoadGameScript"}}, false, "LoadGame"},
        {"variables only", {{"type", "LoadSavedData"}}, true, "LoadData"},
    };
    for (const Path& p : paths) {
        for (const auto& [what, text] : HostileTexts()) {
            // A new game for each of the 33 combinations of path and text, so that damage done by
            // one text cannot hide or cause a failure in the next.
            TestGame g{RegisterFlow};
            AddFlowScenes(g);
            json kit = KitObject("Level1");
            // Keeps just the first component of the kit object, which leaves the level manager out
            // and makes LoadGame take its in-place path.
            if (!p.levelManager) kit["components"] = json::array({kit["components"][0]});
            g.Scene("Room", json::array({kit,
                                         Object("Crate",
                                                json::array({{{"type", "PersistentPositionData"}}}),
                                                {1, 0, 2}),
                                         Object("Loader", json::array({p.loader}))}));
            g.UsePrefs(SqlitePrefs::OpenInMemory());
            g.prefs().SetString("savedgame", text);
            ASSERT_TRUE(g.Start("Room")) << g.ProblemText();
            g.Step();
            // Moves the state away from the database's initial value of 0. A load that reset the
            // database and then failed would bring Visits back to 0 and show up against the text
            // taken on the next line.
            Kit(g).RunText("Variable['Visits'] = 2");
            const std::string before = Kit(g).GetSaveText();

            ApplyInput(g, {{"call", {{"object", "/Loader"}, {"op", p.op}}}});
            g.Step(5);
            EXPECT_EQ(g.engine().ActiveSceneName(), "Room") << p.what << ", " << what;
            EXPECT_EQ(Kit(g).GetSaveText(), before) << p.what << ", " << what;
            EXPECT_GE(g.log().CountLevel(LogLevel::Warning), 1) << p.what << ", " << what;
            EXPECT_FALSE(fs::exists("/tmp/gloam-hostile")) << what;
            // A refused text must not leave the Lua state unusable either, for instance after a
            // loop was cut off or memory ran out.
            EXPECT_TRUE(Kit(g).RunText("Variable['Visits'] = 3")) << "still usable: " << what;
        }
    }
}

// A slot too large for a save text is measured, not read, on every path that takes it; and
// a save that would be too large to apply keeps the last good one.
TEST(SavedGameHostile, AnOversizedSlotIsNotReadAndAnOversizedSaveKeepsTheLastOne) {
    for (const char* op : {"LoadGame", "LoadData"}) {
        SCOPED_TRACE(op);
        TestGame g{RegisterFlow};
        AddFlowScenes(g);
        g.Scene("Room",
                json::array({KitObject("Level1"),
                             Object("Loader", json::array({{{"type", "LoadGameScript"}},
                                                           {{"type", "LoadSavedData"}}}))}));
        g.UsePrefs(SqlitePrefs::OpenInMemory());
        // The text is valid Lua, an assignment followed by one long comment, so its size is the
        // sole reason to refuse it, and Visits would become 9 if it ran. Its length is 9 * 1048576
        // + 25 = 9437209 bytes, against a limit of 8 * 1048576 = 8388608.
        g.prefs().SetString("savedgame", "Variable['Visits'] = 9 --" + std::string(9 << 20, 'x'));
        ASSERT_EQ(g.prefs().TextSize("savedgame"), (9u << 20) + 25);
        ASSERT_TRUE(g.Start("Room")) << g.ProblemText();
        g.Step();
        ApplyInput(g, {{"call", {{"object", "/Loader"}, {"op", op}}}});
        g.Step(5);
        EXPECT_TRUE(g.log().Contains(
            LogLevel::Warning,
            std::string(op == std::string("LoadGame") ? "LoadGameScript" : "LoadSavedData") +
                " on /Loader: the saved game in 'savedgame' is 9437209 bytes, more than the "
                "8388608 a save text may be; it was not read"));
        // Not even a reset may be recorded: the size has to be checked before the database is
        // touched, or the refusal would cost the player the current state.
        EXPECT_EQ(g.Count("talkwork.apply") + g.Count("talkwork.reset"), 0u);
        EXPECT_EQ(Var(g, "Visits"), LuaValue(0));
    }

    TestGame g{RegisterFlow};
    AddFlowScenes(g);
    g.UsePrefs(SqlitePrefs::OpenInMemory());
    ASSERT_TRUE(g.Start("Level1")) << g.ProblemText();
    g.StepSeconds(1.1);
    ASSERT_TRUE(HasSave(g));
    // The automatic save is due after one second, so 1.1 seconds yield a proper save to compare
    // with before the state is made too large.
    const std::string good = Slot(g);
    ASSERT_TRUE(Kit(g).RunText("for i = 1, 250000 do Variable[i] = i end"));
    ApplyInput(g, {{"call", {{"object", "/Saver"}, {"op", "SaveNow"}}}});
    EXPECT_EQ(Slot(g), good);
    EXPECT_TRUE(g.log().Contains(LogLevel::Warning, "SaveOnStart on /Saver: the game was not "
                                                    "saved; the save in 'savedgame' is kept"));
}

// ---- a save from an older database

TEST(SavedGameUpgrade, ASaveFromAnOlderDatabaseAppliesWhatStillFits) {
    TempDir dir;
    const fs::path file = dir.path / "prefs.sqlite";
    std::string error;
    {
        // The inner scope ends the first game and closes its store, so the second game reads the
        // slot from the file as a later run would.
        TestGame g{RegisterFlow};
        AddFlowScenes(g);
        g.UsePrefs(SqlitePrefs::Open(file, &error));
        ASSERT_TRUE(g.Start("Level1")) << g.ProblemText();
        g.Step();
        Kit(g).RunText("Variable['Visits'] = 4; Variable['Alert'] = true; "
                       "SetQuestState('Escape', 'active'); SetQuestState('Lights', 'success')");
        g.StepSeconds(1.1);
        ASSERT_TRUE(HasSave(g));
    }
    // The next version: "Lights" and "Alert" are gone, "Hide" and "Courage" are new.
    TestGame g{RegisterFlow};
    // The scenes are added by hand here because AddFlowScenes would bring in the default database.
    // Of the saved state, Visits and Escape still have a counterpart, while Lights and Alert have
    // none. A quest without one is dropped, and a variable without one is kept.
    AddDatabase(g, R"({"name": "main",
        "quests": [{"name": "Escape"}, {"name": "Hide", "state": "active"}],
        "variables": [{"name": "Visits", "value": 0}, {"name": "Courage", "value": 1}]})");
    g.Scene("Menu", Menu()).Scene("Level1", Level()).Scene("Level2", Level());
    g.UsePrefs(SqlitePrefs::Open(file, &error));
    ASSERT_TRUE(g.Start("Menu")) << g.ProblemText();
    g.Step();
    Click(g, "/Continue");
    g.Step(5);
    EXPECT_EQ(g.engine().ActiveSceneName(), "Level1");
    EXPECT_EQ(Var(g, "Visits"), LuaValue(4));
    EXPECT_EQ(Var(g, "Courage"), LuaValue(1)) << "gained since the save";
    EXPECT_EQ(Var(g, "Alert"), LuaValue(true)) << "variables are free-form and kept";
    EXPECT_EQ(Kit(g).store().GetQuestState("Escape"), "active");
    EXPECT_EQ(Kit(g).store().GetQuestState("Hide"), "active") << "gained since the save";
    EXPECT_EQ(Kit(g).store().GetQuestState("Lights"), "") << "no longer in the database";
}

// ---- round trip to a fresh engine

TEST(SavedGameRoundTrip, AFreshEngineResumesTheSameVariablesQuestsPositionsAndActiveStates) {
    TempDir dir;
    const fs::path file = dir.path / "prefs.sqlite";
    std::string error;
    json extra = json::array(
        {Object("Player", json::array({{{"type", "PersistentPlayerData"}}}), {0, 0, 0}),
         Object("Barrel", json::array({{{"type", "PersistentDestructible"}}})),
         Object("Door",
                json::array({{{"type", "PersistentActiveData"}, {"target", "/Door/Leaf"}}}))});
    // These indexes follow the order of the array above: 0 is the player and 2 the door. The leaf
    // is a child object, so it can be switched off while the door, which carries the component
    // that records it, stays active.
    extra[0]["tag"] = "Player";
    extra[2]["children"] = json::array({{{"name", "Leaf"}}});
    // Both games are set up by the same steps on the same file, so the saved text is all that
    // differs between them. Level takes its argument by value, so extra is still whole for the
    // second call.
    auto play = [&](TestGame& g) {
        AddDatabase(g);
        g.Scene("Menu", Menu()).Scene("Level1", Level()).Scene("Level2", Level(extra));
        g.UsePrefs(SqlitePrefs::Open(file, &error));
    };
    std::string saved;
    Vec3 playerAt;
    {
        TestGame g{RegisterFlow};
        play(g);
        ASSERT_TRUE(g.Start("Level2")) << g.ProblemText();
        g.Step();
        // All changes up to the wait of 1.1 seconds must come before the automatic save, which
        // records the state as it is at that moment. Values such as 0.1 check that the save text
        // keeps enough digits for fractions.
        Kit(g).RunText(R"lua(Variable['Visits'] = 12; Variable['Mood'] = 'afraid'
            Variable['Ratio'] = 0.1; SetQuestState('Escape', 'success')
            SetRelationship('Player', 'Player', 3))lua");
        g.Obj("/Crate").transform().SetPosition(Vec3(0.1f, 2.2f, -3.3f));
        g.Obj("/Lamp").SetActive(false);
        g.Obj("/Door/Leaf").SetActive(false);
        g.Obj("/Player").transform().SetPosition(Vec3(5, 0, -1));
        playerAt = g.Obj("/Player").transform().position();
        // A destroyed object has no state left to read at save time, so its absence must be
        // recorded and carried out again when the level is loaded.
        g.world().Destroy(g.Obj("/Barrel"));
        g.StepSeconds(1.1);
        saved = Slot(g);
        ASSERT_FALSE(saved.empty());
    }
    TestGame g{RegisterFlow};
    play(g);
    ASSERT_TRUE(g.Start("Menu")) << g.ProblemText();
    g.Step();
    Click(g, "/ContinueWidget");
    g.Step(5);
    EXPECT_EQ(g.engine().ActiveSceneName(), "Level2");
    EXPECT_EQ(Var(g, "Visits"), LuaValue(12));
    EXPECT_EQ(Var(g, "Mood"), LuaValue("afraid"));
    EXPECT_EQ(Var(g, "Ratio"), LuaValue(0.1));
    EXPECT_EQ(Kit(g).store().GetQuestState("Escape"), "success");
    EXPECT_EQ(Kit(g).store().GetQuestState("Lights"), "active");
    EXPECT_EQ(g.Obj("/Crate").transform().position(), Vec3(0.1f, 2.2f, -3.3f));
    EXPECT_EQ(g.Obj("/Player").transform().position(), playerAt);
    EXPECT_FALSE(g.Obj("/Lamp").activeSelf());
    EXPECT_FALSE(g.Obj("/Door/Leaf").activeSelf());
    EXPECT_EQ(g.world().Find("/Barrel"), nullptr);
    // Streaming front() is fine with an empty log, because GoogleTest evaluates the message just
    // when the check fails, and then there is at least one line.
    EXPECT_TRUE(g.log().lines.empty()) << g.log().lines.front().text;
    EXPECT_EQ(Kit(g).GetSaveText(), saved) << "the state the fresh engine holds is the one saved";
}

} // namespace
