// The variable store: initial values, scripts, save text round trips, databases old and new,
// resets and the persistent records.
#include "kits/talkwork/TalkworkTestSupport.h"
#include "kits/talkwork/VariableStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace gloam::talkwork {
namespace {

using testing::LogRecord;
using testing::MainDatabase;
using testing::ParsedDatabase;
using testing::TestSettings;

// Each test gets its own log and store. The log is declared first because the store's sink points
// to it: members are destroyed in reverse order, so the log outlives the store that writes to it.
class VariableStoreTest : public ::testing::Test {
protected:
    LogRecord log;
    VariableStore store{MainDatabase(), TestSettings(), log.Sink()};

    // Runs Lua assertions in the store; fails the test with the log when one fails.
    void ExpectLua(const std::string& script) { EXPECT_TRUE(store.RunText(script)) << log.All(); }
};

TEST_F(VariableStoreTest, StartsWithTheDatabasesInitialValues) {
    EXPECT_EQ(store.GetVariable("Alert"), LuaValue(false));
    EXPECT_EQ(store.GetVariable("Visits"), LuaValue(0));
    EXPECT_EQ(store.GetVariable("Mood"), LuaValue("calm"));
    EXPECT_EQ(store.GetVariable("Ratio"), LuaValue(0.5));
    // Three kinds of absence differ: an unknown variable is nil, an unknown quest has the empty
    // state, and a known quest whose entry gives no state starts as "unassigned".
    EXPECT_TRUE(store.GetVariable("Missing").IsNil());
    EXPECT_EQ(store.GetQuestState("Find the key"), "unassigned");
    EXPECT_EQ(store.GetQuestState("Open the door"), "active");
    EXPECT_EQ(store.GetQuestState("No such quest"), "");
    // Comparing two tables with == in Lua asks whether they are the same table, so Item is a
    // second name for Quest and not a copy. The next calls return nil only for tables without a
    // single entry.
    ExpectLua(R"lua(
        assert(Actor["Player"].Name == "Player" and Actor["Player"].Health == 100)
        assert(Actor["Ghost"].Name == "Ghost")
        assert(Quest["Find the key"].Description == "The cellar key is lost.")
        assert(Item == Quest)
        assert(next(Relationship) == nil and next(Status) == nil and next(Persistent) == nil)
    )lua");
    // Asking for missing variables and quests is no error, so nothing may have been logged up to
    // here.
    EXPECT_TRUE(log.lines.empty()) << log.All();
}

TEST_F(VariableStoreTest, ScriptsAndTheHostSeeTheSameTables) {
    // The host writes first and the script checks, then the script writes and the host checks, so
    // both directions are covered. A pair without a relationship reads as 0 and one without a
    // status as an empty text.
    ASSERT_TRUE(store.SetVariable("Alert", true));
    ASSERT_TRUE(store.SetQuestState("Find the key", "active"));
    ASSERT_TRUE(store.SetPersistentData("door", "open"));
    ExpectLua(R"lua(
        assert(Variable["Alert"] == true)
        assert(GetQuestState("Find the key") == "active" and Item["Find the key"].State == "active")
        assert(Persistent["door"] == "open")
        Variable["Visits"] = Variable["Visits"] + 1
        SetQuestState("Open the door", "success")
        SetRelationship("Guard", "Player", -5)
        SetStatus("Player", "Find the key", "told")
        assert(GetRelationship("Guard", "Player") == -5 and GetRelationship("Guard", "Ghost") == 0)
        assert(GetStatus("Player", "Find the key") == "told" and GetStatus("Ghost", "Guard") == "")
        Persistent["lamp"] = "broken"
    )lua");
    EXPECT_EQ(store.GetVariable("Visits"), LuaValue(1));
    EXPECT_EQ(store.GetQuestState("Open the door"), "success");
    EXPECT_EQ(store.GetPersistentData("lamp"), "broken");
    EXPECT_EQ(store.GetPersistentData("nothing"), std::nullopt);
    // Setting a variable to nil takes it away again, since a Lua table cannot hold nil as a value.
    ASSERT_TRUE(store.SetVariable("Alert", LuaValue()));
    EXPECT_TRUE(store.GetVariable("Alert").IsNil());
}

TEST_F(VariableStoreTest, RefusesUnknownQuestsAndStatesWithAMessage) {
    EXPECT_FALSE(store.SetQuestState("No such quest", "active"));
    EXPECT_TRUE(log.Contains("quest \"No such quest\" not changed: there is no such quest"));
    // The misspelling is intended. The host's call answers with false and a log line, while the
    // same mistake in a script raises a Lua error, which ends the script and makes RunText return
    // false.
    EXPECT_FALSE(store.SetQuestState("Find the key", "actve"));
    EXPECT_TRUE(log.Contains("unknown quest state \"actve\""));
    EXPECT_EQ(store.GetQuestState("Find the key"), "unassigned");
    EXPECT_FALSE(store.RunText("SetQuestState('Find the key', 'done')"));
    EXPECT_TRUE(log.Contains("SetQuestState: unknown quest state done"));
}

TEST_F(VariableStoreTest, ReportsScriptErrorsInTheLogAndCarriesOn) {
    // The error stands on the second line of the text, and the log must say "script:2", so line
    // numbers count within the text that was handed in.
    EXPECT_FALSE(store.RunText("Variable['Alert'] = true\nerror('broken entry')"));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("Talkwork: script error: script:2: broken entry"),
              std::string::npos)
        << log.All();
    EXPECT_TRUE(store.RunText("Variable['Visits'] = 3"));
    EXPECT_EQ(store.GetVariable("Visits"), LuaValue(3));
}

