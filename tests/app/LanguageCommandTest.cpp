// Languages through the gloam command: the menu's choice survives to the next run, gloam
// check finds untranslated texts and labels naming no field, and lexicons go to CSV and
// back unchanged, while a broken table changes nothing.
#include "CommandSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace gloam::test;

namespace {

// Drives the language features from outside and compares stored preferences, trace events and
// lexicon files before and after. Tests that edit or import work on a private copy of the game, so
// the bundled content stays as it is for the others. Files are read in binary, because several
// checks compare them byte for byte, line ends included.
std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Expects one JSON object per line and keeps the file's order, so back() is the latest event of
// its kind. A file that cannot be opened gives an empty list, which is why callers check for that
// before using back().
std::vector<json> TraceLines(const std::string& file, const std::string& ev) {
    std::ifstream in(file);
    std::vector<json> out;
    for (std::string line; std::getline(in, line);) {
        json j = json::parse(line);
        if (j["ev"] == ev) out.push_back(j);
    }
    return out;
}

// A copy of the bundled game to change.
struct GameCopy : TempDir {
    // The base class is built first, so path is set when the copy starts. The game goes into a
    // subfolder, which leaves the root free for CSV files that are not part of it.
    GameCopy() { fs::copy(kContent, path / "game", fs::copy_options::recursive); }
    fs::path game() const { return path / "game"; }
};

TEST(LanguageCommand, ASecondRunStartsInTheLanguageLastPickedFromTheMenu) {
    TempDir d;
    d.Write("pick.json", R"([{"at": 0.5, "select": {"object": "/Settings/Language",
                                                     "value": "Русский"}}])");
    const std::string prefs = "--prefs " + d / "prefs.sqlite";
    Result first = Gloam("run --quiet --input " + d / "pick.json" + " " + prefs);
    ASSERT_EQ(first.code, 0) << first.out;
    // The popup is given the language's display name, but the store holds its code.
    EXPECT_EQ(Gloam("prefs " + prefs + " get Language").out, "ru\n");

    Result second = Gloam("run --quiet --seconds 0.5 " + prefs + " --trace " + d / "t.jsonl");
    ASSERT_EQ(second.code, 0) << second.out;
    const auto languages = TraceLines(d / "t.jsonl", "talkwork.language");
    ASSERT_FALSE(languages.empty());
    // Only the last event counts, as the language may be set more than once while starting.
    EXPECT_EQ(languages.back()["language"], "ru");
    // Ends as the latest label of the button. If there was none it stays null, and the comparison
    // below fails instead of crashing.
    json last;
    for (const json& l : TraceLines(d / "t.jsonl", "label"))
        if (l["obj"] == "/Menu/NewGame") last = l;
    EXPECT_EQ(last["text"], "Новая игра");
    // The menu's popup list shows the stored language, not its authored entry.
    const auto shown = TraceLines(d / "t.jsonl", "list");
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back()["obj"], "/Settings/Language");
    EXPECT_EQ(shown.back()["value"], "Русский");

    // The English button moves the list back as well.
    d.Write("button.json", R"([{"at": 0.5, "click": "/Settings/English"}])");
    // Starts in Russian from the same store, so the list has to move back within this run.
    Result third = Gloam("run --quiet --seconds 1 --input " + d / "button.json" + " " + prefs +
                         " --trace " + d / "t3.jsonl");
    ASSERT_EQ(third.code, 0) << third.out;
    EXPECT_EQ(TraceLines(d / "t3.jsonl", "list").back()["value"], "English");
}

TEST(LanguageCommand, CheckNamesUntranslatedTextsAndLabelsThatNameNoField) {
    GameCopy g;
    const fs::path menu = g.game() / "lexicons/Menu.json";
    std::string text = ReadText(menu);
    // Changes only the text in memory, at the first match. A failed ASSERT leaves just this
    // lambda, not the test.
    auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    // An emptied text and a dropped one are separate problems: the first is reported at its own
    // place, texts/1, while the second has no place and is reported at the texts list.
    replace(R"("Новая игра")", R"("")");
    replace(R"(["Quit", "Выход"])", R"(["Quit"])");
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // check reads it.
    std::ofstream(menu, std::ios::binary) << text;
    json scene = json::parse(ReadText(g.game() / "scenes/MainMenu.json"));
    for (json& o : scene["objects"])
        if (o["name"] == "Title") o["components"][0]["text"] = "Menu.Titel";
    std::ofstream(g.game() / "scenes/MainMenu.json") << scene.dump(2);

    Result r = Gloam("check " + g.game().string());
    EXPECT_EQ(r.code, 1) << r.out;
    for (const char* problem :
         {"lexicons/Menu.json: /fields/1/texts/1: field 'Menu.NewGame' has an empty text in "
          "language 'ru'; translate it",
          "lexicons/Menu.json: /fields/3/texts: field 'Menu.Quit' has no text in language 'ru'",
          "scenes/MainMenu.json: /objects/3/components/0/text: the label text 'Menu.Titel' of "
          "'Title' names no field of lexicon 'Menu'"})
        EXPECT_NE(r.out.find(problem), std::string::npos) << problem << "\n" << r.out;
    // The count shows that the bundled game adds no problems of its own to the three made here.
    EXPECT_NE(r.out.find("3 problem(s)"), std::string::npos) << r.out;
}

