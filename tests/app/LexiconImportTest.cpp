// `gloam lexicon import` as a translator meets it: a sheet is merged into the lexicon by field
// and language code, so nothing already translated is lost on the way; what the sheet lacks
// is kept and reported unless asked otherwise, a sheet that does not fit changes nothing, and
// what export writes, import takes back.
#include "CommandSupport.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

using json = nlohmann::json;
using namespace gloam::test;

namespace {

const char* kTable = R"({"languages": ["en", "ru"], "fields": [
    {"name": "A", "texts": ["a", "а"]}, {"name": "B", "texts": ["b", "б"]}]})";

// A game folder with one lexicon, "ui".
struct LexiconGame : TempDir {
    explicit LexiconGame(const std::string& table = kTable) {
        Write("game.json", R"({"title": "T", "scenes": ["S"],
            "assets": {"lexicons": {"ui": "lexicons/ui.json"}}})");
        Write("scenes/S.json", R"({"name": "S", "objects": []})");
        Write("lexicons/ui.json", table);
    }
    std::string Text() const {
        std::ifstream in(path / "lexicons/ui.json", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    json Table() const { return json::parse(Text()); }
    Result Import(const std::string& csv, const std::string& flags = "") const {
        Write("sheet.csv", csv);
        return Gloam("lexicon --game " + path.string() + " import ui " + (*this / "sheet.csv") +
                     " " + flags);
    }
};

json Fields(std::initializer_list<std::pair<const char*, std::vector<std::string>>> fields) {
    json out = json::array();
    for (const auto& [name, texts] : fields)
        out.push_back({{"name", name}, {"texts", texts}});
    return out;
}

} // namespace

TEST(LexiconImport, ASheetIsMergedByFieldAndLanguageAndWhatItLacksIsKept) {
    struct Case {
        const char* what;
        const char* csv;
        const char* flags;
        std::vector<std::string> languages;
        json fields;
        std::vector<std::string> printed; // lines of the command's output
    };
    const Case cases[] = {
        {"a partial sheet",
         "Field,en,ru\r\nA,a2,а\r\n",
         "",
         {"en", "ru"},
         // The Russian text was written for "a": it is older than its source now.
         json::parse(R"([{"name": "A", "texts": ["a2", "а"], "stale": ["ru"]},
                         {"name": "B", "texts": ["b", "б"]}])"),
         {"  changed 'A' in en", "  kept field 'B' (not in the sheet)",
          "0 added, 1 changed, 0 removed, 1 kept"}},
        {"a header-only sheet",
         "Field,en,ru\r\n",
         "",
         {"en", "ru"},
         Fields({{"A", {"a", "а"}}, {"B", {"b", "б"}}}),
         {"  kept field 'A' (not in the sheet)", "already holds the sheet's texts"}},
        {"swapped columns",
         "Field,ru,en\r\nA,а,a\r\nB,б,b\r\n",
         "",
         {"en", "ru"},
         Fields({{"A", {"a", "а"}}, {"B", {"b", "б"}}}),
         {"0 added, 0 changed, 0 removed, 0 kept"}},
        {"a new language and field",
         "Field,en,de\r\nA,a,A-de\r\nC,c,C-de\r\n",
         "",
         {"en", "ru", "de"},
         Fields({{"A", {"a", "а", "A-de"}}, {"B", {"b", "б", ""}}, {"C", {"c", "", "C-de"}}}),
         {"  added language 'de'", "  added field 'C'", "  changed 'A' in de",
          "  kept language 'ru' (not in the sheet)"}},
        {"an empty cell",
         "Field,en,ru\r\nA,a,\r\nB,b,б\r\n",
         "",
         {"en", "ru"},
         Fields({{"A", {"a", "а"}}, {"B", {"b", "б"}}}),
         {"  kept 'A' in ru (empty in the sheet)"}},
        {"removing on purpose",
         "Field,en\r\nA,a\r\n",
         "--remove-missing",
         {"en"},
         Fields({{"A", {"a"}}}),
         {"  removed language 'ru'", "  removed field 'B'", "0 added, 0 changed, 2 removed"}},
        {"a new default language",
         "Field,en,ru\r\nA,a,а\r\nB,b,б\r\n",
         "--default-language ru",
         {"ru", "en"},
         Fields({{"A", {"а", "a"}}, {"B", {"б", "b"}}}),
         {"  changed default language, now 'ru'"}},
    };
    for (const Case& c : cases) {
        LexiconGame g;
        const Result r = g.Import(c.csv, c.flags);
        ASSERT_EQ(r.code, 0) << c.what << "\n" << r.out;
        const json table = g.Table();
        EXPECT_EQ(table["languages"], c.languages) << c.what;
        EXPECT_EQ(table["fields"], c.fields) << c.what << "\n" << table.dump();
        for (const std::string& line : c.printed)
            EXPECT_NE(r.out.find(line), std::string::npos) << c.what << ": " << line << "\n"
                                                           << r.out;
        EXPECT_EQ(Gloam("check " + g.path.string()).code, c.languages.size() == 3 ? 1 : 0)
            << c.what; // "B" has no German text yet: check says so
    }
}

