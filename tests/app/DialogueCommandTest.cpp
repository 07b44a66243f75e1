// `gloam talk` played through standard input and `gloam check` on broken conversations.
#include "CommandSupport.h"

#include <gtest/gtest.h>

namespace gloam::test {
namespace {

// Runs the gloam command on conversations and judges it by its exit code and by pieces of its
// output. One test plays the bundled talk, feeding each line of a temporary file as a typed
// answer; the other writes a small game folder full of faults and has it checked. Since texts are
// looked up as substrings, neither their order nor extra output is tested.
TEST(DialogueCommand, TalkPlaysTheBundledConversationFromStandardInput) {
    TempDir d;
    struct Case {
        const char* language;
        const char* input; // response, dropdown value, ...
        std::vector<std::string> expected;
    };
    // In the first case the first 2 picks the reply about a code and the second 2 picks 0413 from
    // the dropdown. In the second case the 3 picks 1994, which leaves CellarOpen false. The third
    // case picks no code, so DoorCode still reads 1408.
    const Case cases[] = {
        {"en",
         "2\n2\n",
         {"Caretaker: You found the cellar door.", "  2. Let me try a code.", "    2) 0413",
          "Player: I will try 0413.", "Whisperer: Click. The lock gives way to 0413.",
          "(end of conversation)", "DoorCode = \"0413\"", "CellarOpen = true"}},
        {"ru",
         "2\n3\n2\n", // a wrong code, then leaving
         {"Conversation \"The Locked Door\" (ru)", "Caretaker: 1994? Нет. Замок не двигается.",
          "Caretaker: Мудро.", "DoorCode = \"1994\"", "CellarOpen = false"}},
        {"en",
         "9\n1\n", // a number off the menu is asked again; input then runs out
         {"type a number from 1 to 3", "Player: Who said that?", "(input ended)",
          "DoorCode = \"1408\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.input);
        d.Write("input.txt", c.input);
        // The redirection needs a shell to run the command, and the title has spaces, hence its
        // quotes. The / of TempDir binds tighter than +, so the path is built first.
        Result r = Gloam("talk " + kContent + " \"The Locked Door\" --language " + c.language +
                         " < " + d / "input.txt");
        // Input that runs out, as in the third case, still counts as success.
        EXPECT_EQ(r.code, 0) << r.out;
        for (const std::string& text : c.expected)
            EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    }
    Result missing = Gloam("talk \"No Such Talk\" < /dev/null");
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.out.find("no conversation titled \"No Such Talk\""), std::string::npos);
}

TEST(DialogueCommand, CheckReportsBrokenConversations) {
    TempDir d;
    d.Write("game.json", R"({"title": "T", "scenes": [],
        "assets": {"databases": {"main": "dialogue/main.json"}}})");
    // Entry 0 links to 7, which does not exist, and no entry links to 3. Entry 2 gives its text as
    // a plain string, which leaves "ru" without one.
    d.Write("dialogue/main.json", R"({"name": "main", "languages": ["en", "ru"],
      "actors": [{"name": "Player", "isPlayer": true, "portrait": "no_such_face"},
                 {"name": "Warden"}],
      "conversations": [{"title": "Talk", "actor": "Player", "conversant": "Warden",
        "entries": [
          {"id": 0, "links": [1, 7]},
          {"id": 1, "actor": "Warden", "dialogueText": {"en": "Hello.", "ru": "Привет."},
           "condition": "Variable[\"X\"] ==", "links": [2]},
          {"id": 2, "actor": "Ghost", "dialogueText": "Boo.", "script": "Variable[ = 1"},
          {"id": 3, "actor": "Warden", "dialogueText": {"en": "Alone.", "ru": "Один."}}]}]})");
    Result r = Gloam("check " + d.path.string());
    EXPECT_EQ(r.code, 1) << r.out;
    // All the faults sit in one file, so a check that stopped at the first would fail here.
    for (const char* text : {
             "dialogue/main.json: /conversations/0/entries/0/links/1: links to entry 7",
             "/conversations/0/entries/3: entry 3 is reached by no link",
             "/conversations/0/entries/1/condition: the condition does not compile",
             "/conversations/0/entries/2/script: the script does not compile",
             "/conversations/0/entries/2/actor: actor \"Ghost\" is not in the database",
             "/conversations/0/entries/2/dialogueText: no text in \"ru\"",
             "/actors/0/portrait: no texture \"no_such_face\"",
         })
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
}

} // namespace
} // namespace gloam::test