TEST_F(VariableStoreTest, GivesScriptsThatReplaceTheBaseTablesTablesAgain) {
    // All three replacements are legal Lua, so the script succeeds. The host's calls and the next
    // script must find proper tables all the same, with Item and Quest being one table again.
    ExpectLua("Variable = 5 Quest = nil Persistent = 'x'");
    EXPECT_TRUE(store.SetVariable("Alert", true));
    EXPECT_TRUE(store.SetPersistentData("door", "open"));
    ExpectLua("assert(Variable.Alert == true and Item == Quest and type(Quest) == 'table')");
}

TEST_F(VariableStoreTest, SavesNoTableMetamethodsAndRunsNoneWhileSaving) {
    // If a lookup went through this metatable, a missing name would loop for ever and a walk with
    // pairs would raise an error. Saving and GetVariable therefore have to read the table's raw
    // entries, and the missing name below must simply give nil.
    ExpectLua(R"lua(
        setmetatable(Variable, {__index = function() while true do end end,
                                __pairs = function() error("pairs ran") end})
        Variable["Alert"] = true
    )lua");
    const std::string text = store.GetSaveText();
    EXPECT_NE(text.find("[\"Alert\"]=true"), std::string::npos) << text;
    EXPECT_EQ(store.GetVariable("NotThere"), LuaValue());
    EXPECT_TRUE(log.lines.empty()) << log.All();
}

// Values chosen to catch lossy numbers and quoting that lets text out of its string.
std::vector<std::pair<std::string, LuaValue>> TrickyValues() {
    // One string with every byte value, among them the zero byte, quotes, backslash and line ends.
    // The counter is an int because an 8-bit one would wrap round before reaching 256 and never
    // end the loop.
    std::string allBytes;
    for (int c = 0; c < 256; ++c)
        allBytes += static_cast<char>(c);
    // DigitAfterControl guards the escapes: byte 1 written as \1 before "23" would be read back as
    // \123, a single "{". Nul is given its length, since a plain C string would end at the zero
    // byte. The breakout texts try to end their string and set Injected, which a later check
    // expects to be nil. WholeFloat has to come back as the float 2.0, not the integer 2.
    return {
        {"Alert", true},
        {"Visits", LuaValue(std::numeric_limits<std::int64_t>::min())},
        {"Max", LuaValue(std::numeric_limits<std::int64_t>::max())},
        {"Exact", LuaValue(std::int64_t{9007199254740993})}, // 2^53 + 1: lost as a double
        {"Tenth", 0.1},
        {"Third", 1.0 / 3.0},
        {"WholeFloat", 2.0},
        {"NegativeZero", -0.0},
        {"Tiny", 5e-324},
        {"Huge", 1.7976931348623157e308},
        {"Infinite", std::numeric_limits<double>::infinity()},
        {"NegativeInfinite", -std::numeric_limits<double>::infinity()},
        {"Bytes", allBytes},
        {"Breakout", "\"]] Variable['Injected'] = true --"},
        {"NewlineBreakout", "x\"\nVariable[\"Injected\"]=true\n--"},
        {"EscapeBreakout", "\\\"; Variable.Injected = true; --"},
        {"LongBracket", "]==] Variable.Injected = true --[==["},
        {"DigitAfterControl", std::string("\x01") + "23"},
        {"Nul", std::string("a\0b", 3)},
        {"Russian", "Дверь заперта"},
        {"Empty", ""},
        {std::string("key \"with\" quotes\n]]"), "value"},
        {allBytes, "all bytes as a key"},
    };
}

