// The conversation database file: what it holds, and the errors bad files get.
#include "kits/talkwork/DialogueDatabase.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

namespace gloam::talkwork {
namespace {

// Feeds one well-formed text through ParseDialogueDatabase and checks each section, with the
// second actor and quest leaving out optional keys to show their defaults. The parser takes the
// text and the name to use in errors; it does not read that path.
TEST(DialogueDatabase, ReadsActorsQuestsVariablesAndKeepsConversationsAsWritten) {
    const DatabaseLoadResult loaded = ParseDialogueDatabase(R"({
      "name": "main",
      "actors": [{"name": "Player", "fields": {"Health": 100, "Brave": true}}, {"name": "Ghost"}],
      "quests": [{"name": "Find the key", "state": "active", "fields": {"Reward": 2.5}},
                 {"name": "Open the door"}],
      "variables": [{"name": "Alert", "value": false}, {"name": "Mood", "value": "calm"},
                    {"name": "Big", "value": 18446744073709551615}],
      "conversations": [{"id": 1, "entries": [{"text": "Who goes there?"}]}]
    })",
                                                            "dialogue/main.json");
    // Has to stop the test on failure, because the next line dereferences the optional database.
    ASSERT_TRUE(loaded) << loaded.ErrorText();
    const DialogueDatabase& db = *loaded.database;
    EXPECT_EQ(db.name, "main");
    ASSERT_EQ(db.actors.size(), 2u);
    EXPECT_EQ(db.actors[0].name, "Player");
    EXPECT_EQ(db.actors[0].fields.at("Health"), LuaValue(100));
    EXPECT_EQ(db.actors[0].fields.at("Brave"), LuaValue(true));
    // Leaving out "fields" is allowed and gives an empty map.
    EXPECT_TRUE(db.actors[1].fields.empty());
    ASSERT_EQ(db.quests.size(), 2u);
    EXPECT_EQ(db.quests[0].state, "active");
    EXPECT_EQ(db.quests[0].fields.at("Reward"), LuaValue(2.5));
    // The state used when a quest does not give one.
    EXPECT_EQ(db.quests[1].state, "unassigned");
    ASSERT_EQ(db.variables.size(), 3u);
    EXPECT_EQ(db.variables[1].value, LuaValue("calm"));
    // The number is 2^64 - 1, which a double cannot hold exactly; the parsed value and this
    // literal both round to 2^64 and so compare equal.
    EXPECT_EQ(db.variables[2].value, LuaValue(18446744073709551615.0)); // past int64: a float
    ASSERT_EQ(db.conversations.size(), 1u);
    // Conversations are not turned into types here: the element is still the JSON of the file,
    // reached through a pointer.
    EXPECT_EQ(db.conversations[0]->at("entries").at(0).at("text"), "Who goes there?");
}

// One row of the table below: a text that must be refused and the message it must get.
struct BadFileCase {
    // Shown by SCOPED_TRACE, so a failure names its row.
    const char* what;
    const char* text;
    const char* error; // the whole first error
};

TEST(DialogueDatabase, NamesTheFileAndJsonPointerOfEachProblem) {
    const BadFileCase cases[] = {
        {"a value of the wrong type",
         R"({"name": "m", "variables": [{"name": "A", "value": 1}, {"name": "B", "value": 2},
             {"name": "C", "value": null}]})",
         "dialogue/main.json: /variables/2/value: expected a bool, number or text"},
        {"a missing database name", R"({"variables": []})", "dialogue/main.json: missing \"name\""},
        {"a top level that is not an object", "[]",
         "dialogue/main.json: expected an object with name, actors, quests, variables and "
         "conversations"},
        {"a misspelt top-level key", R"({"name": "m", "actor": []})",
         "dialogue/main.json: /actor: unknown key (expected name, actors, quests, variables, "
         "conversations, languages, emphasisSettings); did you mean 'actors'?"},
        {"a list that is not an array", R"({"name": "m", "actors": {}})",
         "dialogue/main.json: /actors: expected an array"},
        {"an actor without a name", R"({"name": "m", "actors": [{"fields": {}}]})",
         "dialogue/main.json: /actors/0: missing \"name\""},
        {"an empty name", R"({"name": "m", "actors": [{"name": ""}]})",
         "dialogue/main.json: /actors/0/name: expected a non-empty text"},
        {"a misspelt entry key", R"({"name": "m", "actors": [{"name": "A", "feilds": {}}]})",
         "dialogue/main.json: /actors/0/feilds: unknown key (expected name, fields, isPlayer, "
         "portrait); did you mean 'fields'?"},
        {"a field holding a list",
         R"({"name": "m", "actors": [{"name": "A", "fields": {"Bag": []}}]})",
         "dialogue/main.json: /actors/0/fields/Bag: expected a bool, number or text"},
        {"a field name with a slash, escaped in the pointer",
         R"({"name": "m", "actors": [{"name": "A", "fields": {"a/b~c": {}}}]})",
         "dialogue/main.json: /actors/0/fields/a~1b~0c: expected a bool, number or text"},
        {"an actor field that the store sets itself",
         R"({"name": "m", "actors": [{"name": "A", "fields": {"Name": "B"}}]})",
         "dialogue/main.json: /actors/0/fields/Name: reserved field name; it is set from "
         "\"name\""},
        {"a quest field that the store sets itself",
         R"({"name": "m", "quests": [{"name": "Q", "fields": {"State": "active"}}]})",
         "dialogue/main.json: /quests/0/fields/State: reserved field name; it is set from "
         "\"state\""},
        {"an unknown quest state", R"({"name": "m", "quests": [{"name": "Q", "state": "actve"}]})",
         "dialogue/main.json: /quests/0/state: expected a quest state (unassigned, active, "
         "success, failure, abandoned)"},
        {"a repeated variable name",
         R"({"name": "m", "variables": [{"name": "A", "value": 1}, {"name": "A", "value": 2}]})",
         "dialogue/main.json: /variables/1/name: variable \"A\" is already defined at "
         "/variables/0"},
        {"a variable without a value", R"({"name": "m", "variables": [{"name": "A"}]})",
         "dialogue/main.json: /variables/0: missing \"value\""},
        {"a conversation that is not an object", R"({"name": "m", "conversations": [3]})",
         "dialogue/main.json: /conversations/0: expected an object"},
        {"a trailing comma", "{\"name\": \"m\",\n}",
         "dialogue/main.json: line 2, column 1: syntax error while parsing object key - "
         "unexpected '}'; expected string literal"},
        {"an empty file", "",
         "dialogue/main.json: line 1, column 1: syntax error while parsing value - unexpected "
         "end of input; expected '[', '{', or a literal"},
    };
    for (const BadFileCase& c : cases) {
        SCOPED_TRACE(c.what);
        const DatabaseLoadResult loaded = ParseDialogueDatabase(c.text, "dialogue/main.json");
        EXPECT_FALSE(loaded);
        // Guards the errors[0] below. A failure here ends the whole test, so the later rows do not
        // run.
        ASSERT_FALSE(loaded.errors.empty());
        // The first message is compared in full, so changing its wording means changing this
        // table; further errors are not looked at.
        EXPECT_EQ(loaded.errors[0], c.error);
    }
}