TEST(LexiconImport, ASheetThatDoesNotFitIsRefusedWithItsRowAndColumnAndChangesNothing) {
    const std::pair<std::string, const char*> cases[] = {
        {"Field,en,ru,\r\nA,a,а,\r\n",
         "row 1, column 4 (line 1): the header cell is empty; give the column a language code"},
        {"Field,en,en\r\n", "row 1, column 3 (line 1): language 'en' is listed twice (also "
                            "column 2)"},
        {std::string("Field,en,ru\r\nA,a,\"x\r\ny\"\r\nB,b\0c,d\r\n", 32),
         "row 3, column 2 (line 4): a control character (U+0000) in the cell"},
        {"Field,en,ru\r\nA,a\x1b[31m,а\r\n", "row 2, column 2 (line 2): a control character "
                                             "(U+001B)"},
        {"Field,en,ru\r\nA,a,b\r\nA,c,d\r\n", "row 3 (line 3): field 'A' is given twice"},
    };
    for (const auto& [csv, problem] : cases) {
        LexiconGame g;
        const std::string before = g.Text();
        const Result r = g.Import(csv);
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_NE(r.out.find(problem), std::string::npos) << problem << "\n" << r.out;
        EXPECT_NE(r.out.find("nothing changed"), std::string::npos) << r.out;
        EXPECT_EQ(g.Text(), before);
    }
    LexiconGame g;
    const std::string before = g.Text();
    const Result r = g.Import("Field,en\r\nA,a\r\n", "--default-language de");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("no column of the table or the sheet is language 'de'"), std::string::npos)
        << r.out;
    EXPECT_EQ(g.Text(), before);
}

// A table whose sheet the import would refuse is not exported: an empty language code would
// make an empty header cell.
TEST(LexiconImport, ExportRefusesATableItsSheetCouldNotCarryAndImportTakesBackWhatExportWrites) {
    LexiconGame bad(R"({"languages": ["en", ""], "fields": [{"name": "A", "texts": ["a", "b"]}]})");
    const Result refused =
        Gloam("lexicon --game " + bad.path.string() + " export ui " + (bad / "out.csv"));
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.out.find("lexicons/ui.json: language 1 has no code (/languages/1)"),
              std::string::npos)
        << refused.out;
    EXPECT_FALSE(std::filesystem::exists(bad.path / "out.csv"));

    LexiconGame g(R"({"languages": ["en", "ru"], "fields": [
        {"name": "A", "texts": ["say \"hi\", then\nleave", "тест"]}, {"name": "B", "texts": ["", "б"]}]})");
    const std::string before = g.Text();
    ASSERT_EQ(Gloam("lexicon --game " + g.path.string() + " export ui " + (g / "out.csv")).code, 0);
    const Result back =
        Gloam("lexicon --game " + g.path.string() + " import ui " + (g / "out.csv"));
    EXPECT_EQ(back.code, 0) << back.out;
    EXPECT_EQ(json::parse(g.Text()), json::parse(before));
}