// Returns nothing because the ASSERT macros need a void function. A failure in here leaves only
// this helper, and the test calling it goes on.
void SetRichState(VariableStore& store) {
    for (const auto& [name, value] : TrickyValues())
        ASSERT_TRUE(store.SetVariable(name, value));
    // NaN is kept out of TrickyValues because it is not equal to itself, so the loop comparing
    // every restored value would fail on it. It gets an isnan check instead.
    ASSERT_TRUE(store.SetVariable("NaN", std::numeric_limits<double>::quiet_NaN()));
    ASSERT_TRUE(store.SetQuestState("Find the key", "success"));
    ASSERT_TRUE(store.SetPersistentData("/Cellar/Door", "open;angle=90"));
    ASSERT_TRUE(store.SetPersistentData("player", "pos=1,0,3"));
    ASSERT_TRUE(store.SetVariable("SavedLevelName", "Cellar"));
    // Fields, links and keys that are numbers are set by a script, as the host's calls here take
    // names as text. The numeric keys include a negative fraction and infinity; NaN is missing
    // because Lua does not accept it as a key.
    ASSERT_TRUE(store.RunText(R"lua(
        Actor["Player"].Health = 42.5
        Actor["Guard"].Mood = "angry"
        Quest["Open the door"].Attempts = 3
        SetRelationship("Guard", "Player", -10)
        SetRelationship("Player", "Ghost", 0.25)
        SetStatus("Player", "Find the key", "told")
        Variable[7] = "seven"
        Variable[-1.5] = "negative key"
        Variable[1/0] = "infinite key"
    )lua"));
}

TEST_F(VariableStoreTest, RestoresEverySavedValueExactlyInANewStore) {
    SetRichState(store);
    const std::string text = store.GetSaveText();

    // The second store has a log of its own, so a complaint during the restore cannot be mixed up
    // with lines from building the state.
    LogRecord otherLog;
    VariableStore restored(MainDatabase(), TestSettings(), otherLog.Sink());
    ASSERT_TRUE(restored.ApplySaveText(text)) << otherLog.All();
    // Saving the restored store must give the same text again, byte for byte. This also covers
    // entries that are not checked one by one below.
    EXPECT_EQ(restored.GetSaveText(), text);

    for (const auto& [name, value] : TrickyValues()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(restored.GetVariable(name), value);
    }
    // -0.0 == 0.0 holds, so the comparison in the loop cannot see a lost sign. Only the sign bit
    // shows it.
    EXPECT_TRUE(std::signbit(restored.GetVariable("NegativeZero").AsNumber()));
    EXPECT_TRUE(std::isnan(restored.GetVariable("NaN").AsNumber()));
    EXPECT_TRUE(restored.GetVariable("Injected").IsNil());
    EXPECT_EQ(restored.GetVariable("SavedLevelName"), LuaValue("Cellar"));
    EXPECT_EQ(restored.GetQuestState("Find the key"), "success");
    EXPECT_EQ(restored.GetPersistentData("/Cellar/Door"), "open;angle=90");
    // Equality in Lua does not tell 2 from 2.0, so math.type checks that numbers kept their kind:
    // Guard's Health of 80 stays an integer and WholeFloat a float.
    EXPECT_TRUE(restored.RunText(R"lua(
        assert(Actor["Player"].Health == 42.5 and math.type(Actor["Guard"].Health) == "integer")
        assert(Actor["Guard"].Mood == "angry" and Quest["Open the door"].Attempts == 3)
        assert(GetRelationship("Guard", "Player") == -10)
        assert(GetRelationship("Player", "Ghost") == 0.25)
        assert(GetStatus("Player", "Find the key") == "told")
        assert(Variable[7] == "seven" and Variable[-1.5] == "negative key")
        assert(Variable[1/0] == "infinite key")
        assert(math.type(Variable["WholeFloat"]) == "float")
        assert(Item == Quest)
    )lua"))
        << otherLog.All();
    EXPECT_TRUE(otherLog.lines.empty()) << otherLog.All();
}

TEST_F(VariableStoreTest, GivesEqualStatesEqualTextsWhateverTheOrderOfChanges) {
    VariableStore other(MainDatabase(), TestSettings(), log.Sink());
    // The same 300 variables go into the two stores in opposite orders. A Lua table's walking
    // order can depend on the order of insertion, so equal texts require sorting. Every third
    // value is a float, such as 1.5 for v3, and the rest are integers.
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(store.SetVariable("v" + std::to_string(i),
                                      i % 3 == 0 ? LuaValue(i * 0.5) : LuaValue(i)));
    for (int i = 299; i >= 0; --i)
        ASSERT_TRUE(other.SetVariable("v" + std::to_string(i),
                                      i % 3 == 0 ? LuaValue(i * 0.5) : LuaValue(i)));
    // A detour through other values leaves no trace.
    ASSERT_TRUE(other.SetVariable("Alert", "temporary"));
    ASSERT_TRUE(other.SetVariable("Alert", false));
    ASSERT_TRUE(
        store.RunText("SetStatus('Guard', 'Player', 'a') SetStatus('Guard', 'Ghost', 'b')"));
    ASSERT_TRUE(
        other.RunText("SetStatus('Guard', 'Ghost', 'b') SetStatus('Guard', 'Player', 'a')"));

    const std::string text = store.GetSaveText();
    EXPECT_EQ(text, other.GetSaveText());
    // Saving twice gives the same text, so taking a save text must not change the state.
    EXPECT_EQ(text, store.GetSaveText());
    // Sorted: numbers before texts, texts in byte order.
    EXPECT_LT(text.find("[\"v10\"]"), text.find("[\"v2\"]"));
}

TEST_F(VariableStoreTest, WritesAReadableScript) {
    const std::string text = store.GetSaveText();
    // rfind with position 0 can only match at the very start, so this asks whether the text begins
    // with the header line.
    EXPECT_EQ(text.rfind("-- Talkwork save text 1\n", 0), 0u);
    // The database lists Alert, Visits, Mood, Ratio, but the text has them sorted by name, one to
    // a line. Quest records, checked next, are written on a single line each.
    EXPECT_NE(text.find("Variable={\n[\"Alert\"]=false,\n[\"Mood\"]=\"calm\",\n[\"Ratio\"]=0.5,\n"
                        "[\"Visits\"]=0,\n}\n"),
              std::string::npos)
        << text;
    EXPECT_NE(
        text.find("[\"Open the door\"]={[\"Name\"]=\"Open the door\",[\"State\"]=\"active\",}"),
        std::string::npos)
        << text;
}

// The main database as it was one release earlier: "Removed" and "Old quest" are gone since,
// "Gained", "New quest", the actor "Stranger" and the quest field "Reward" are new.
DialogueDatabase OldMainDatabase() {
    // The actor Hermit is also gone from the newer database. OldSaveText gives him a relationship
    // to show what becomes of links to a removed actor.
    return ParsedDatabase(R"({
      "name": "main",
      "actors": [{"name": "Player", "fields": {"Health": 100}}, {"name": "Guard"},
                 {"name": "Hermit"}],
      "quests": [{"name": "Find the key"}, {"name": "Old quest", "state": "active"}],
      "variables": [{"name": "Alert", "value": false}, {"name": "Removed", "value": 1}]
    })");
}

DialogueDatabase NewMainDatabase() {
    return ParsedDatabase(R"({
      "name": "main",
      "actors": [{"name": "Player", "fields": {"Health": 100}}, {"name": "Guard"},
                 {"name": "Stranger"}],
      "quests": [{"name": "Find the key", "fields": {"Reward": "lamp"}},
                 {"name": "New quest", "state": "unassigned"}],
      "variables": [{"name": "Alert", "value": false}, {"name": "Gained", "value": "initial"}]
    })");
}