TEST(DialogueDatabase, ReportsEveryProblemOfAFileAndLoadsNoneOfIt) {
    // Each list pairs a bad entry with a good one, so the parser has to go on after its first
    // error and still keep nothing.
    const DatabaseLoadResult loaded = ParseDialogueDatabase(R"({
      "name": "m",
      "actors": [{"name": ""}, {"name": "Fine"}],
      "variables": [{"name": "A", "value": [1]}, {"name": "B", "value": 1}]
    })",
                                                            "dialogue/main.json");
    EXPECT_FALSE(loaded.database.has_value());
    // Compares the whole list, which fixes both the number of errors and their order, actors
    // before variables.
    EXPECT_EQ(loaded.errors,
              (std::vector<std::string>{
                  "dialogue/main.json: /actors/0/name: expected a non-empty text",
                  "dialogue/main.json: /variables/0/value: expected a bool, number or text"}));
}

// Gives each test a real folder on disk: a game folder with one good database, and beside it a
// file that the game must not reach.
class DatabaseFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the path so that the tests of this fixture do not share a
        // folder.
        root = std::filesystem::temp_directory_path() /
               ("talkwork-db-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(root / "game" / "dialogue");
        // The stream is a temporary, closed at the end of the statement, so the text is on disk
        // before a test loads it.
        std::ofstream(root / "game" / "dialogue" / "main.json")
            << R"({"name": "main", "variables": [{"name": "Alert", "value": true}]})";
        // Lies one level above the game folder and does exist, so refusing it has to come from the
        // path rule and not from a failed open.
        std::ofstream(root / "outside.json") << R"({"name": "outside"})";
    }
    // Deletes the whole tree, so root must never point at anything but the folder made in SetUp.
    void TearDown() override { std::filesystem::remove_all(root); }

    // Parent of the game folder: tests pass root / "game" to the loader, and anything directly
    // under root counts as outside.
    std::filesystem::path root;
};

TEST_F(DatabaseFolder, LoadsADatabaseByItsPathInTheGameFolder) {
    // The database path is relative to the folder given first, not to the working directory.
    const DatabaseLoadResult loaded = LoadDialogueDatabase(root / "game", "dialogue/main.json");
    ASSERT_TRUE(loaded) << loaded.ErrorText();
    EXPECT_EQ(loaded.database->variables.at(0).value, LuaValue(true));
}

TEST_F(DatabaseFolder, RefusesPathsThatAreMissingOrLeaveTheGameFolder) {
    // The expected errors are std::string because some contain root, which is known only at run
    // time. In "dialogue/../../outside.json" the first ".." cancels "dialogue" and the second
    // leaves the game folder, so looking only at the start of the path would not do. The absolute
    // path is refused although its file exists. The error repeats the path as it was given, which
    // is why the empty path yields a message that begins with a colon.
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {"dialogue/missing.json",
         "dialogue/missing.json: not found in the game folder " + (root / "game").string()},
        {"../outside.json", "../outside.json: a database path must stay inside the game folder"},
        {"dialogue/../../outside.json",
         "dialogue/../../outside.json: a database path must stay inside the game folder"},
        {(root / "outside.json").string(),
         (root / "outside.json").string() + ": a database path must stay inside the game folder"},
        {"", ": a database path must stay inside the game folder"},
        {"dialogue", "dialogue: is a folder, not a database file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const DatabaseLoadResult loaded = LoadDialogueDatabase(root / "game", c.path);
        EXPECT_FALSE(loaded);
        // ErrorText is compared in full, so a second error would fail the row too.
        EXPECT_EQ(loaded.ErrorText(), c.error);
    }
}

} // namespace
} // namespace gloam::talkwork
