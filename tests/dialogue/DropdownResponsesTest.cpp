// Responses that ask for a value through a dropdown: the options made from the entry's
// "Dropdown Choices", the variable named by "Dropdown Choice Variable", and what later lines
// do with it.
#include "DialogueScenes.h"
#include "host/Dropdown.h"
#include "kits/talkwork/Localization.h"

namespace gloam::test {
namespace {

json Pick(json responses) {
    json entries = json::array(
        {{{"id", 0}, {"links", {1}}}, {{"id", 1}, {"actor", "Warden"}, {"dialogueText", "Pick."}}});
    json links = json::array();
    for (json& r : responses) {
        // The id is read before the next line moves the response out of `r`.
        links.push_back(r["id"]);
        entries.push_back(std::move(r));
    }
    // The index is a position, not an id; it still finds the warden's line because the loop only
    // appends behind it.
    entries[1]["links"] = links;
    return entries;
}

json Response(int id, json fields = json::object(), json links = json::array()) {
    return {{"id", id},
            {"actor", "Player"},
            {"menuText", "Answer " + std::to_string(id)},
            {"dialogueText", "I answer " + std::to_string(id) + "."},
            {"fields", std::move(fields)},
            {"links", std::move(links)}};
}

// Reads the live component, so the menu's buttons must exist already: call it after ToMenu().
std::vector<std::string> Options(TestGame& g, const std::string& dropdown) {
    std::vector<std::string> out;
    for (const auto& o : g.Get<Dropdown>(dropdown).options)
        out.push_back(o.text);
    return out;
}

// Starts the conversation and waits past the first line, into the menu and its set-up.
void ToMenu(TestGame& g) {
    Begin(g);
    g.StepSeconds(2.1);
}

TEST(DropdownResponses, TheChoicesTextBecomesTheOptionsInOrder) {
    struct Case {
        const char* name;
        const char* choices;
        std::vector<std::string> options;
    };
    // Both the bar and the line feed separate, and pieces are neither trimmed nor dropped:
    // "Red|Blue|" gives three options, the last one empty, and a carriage return stays on the
    // piece before it. In the last case the markup is replaced first, by the bar that Database()
    // stores in Sep, and the result is then split in two.
    const Case cases[] = {
        {"bars", "Red|Green|Blue", {"Red", "Green", "Blue"}},
        {"line feeds", "Red\nGreen\nBlue", {"Red", "Green", "Blue"}},
        {"an empty piece between separators", "Red||Blue", {"Red", "", "Blue"}},
        {"a separator at the end", "Red|Blue|", {"Red", "Blue", ""}},
        {"a carriage return before a line feed", "Red\r\nBlue", {"Red\r", "Blue"}},
        {"a separator made by the markup", "Red[var=Sep]Blue", {"Red", "Blue"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGame g(RegisterDialogue);
        StartRoom(g, Conversation(Pick(
                         json::array({Response(2, {{"Dropdown Choices", c.choices},
                                                   {"Dropdown Choice Variable", "DoorCode"}})}))));
        ToMenu(g);
        EXPECT_EQ(Options(g, "/UI/Panel/Menu/Response 0/Dropdown"), c.options);
    }
}

TEST(DropdownResponses, OnlyTheResponseWithChoicesKeepsItsDropdownAndThePickedTextIsWritten) {
    TestGame g(RegisterDialogue);
    // The middle response asks for the code; the line after it shows the code, and the one
    // after that depends on it.
    json middle = Response(
        3, {{"Dropdown Choices", "Red|Green|Blue"}, {"Dropdown Choice Variable", "DoorCode"}},
        json::array({{{"to", 5}, {"priority", "High"}}, 6}));
    // The markup is filled in when the line is shown, so it has to give the value picked in the
    // menu and not the initial "none".
    middle["dialogueText"] = "Trying [var=DoorCode].";
    json entries = Pick(json::array({Response(2), middle, Response(4)}));
    // Entries 5 and 6 are added after Pick(), so the warden's first line doesn't offer them as
    // responses. Response 3 links to both: 5 has the higher priority but needs DoorCode to be
    // "Green", while 6 has no condition and would be the line for another code.
    entries.push_back({{"id", 5},
                       {"actor", "Warden"},
                       {"condition", "Variable[\"DoorCode\"] == \"Green\""},
                       {"script", "Variable[\"Open\"] = true"},
                       {"dialogueText", "It opens."}});
    entries.push_back({{"id", 6}, {"actor", "Warden"}, {"dialogueText", "Locked."}});
    StartRoom(g, Conversation(entries));
    ToMenu(g);

    const std::string menu = "/UI/Panel/Menu/";
    // Each button is made from the same template and so has a dropdown of its own; activeSelf
    // reads that object's own flag, whatever its parents' state.
    EXPECT_FALSE(g.Obj(menu + "Response 0/Dropdown").activeSelf());
    EXPECT_TRUE(g.Obj(menu + "Response 1/Dropdown").activeSelf());
    EXPECT_FALSE(g.Obj(menu + "Response 2/Dropdown").activeSelf());
    EXPECT_EQ(Options(g, menu + "Response 1/Dropdown"),
              (std::vector<std::string>{"Red", "Green", "Blue"}));
    // Nothing is written while the selection stays on its first option.
    EXPECT_EQ(Var(g, "DoorCode").AsText(), "none");
    // The event count also rules out a write that stored "none" again, which the value alone can't
    // show.
    EXPECT_EQ(g.Count("variable"), 0u);

    // The value is an index from zero, so 1 picks "Green".
    ApplyInput(g, {{"dropdown", {{"object", menu + "Response 1/Dropdown"}, {"value", 1}}}});
    EXPECT_EQ(Var(g, "DoorCode").AsText(), "Green");
    EXPECT_EQ(g.Count("variable", {{"name", "DoorCode"}, {"value", "Green"}}), 1u);

    ApplyInput(g, {{"click", menu + "Response 1"}});
    g.StepSeconds(2.1);
    EXPECT_EQ(Lines(g, "/UI/Panel/Pc"), (std::vector<std::string>{"Trying Green."}));
    EXPECT_EQ(Lines(g, "/UI/Panel/Npc"), (std::vector<std::string>{"Pick.", "It opens."}));
    // Set by entry 5's script, so the entry has run and not just shown its text.
    EXPECT_TRUE(Var(g, "Open").AsBool());
}

// The options show the current language's texts; what a pick stores is the language-neutral
// value, so a condition on it holds in every language.
TEST(DropdownResponses, OptionsShowTheLanguagesTextsAndAPickStoresTheValue) {
    struct Case {
        const char* language;
        std::vector<std::string> options;
    };
    const Case cases[] = {{"en", {"One-four-oh-eight", "Oh-four-one-three"}},
                          {"ru", {"Один-четыре-ноль-восемь", "Ноль-четыре-один-три"}},
                          {"de", {"1408", "0413"}}}; // no texts in that language: the values
    for (const Case& c : cases) {
        TestGame g(RegisterDialogue);
        // Values and texts pair up by position: "0413" is second in the plain field, as
        // "Oh-four-one-three" is in the English one.
        StartRoom(g,
                  Conversation(Pick(json::array({Response(
                      2, {{"Dropdown Choices", "1408|0413"},
                          {"Dropdown Choices en", "One-four-oh-eight|Oh-four-one-three"},
                          {"Dropdown Choices ru", "Один-четыре-ноль-восемь|Ноль-четыре-один-три"},
                          {"Dropdown Choices fr", "only one text"},
                          {"Dropdown Choice Variable", "DoorCode"}})}))));
        // The language is set before the menu opens, since the options are made during the menu's
        // set-up.
        talkwork::SetCurrentLanguage(g.world(), c.language);
        ToMenu(g);
        const std::string dropdown = "/UI/Panel/Menu/Response 0/Dropdown";
        EXPECT_EQ(Options(g, dropdown), c.options) << c.language;
        ApplyInput(g, {{"dropdown", {{"object", dropdown}, {"value", 1}}}});
        // The leading zero must survive: the choice is stored as text, not as the number 413.
        EXPECT_EQ(Var(g, "DoorCode").AsText(), "0413") << c.language;
    }
}

TEST(DropdownResponses, ChoicesWithoutAVariableFieldFillTheDropdownButWriteNothing) {
    TestGame g(RegisterDialogue);
    StartRoom(g, Conversation(Pick(json::array({Response(2, {{"Dropdown Choices", "A|B"}})}))));
    ToMenu(g);
    const std::string dropdown = "/UI/Panel/Menu/Response 0/Dropdown";
    EXPECT_EQ(Options(g, dropdown), (std::vector<std::string>{"A", "B"}));
    ApplyInput(g, {{"dropdown", {{"object", dropdown}, {"value", 1}}}});
    // The pick itself works, so the missing write below comes from the missing variable field and
    // not from an ignored input.
    EXPECT_EQ(g.Get<Dropdown>(dropdown).SelectedText(), "B");
    EXPECT_EQ(g.Count("variable"), 0u);
    EXPECT_EQ(Var(g, "DoorCode").AsText(), "none");
}

} // namespace
} // namespace gloam::test