// The text comes from a real store holding the old database, so it follows the current save format
// without a stored sample. Links are made in pairs, one end that survives the change and one that
// does not: Guard beside Hermit, "Find the key" beside "Old quest".
std::string OldSaveText() {
    VariableStore old(OldMainDatabase(), TestSettings());
    old.SetVariable("Alert", true);
    old.SetVariable("Removed", 5);
    old.SetQuestState("Find the key", "active");
    old.SetQuestState("Old quest", "success");
    old.RunText(R"lua(
        Actor["Player"].Health = 60
        SetRelationship("Hermit", "Player", 7)
        SetRelationship("Guard", "Player", 3)
        SetStatus("Player", "Old quest", "done")
        SetStatus("Player", "Find the key", "asked")
    )lua");
    return old.GetSaveText();
}

TEST(VariableStoreOldSaves, ApplyWhatStillFitsTheDatabase) {
    LogRecord log;
    VariableStore store(NewMainDatabase(), TestSettings(), log.Sink());
    // The apply succeeds and logs nothing although parts of the text are dropped: an outdated save
    // is an ordinary case and not an error.
    ASSERT_TRUE(store.ApplySaveText(OldSaveText())) << log.All();

    EXPECT_EQ(store.GetVariable("Alert"), LuaValue(true));
    EXPECT_EQ(store.GetQuestState("Find the key"), "active");
    // Gained since the save: initial values.
    EXPECT_EQ(store.GetVariable("Gained"), LuaValue("initial"));
    EXPECT_EQ(store.GetQuestState("New quest"), "unassigned");
    // Variables are free-form (scripts and the level manager make their own), so a removed
    // one is kept; records the database no longer defines are not.
    EXPECT_EQ(store.GetVariable("Removed"), LuaValue(5));
    // The text says "success" for this quest, but the database no longer defines it, so it reads
    // like any unknown quest.
    EXPECT_EQ(store.GetQuestState("Old quest"), "");
    // Records are merged field by field: Health comes from the save, while Reward, which the save
    // never had, is filled in from the database.
    EXPECT_TRUE(store.RunText(R"lua(
        assert(Actor["Player"].Health == 60)
        assert(Actor["Stranger"].Name == "Stranger" and Actor["Hermit"] == nil)
        assert(Quest["Find the key"].Reward == "lamp", "a field gained since the save")
        assert(GetRelationship("Guard", "Player") == 3)
        assert(Relationship["Hermit"] == nil, "links to a removed actor go")
        assert(GetStatus("Player", "Find the key") == "asked")
        assert(Status["Player"]["Old quest"] == nil, "links to a removed quest go")
    )lua"))
        << log.All();
    EXPECT_TRUE(log.lines.empty()) << log.All();
}

TEST(VariableStoreOldSaves, LeaveOutWhatTheDatabaseGainedWhenSetToApplyTheTextAlone) {
    VariableStoreSettings settings = TestSettings();
    // With the setting off, the database's new entries stay out even though this store's own
    // database defines them. That covers whole entries, such as Gained and "New quest", as well as
    // the new field Reward inside a quest that the text does contain.
    settings.addNewDatabaseEntriesOnApply = false;
    LogRecord log;
    VariableStore store(NewMainDatabase(), settings, log.Sink());
    ASSERT_TRUE(store.ApplySaveText(OldSaveText())) << log.All();
    EXPECT_EQ(store.GetVariable("Alert"), LuaValue(true));
    EXPECT_TRUE(store.GetVariable("Gained").IsNil());
    EXPECT_EQ(store.GetQuestState("New quest"), "");
    EXPECT_TRUE(store.RunText("assert(Quest['Find the key'].Reward == nil)")) << log.All();
}

TEST(VariableStoreOldSaves, ApplyHandWrittenTextsThatSetSomeValuesOnly) {
    LogRecord log;
    VariableStore store(MainDatabase(), TestSettings(), log.Sink());
    ASSERT_TRUE(store.SetVariable("Visits", 9));
    // The second statement sets a field of a quest that the text never creates. It can only run
    // because the quest's record is already in the table at that time; otherwise Lua would fail on
    // indexing nil.
    ASSERT_TRUE(store.ApplySaveText("Variable[\"Alert\"] = true\nQuest[\"Find the key\"].State = "
                                    "\"failure\""))
        << log.All();
    EXPECT_EQ(store.GetVariable("Alert"), LuaValue(true));
    EXPECT_EQ(store.GetQuestState("Find the key"), "failure");
    EXPECT_EQ(store.GetVariable("Visits"), LuaValue(0)); // reset first, then applied
}

DialogueDatabase ExtraDatabase() {
    // Alert is defined in the main database too, here with a text for its value. Whichever
    // definition is used can thus be told from the result.
    return ParsedDatabase(R"({
      "name": "chapter2",
      "actors": [{"name": "Nun"}],
      "quests": [{"name": "Light the candles"}],
      "variables": [{"name": "Candles", "value": 0}, {"name": "Alert", "value": "ignored"}]
    })");
}