// A translator's spreadsheet: the sheet that export writes, opened in LibreOffice Calc, saved
// as a workbook and saved back as CSV (each headless), imports without a change. Cells are read
// as text, as a translator would set them, so codes such as "0413" keep their zero.
TEST(LexiconImport, ASheetThroughLibreOfficeCalcAndBackChangesNothing) {
    if (std::system("command -v soffice > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "LibreOffice (soffice) is not installed; scripts/setup installs it";
    LexiconGame g(R"({"languages": ["en", "ru"], "fields": [
        {"name": "Quote", "texts": ["say \"hi\", then\nleave", "скажи «привет»"]},
        {"name": "Code", "texts": ["0413", "=1+1"]},
        {"name": "Spaces", "texts": ["  two before, one after ", ""]}]})");
    const std::string before = g.Text();
    const std::string soffice =
        "soffice -env:UserInstallation=file://" + (g / "profile") + " --headless ";
    ASSERT_EQ(Gloam("lexicon --game " + g.path.string() + " export ui " + (g / "ui.csv")).code, 0);
    Result toBook =
        RunCommand(soffice + "--infilter=CSV:44,34,76,1,1/2/2/2/3/2 --convert-to xlsx --outdir " +
                   g.path.string() + " " + (g / "ui.csv"));
    ASSERT_TRUE(std::filesystem::exists(g.path / "ui.xlsx")) << toBook.out;
    std::filesystem::create_directories(g.path / "back");
    Result toCsv =
        RunCommand(soffice +
                   "--convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,"
                   "false,false,false' --outdir " +
                   (g / "back") + " " + (g / "ui.xlsx"));
    ASSERT_TRUE(std::filesystem::exists(g.path / "back/ui.csv")) << toCsv.out;
    const Result back =
        Gloam("lexicon --game " + g.path.string() + " import ui " + (g / "back/ui.csv"));
    EXPECT_EQ(back.code, 0) << back.out;
    EXPECT_NE(back.out.find("0 added, 0 changed, 0 removed"), std::string::npos) << back.out;
    EXPECT_EQ(g.Text(), before);
}

// A translator's report: per language, what is missing, empty, or was translated from an
// earlier source text (an import that changes the first language's text leaves the others
// older until a sheet brings their new translation).
TEST(LexiconImport, StatusListsTextsMissingEmptyOrOlderThanTheirSource) {
    LexiconGame g(R"({"languages": ["en", "ru", "de"], "fields": [
        {"name": "A", "texts": ["a", "а", "A"]}, {"name": "B", "texts": ["b", ""]}]})");
    const std::string status = "lexicon --game " + g.path.string() + " status";
    ASSERT_EQ(g.Import("Field,en\r\nA,a new\r\n").code, 0);
    EXPECT_EQ(g.Table()["fields"][0]["stale"], json::array({"ru", "de"}));
    Result r = Gloam(status);
    EXPECT_EQ(r.code, 0) << r.out;
    for (const char* line :
         {"lexicon ui (lexicons/ui.json): 2 fields; source language en",
          "  ru: 0 current, 0 missing, 1 empty, 1 older than the source text", "    empty: B",
          "    older: A", "  de: 0 current, 1 missing, 0 empty, 1 older than the source text",
          "    missing: B"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    ASSERT_EQ(g.Import("Field,ru\r\nA,а новое\r\n").code, 0);
    EXPECT_EQ(g.Table()["fields"][0]["stale"], json::array({"de"}));
    r = Gloam(status + " ui");
    EXPECT_NE(r.out.find("  ru: 1 current, 0 missing, 1 empty, 0 older"), std::string::npos)
        << r.out;
    EXPECT_EQ(Gloam(status + " nope").code, 1);
    EXPECT_EQ(Gloam("check " + g.path.string()).code, 1); // the gaps are check's too
}