TEST(LanguageCommand, BundledLexiconsGoToCsvAndBackByteForByte) {
    GameCopy g;
    const std::string game = "--game " + g.game().string();
    for (const char* name : {"Menu", "Game"}) {
        const fs::path file = g.game() / "lexicons" / (std::string(name) + ".json");
        // Has to be read before the import, which writes to this same file.
        const std::string original = ReadText(file);
        const std::string csv = g / (std::string(name) + ".csv");
        Result out = Gloam("lexicon " + game + " export " + name + " " + csv);
        ASSERT_EQ(out.code, 0) << out.out;
        // Eleven characters of header and the two of the CRLF make 13.
        EXPECT_EQ(ReadText(csv).substr(0, 13), "Field,en,ru\r\n");
        Result in = Gloam("lexicon " + game + " import " + name + " " + csv);
        ASSERT_EQ(in.code, 0) << in.out;
        EXPECT_EQ(ReadText(file), original) << name;
    }
    EXPECT_EQ(Gloam("check " + g.game().string()).code, 0);
}

TEST(LanguageCommand, ABrokenCsvIsRefusedNamingItsRowAndChangesNothing) {
    GameCopy g;
    const std::string game = "--game " + g.game().string();
    const fs::path file = g.game() / "lexicons/Menu.json";
    const std::string original = ReadText(file);
    const std::pair<const char*, const char*> broken[] = {
        {"Field,en,ru\r\nA,a,а\r\nB,b\r\n", "row 3 (line 3): 2 cells where the header has 3"},
        {"Name,en,ru\r\n", "row 1 (line 1): the first cell is 'Name'"},
        {"Field,en,en\r\n", "row 1, column 3 (line 1): language 'en' is listed twice"},
        {"Field,en,ru\r\nA,\"a,\r\nb\r\n", "row 2 (line 2): a quoted cell is not closed"},
        {"Field,en,ru\r\nA,a \"b\",c\r\n", "row 2 (line 2): a quote inside a cell"},
        {"Field,en,ru\r\nA,a,b\r\nA,c,d\r\n", "row 3 (line 3): field 'A' is given twice"},
        {"Field,en,ru\r\n,a,b\r\n", "row 2 (line 2): the field name is empty"},
        {"Field,en,ru\r\nA,\"x\ny\",b\r\nB,\xff,c\r\n", "row 3 (line 4): bytes that are not UTF-8"},
    };
    for (auto& [csv, problem] : broken) {
        g.Write("broken.csv", csv);
        Result r = Gloam("lexicon " + game + " import Menu " + g / "broken.csv");
        EXPECT_EQ(r.code, 1) << csv;
        EXPECT_NE(r.out.find(problem), std::string::npos) << csv << "\n" << r.out;
        EXPECT_NE(r.out.find("nothing changed"), std::string::npos) << r.out;
        // Compared after each sheet, so one copy of the game serves all the cases.
        EXPECT_EQ(ReadText(file), original);
    }
    // Quotes, commas and line breaks inside texts, LF line ends and a byte-order mark.
    g.Write("good.csv", "\xEF\xBB\xBF"
                        "Field,en,ru\nA,\"say \"\"hi\"\", then\nleave\",\nB,b,б\n\n");
    // Here --game comes last, while the loop above puts it first; both orders must work.
    Result r = Gloam("lexicon import Menu " + g / "good.csv" + " " + game);
    ASSERT_EQ(r.code, 0) << r.out;
    // The sheet's two fields join the table's, which stay as they were.
    const std::string merged = ReadText(file);
    // The cut falls just before the closing brace of the last old field, because the merged file
    // has a comma after that brace where the original has none.
    EXPECT_EQ(merged.substr(0, original.rfind("}\n  ]")),
              original.substr(0, original.rfind("}\n  ]")));
    // Doubled quotes in the sheet become single ones, the empty third cell of A becomes an empty
    // text, and the blank last line adds no field.
    EXPECT_NE(
        merged.find("    {\"name\": \"A\", \"texts\": [\"say \\\"hi\\\", then\\nleave\", \"\"]},\n"
                    "    {\"name\": \"B\", \"texts\": [\"b\", \"б\"]}\n  ]\n}\n"),
        std::string::npos)
        << merged;
    // A valid sheet does not create a lexicon: the name must already exist in the game.
    EXPECT_EQ(Gloam("lexicon " + game + " import Nope " + g / "good.csv").code, 1);
}

} // namespace