TEST_F(VariableStoreTest, AddsADatabaseWithoutTouchingValuesAlreadyThere) {
    // True is neither the main database's false nor the added one's "ignored", so it shows that
    // adding a database keeps the current value and does not fall back to either initial one.
    ASSERT_TRUE(store.SetVariable("Alert", true));
    ASSERT_TRUE(store.AddDatabase(ExtraDatabase()));
    EXPECT_EQ(store.GetVariable("Alert"), LuaValue(true));
    EXPECT_EQ(store.GetVariable("Candles"), LuaValue(0));
    EXPECT_EQ(store.GetQuestState("Light the candles"), "unassigned");
    EXPECT_EQ(store.LoadedDatabaseNames(), (std::vector<std::string>{"main", "chapter2"}));

    // A database is recognised by its name, and a second one with the same name is refused with a
    // log line.
    EXPECT_FALSE(store.AddDatabase(ExtraDatabase()));
    EXPECT_TRUE(log.Contains("database \"chapter2\" is already loaded"));
}

TEST_F(VariableStoreTest, ResetKeepingLoadedDatabasesRestoresAllTheirInitialValues) {
    ASSERT_TRUE(store.AddDatabase(ExtraDatabase()));
    ASSERT_TRUE(store.SetVariable("Alert", true));
    ASSERT_TRUE(store.SetVariable("Candles", 4));
    ASSERT_TRUE(store.SetVariable("Scratch", "made by a script"));
    ASSERT_TRUE(store.SetQuestState("Light the candles", "active"));

    // The added database stays loaded and its entries return to their initial values, but Scratch
    // belongs to no database and disappears.
    store.ResetDatabase(ResetOption::KeepLoadedDatabases);
    EXPECT_EQ(store.GetVariable("Alert"), LuaValue(false)); // the first definition wins
    EXPECT_EQ(store.GetVariable("Candles"), LuaValue(0));
    EXPECT_TRUE(store.GetVariable("Scratch").IsNil());
    EXPECT_EQ(store.GetQuestState("Light the candles"), "unassigned");
    EXPECT_EQ(store.LoadedDatabaseNames(), (std::vector<std::string>{"main", "chapter2"}));
}

TEST_F(VariableStoreTest, ResetToTheDefaultDatabaseUnloadsAddedOnes) {
    ASSERT_TRUE(store.AddDatabase(ExtraDatabase()));
    ASSERT_TRUE(store.SetVariable("Visits", 4));
    // Unloading takes the added database's variables and quests with it, so Candles becomes nil
    // and its quest unknown, while the main database's Visits returns to 0.
    store.ResetDatabase(ResetOption::RevertToDefaultDatabase);
    EXPECT_EQ(store.GetVariable("Visits"), LuaValue(0));
    EXPECT_TRUE(store.GetVariable("Candles").IsNil());
    EXPECT_EQ(store.GetQuestState("Light the candles"), "");
    EXPECT_EQ(store.LoadedDatabaseNames(), std::vector<std::string>{"main"});
    // The next reset keeping loaded databases does not bring it back.
    store.ResetDatabase(ResetOption::KeepLoadedDatabases);
    EXPECT_EQ(store.GetQuestState("Light the candles"), "");
}

TEST_F(VariableStoreTest, AppliesASaveTextWithEitherResetOption) {
    ASSERT_TRUE(store.AddDatabase(ExtraDatabase()));
    ASSERT_TRUE(store.SetQuestState("Light the candles", "success"));
    ASSERT_TRUE(store.SetQuestState("Find the key", "active"));
    const std::string text = store.GetSaveText();

    // The state is changed after saving, so that "active" below has to come from the text.
    ASSERT_TRUE(store.SetQuestState("Find the key", "failure"));
    ASSERT_TRUE(store.ApplySaveText(text, ResetOption::KeepLoadedDatabases)) << log.All();
    EXPECT_EQ(store.GetQuestState("Light the candles"), "success");
    EXPECT_EQ(store.GetQuestState("Find the key"), "active");
    EXPECT_EQ(store.GetSaveText(), text);

    // The text still holds chapter2's quest as "success", but after this reset only the main
    // database is loaded. The quest is left out like any record without a definition, and the rest
    // of the text still applies.
    ASSERT_TRUE(store.ApplySaveText(text, ResetOption::RevertToDefaultDatabase)) << log.All();
    EXPECT_EQ(store.GetQuestState("Find the key"), "active");
    EXPECT_EQ(store.GetQuestState("Light the candles"), "");
    EXPECT_EQ(store.LoadedDatabaseNames(), std::vector<std::string>{"main"});
}

TEST_F(VariableStoreTest, AppliesAnEmptyTextAsAPlainReset) {
    ASSERT_TRUE(store.SetVariable("Visits", 12));
    // An empty text counts as a success, and Visits goes from 12 back to 0.
    ASSERT_TRUE(store.ApplySaveText(""));
    EXPECT_EQ(store.GetVariable("Visits"), LuaValue(0));
}

TEST_F(VariableStoreTest, LetsPersistentComponentsRecordBeforeSavingAndReadBackAfterApplying) {
    int doorAngle = 90;
    std::string levelName = "Cellar";
    int applied = 0;
    // The first function runs before a save text is written, the second after one was applied.
    // Both hold references to the locals above, while the store belongs to the fixture and
    // outlives them.
    const VariableStore::HookId id = store.AddPersistentHooks(
        [&](VariableStore& s) {
            s.SetPersistentData("/Cellar/Door", "angle=" + std::to_string(doorAngle));
            s.SetVariable("SavedLevelName", levelName);
        },
        [&](VariableStore& s) {
            ++applied;
            // substr(6) drops the six characters of "angle=", so "angle=90" gives 90. A missing
            // record gives -1, an angle the test never sets.
            doorAngle =
                std::stoi(s.GetPersistentData("/Cellar/Door").value_or("angle=-1").substr(6));
            levelName = s.GetVariable("SavedLevelName").AsText();
        });

    const std::string text = store.GetSaveText();
    EXPECT_NE(text.find("[\"/Cellar/Door\"]=\"angle=90\""), std::string::npos) << text;
    // Both values are changed after saving, so finding 90 and Cellar again proves that they were
    // read back from the text.
    doorAngle = 0;
    levelName = "Attic";

    // A text that fails must not reach the second hook, or components would take their state from
    // a store that was never given the saved one.
    EXPECT_FALSE(store.ApplySaveText("error('corrupt')"));
    EXPECT_EQ(applied, 0) << "nothing to read back after a failed apply";

    ASSERT_TRUE(store.ApplySaveText(text)) << log.All();
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(doorAngle, 90);
    EXPECT_EQ(levelName, "Cellar");

    // With the hooks gone, the new angle of 5 is no longer recorded. The text still says 90
    // because the last record stays in the store.
    store.RemovePersistentHooks(id);
    doorAngle = 5;
    EXPECT_NE(store.GetSaveText().find("angle=90"), std::string::npos);
}

TEST_F(VariableStoreTest, ReportsAHookThatThrowsAndRunsTheOthers) {
    bool secondRan = false;
    // The throwing hook is registered first, so the second one runs only if the exception is
    // caught for that hook alone. The save text must be written all the same.
    store.AddPersistentHooks([](VariableStore&) { throw std::runtime_error("no transform"); }, {});
    store.AddPersistentHooks([&](VariableStore&) { secondRan = true; }, {});
    EXPECT_FALSE(store.GetSaveText().empty());
    EXPECT_TRUE(secondRan);
    EXPECT_TRUE(log.Contains("a persistent record hook failed: no transform"));
}

} // namespace
} // namespace gloam::talkwork
