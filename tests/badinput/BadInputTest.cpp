// Seeded mutations of every input file the game reads (game.json, scenes, templates, input
// scripts, dialogue databases, the preference store), each run through the real engine: it
// must load, or report what is wrong and where, and never crash or throw.
#include "Components.h"
#include "check/ContentChecks.h"
#include "engine/ConsoleLog.h"
#include "engine/Dump.h"
#include "engine/Engine.h"
#include "engine/InputScript.h"
#include "engine/prefs/SqlitePrefs.h"
#include "host/Registry.h"
#include "host/driver/WorldDriver.h"
#include "kits/talkwork/DialogueDatabase.h"
#include "support/TestGame.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace gloam {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kContent = fs::path(GLOAM_SOURCE_DIR) / "content";
// A placeholder value that becomes deeply nested brackets once the document is text.
const std::string kDeep = "\x01"
                          "deep\x01";

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A copy of the bundled game in a temporary folder; one file at a time is replaced.
class GameCopy {
public:
    GameCopy() {
        std::string pattern = (fs::temp_directory_path() / "gloam-badinput-XXXXXX").string();
        dir_ = mkdtemp(pattern.data());
        fs::copy(kContent, dir_, fs::copy_options::recursive);
    }
    ~GameCopy() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
};

std::string Repeated(const std::string& part, int times) {
    std::string s;
    for (int i = 0; i < times; ++i)
        s += part;
    return s;
}

// Values of every JSON type that scene authors get wrong: huge, negative, fractional, out
// of every integer range, empty, very long, paths leaving the folder, wrong shapes.
std::vector<json> OddValues() {
    return {nullptr,
            true,
            false,
            0,
            -1,
            7,
            1.5,
            -0.0,
            1e300,
            -1e300,
            3.5e38,
            1e-320,
            2147483648.0,
            -2147483649.0,
            4294967296.0,
            json(std::numeric_limits<int64_t>::min()),
            json(std::numeric_limits<uint64_t>::max()),
            "",
            "x",
            "/",
            "../../etc/passwd",
            "/etc/passwd",
            std::string(100000, 'a'),
            Repeated("\u20ac", 40), // cut in the middle of a character when shortened
            std::string("a\0b", 3),
            "\xff\xfe",
            json::array(),
            json::object(),
            json::array({1e300, 1e300, 1e300}),
            json::array({-1e300, 0, 1e300}),
            json::array({1, 2}),
            json::array({"a", "b", "c"}),
            json::array({json::array({0, json::array({1, 2, 3})})}),
            {{"type", "Transform"}},
            {{"name", "X"}, {"template", "X"}},
            kDeep};
}

std::string Shown(const json& v) {
    return v.dump(-1, ' ', false, json::error_handler_t::replace).substr(0, 60);
}

std::vector<json::json_pointer> Paths(const json& doc) {
    std::vector<json::json_pointer> out;
    std::vector<std::pair<json::json_pointer, const json*>> todo{{json::json_pointer(), &doc}};
    while (!todo.empty()) {
        auto [p, j] = todo.back();
        todo.pop_back();
        out.push_back(p);
        if (j->is_object())
            for (auto& [k, v] : j->items())
                todo.push_back({p / k, &v});
        else if (j->is_array())
            for (size_t i = 0; i < j->size(); ++i)
                todo.push_back({p / i, &(*j)[i]});
    }
    return out;
}

std::string Text(const json& doc) {
    std::string s = doc.dump(1, ' ', false, json::error_handler_t::replace);
    const std::string placeholder = json(kDeep).dump();
    for (size_t at; (at = s.find(placeholder)) != std::string::npos;)
        s.replace(at, placeholder.size(), std::string(200000, '[') + std::string(200000, ']'));
    return s;
}

// One mutation of a document: a value swapped or removed, a key added, an element repeated.
std::string MutateTree(const json& original, const std::vector<json::json_pointer>& paths,
                       std::mt19937& rng, std::string& what) {
    static const std::vector<json> odd = OddValues();
    json doc = original;
    const auto& p = paths[rng() % paths.size()];
    const json& v = odd[rng() % odd.size()];
    const int op = p.empty() ? 0 : static_cast<int>(rng() % 6);
    what = p.to_string();
    if (op <= 2) {
        doc[p] = v;
        what += " = " + Shown(v);
    } else if (op == 3) {
        json& parent = doc[p.parent_pointer()];
        if (parent.is_object())
            parent.erase(p.back());
        else
            parent.erase(std::stoul(p.back()));
        what += " removed";
    } else if (op == 4) {
        json& parent = doc[p.parent_pointer()];
        if (parent.is_object())
            parent["zzUnknown"] = v;
        else
            parent.push_back(parent[std::stoul(p.back())]);
        what += " sibling added";
    } else {
        doc[p] = json::array({doc[p], doc[p]});
        what += " wrapped in a list";
    }
    return Text(doc);
}

// One mutation of the bytes: flipped, inserted, deleted, a number made unreadable or huge.
std::string MutateBytes(std::string s, std::mt19937& rng, std::string& what) {
    static const char* const tokens[] = {
        "NaN",         "Infinity",   "-Infinity", "1e400",  "-1e400",
        "1e38",        "3.5e38",     "-0",        "1e-400", "99999999999999999999999",
        "\"\\ud800\"", "\"\\u0000\""};
    const size_t at = s.empty() ? 0 : rng() % s.size();
    switch (rng() % 6) {
    case 0:
        if (!s.empty()) s[at] = static_cast<char>(s[at] ^ (1 << (rng() % 8)));
        what = "bit flipped at " + std::to_string(at);
        break;
    case 1:
        s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), static_cast<char>(rng() % 256));
        what = "byte inserted at " + std::to_string(at);
        break;
    case 2:
        s.erase(at, 1 + rng() % 16);
        what = "bytes deleted at " + std::to_string(at);
        break;
    case 3: {
        // A number token replaced by something that is no float the engine can use.
        size_t n = s.find_first_of("0123456789", at);
        if (n == std::string::npos) n = s.find_first_of("0123456789");
        if (n == std::string::npos) break;
        size_t end = s.find_first_not_of("0123456789.eE+-", n);
        const char* t = tokens[rng() % std::size(tokens)];
        s.replace(n, end - n, t);
        what = std::string("number at ") + std::to_string(n) + " = " + t;
        break;
    }
    case 4:
        s.insert(at, std::string(30000, '['));
        what = "deep nesting at " + std::to_string(at);
        break;
    default:
        s.resize(at);
        what = "cut at " + std::to_string(at);
        break;
    }
    return s;
}

// Seeded mutations beyond the one wrong type per JSON path; GLOAM_BADINPUT_SCALE=N runs N
// times as many (the same first ones, then more) for a longer search.
int Scaled(int count) {
    static const int scale = [] {
        const char* s = std::getenv("GLOAM_BADINPUT_SCALE");
        return s && std::atoi(s) > 0 ? std::atoi(s) : 1;
    }();
    return count * scale;
}

// Every problem names the file it is in.
void ExpectNamed(const Diagnostics& diag, const std::string& what) {
    for (const Problem& p : diag.All())
        EXPECT_FALSE(p.file.empty()) << what << ": " << p.Text();
}

// How much of `gloam check` runs besides the engine: all of it when game.json or a database
// changed, the changed scene or template only, or none when the game folder is as shipped.
enum class Check { All, Changed, None };

// How one mutated game folder ended.
struct Outcome {
    bool loaded = false;
    bool started = false;
};

// Loads the folder as `gloam check` and `gloam run` do, starts `scene`, plays the script (all
// of it at once) and a few frames, and writes the dump. Anything thrown fails the test.
Outcome RunGame(const fs::path& dir, const std::string& scene, const std::string& what, Check check,
                const fs::path* script = nullptr, const std::string* spawn = nullptr) {
    static const bool verbose = std::getenv("GLOAM_BADINPUT_VERBOSE") != nullptr;
    if (verbose) std::cerr << "mutation: " << what << std::endl;
    Outcome out;
    try {
        Engine engine(GameRegistry());
        auto prefs = SqlitePrefs::OpenInMemory();
        engine.SetPrefs(prefs.get());
        MemoryLogSink log;
        engine.world().log().AddSink(&log);
        // As `gloam run --trace` writes it: every line as JSON text.
        std::string traceText;
        engine.world().trace().AddSink([&](const json& line) { traceText = line.dump(); });
        TraceLogSink traceLog(engine.world().trace());
        engine.world().log().AddSink(&traceLog);
        Diagnostics diag;
        out.loaded = engine.LoadGame(dir, diag);
        ExpectNamed(diag, what);
        if (check != Check::None) {
            // As `gloam check` goes on after problems: scenes and templates built unrun.
            const Game& game = engine.game();
            Diagnostics checked;
            for (const std::string& s : game.sceneNames())
                if (check == Check::All || s == scene)
                    Engine::CheckScene(game, GameRegistry(), s, checked);
            for (const Asset* a : game.assets().All())
                if (a->kind == AssetKind::Template &&
                    (check == Check::All || (spawn && a->name == *spawn)))
                    Engine::CheckTemplate(game, GameRegistry(), *static_cast<const Template*>(a),
                                          checked);
            if (check == Check::All) RunContentChecks(game, checked);
            ExpectNamed(checked, what);
        }
        if (!out.loaded) {
            EXPECT_FALSE(diag.Empty()) << what << ": the game did not load, with no problem named";
            return out;
        }
        InputScript input;
        if (script && !input.Load(*script, diag)) {
            EXPECT_FALSE(diag.Empty()) << what << ": the script was refused with no problem named";
            ExpectNamed(diag, what);
            script = nullptr;
        }
        out.started = engine.StartScene(scene.empty() ? engine.game().sceneNames().front() : scene);
        if (!out.started) {
            EXPECT_GT(log.CountLevel(LogLevel::Error), 0)
                << what << ": the scene did not start, with no error logged";
            return out;
        }
        const Template* t = spawn ? engine.game().assets().Get<Template>(*spawn) : nullptr;
        if (t) engine.Instantiate(*t, Vec3(0, 1, 0), Identity(), nullptr);
        for (int i = 0; i < 4; ++i) {
            if (script && i == 1) input.ApplyDue(engine, 1e9);
            engine.Frame(1.0 / 60.0);
        }
        (void)DumpWorld(engine.world()).dump(-1, ' ', false, json::error_handler_t::replace);
    } catch (const std::exception& e) {
        ADD_FAILURE() << what << ": exception escaped: " << e.what();
    } catch (...) {
        ADD_FAILURE() << what << ": unknown exception escaped";
    }
    return out;
}

// Mutates `relative` inside a copy of the bundled game `count` times each way (every JSON path
// with a wrong type, seeded tree and byte mutations) and runs each through the engine.
void MutateFile(const std::string& relative, const std::string& scene, int count, Check check,
                const std::string* spawn = nullptr) {
    GameCopy copy;
    const fs::path file = copy.dir() / relative;
    const std::string original = ReadText(file);
    const json doc = json::parse(original);
    const auto paths = Paths(doc);
    std::mt19937 rng(std::hash<std::string>{}(relative)&0xffffffff);
    static const std::vector<json> odd = OddValues();
    // Every path once with a value of another type.
    for (size_t i = 0; i < paths.size(); ++i) {
        json m = doc;
        const json& cur = m[paths[i]];
        json v = odd[(i * 7) % odd.size()];
        while (v.type() == cur.type())
            v = odd[rng() % odd.size()];
        m[paths[i]] = v;
        WriteText(file, Text(m));
        RunGame(copy.dir(), scene, relative + " " + paths[i].to_string() + " = " + Shown(v), check,
                nullptr, spawn);
    }
    for (int i = 0; i < count; ++i) {
        std::string what;
        std::string text =
            i % 2 ? MutateTree(doc, paths, rng, what) : MutateBytes(original, rng, what);
        WriteText(file, text);
        RunGame(copy.dir(), scene, relative + " " + what, check, nullptr, spawn);
    }
    WriteText(file, original);
}

TEST(BadInput, GameJsonMutationsLoadOrNameTheirProblem) {
    MutateFile("game.json", "Doors", Scaled(100), Check::All);
}

TEST(BadInput, SceneFileMutationsLoadOrNameTheirProblem) {
    for (const char* scene :
         {"MainMenu", "Start", "Doors", "Range", "NewGame", "Level1", "Level2", "Death"})
        MutateFile(std::string("scenes/") + scene + ".json", scene, Scaled(10), Check::Changed);
}

TEST(BadInput, TemplateMutationsLoadOrNameTheirProblem) {
    for (const std::string name :
         {"PistolBullet", "RevolverBullet", "StoneChips", "Sparks", "BloodSpray", "DustPuff"})
        MutateFile("templates/" + name + ".json", "Range", Scaled(30), Check::Changed, &name);
}

TEST(BadInput, LexiconMutationsLoadOrNameTheirProblem) {
    MutateFile("lexicons/Menu.json", "MainMenu", Scaled(30), Check::All);
}

TEST(BadInput, DialogueDatabaseMutationsLoadOrNameTheirProblem) {
    MutateFile("dialogue/main.json", "Level1", Scaled(60), Check::All);
    // The parser alone, many more times.
    const std::string original = ReadText(kContent / "dialogue/main.json");
    const json doc = json::parse(original);
    const auto paths = Paths(doc);
    std::mt19937 rng(11);
    for (int i = 0; i < Scaled(3000); ++i) {
        std::string what;
        const std::string text =
            i % 2 ? MutateTree(doc, paths, rng, what) : MutateBytes(original, rng, what);
        try {
            auto r = talkwork::ParseDialogueDatabase(text, "dialogue/main.json");
            if (!r) {
                EXPECT_FALSE(r.problems.empty()) << what;
            }
            for (auto& p : r.problems)
                EXPECT_EQ(p.file, "dialogue/main.json") << what;
        } catch (const std::exception& e) {
            ADD_FAILURE() << what << ": exception escaped: " << e.what();
        }
    }
}

TEST(BadInput, InputScriptMutationsAreRefusedWithTheirPathOrPlay) {
    // A tour (the other one has events of the same kinds), and a script with one event of every
    // kind the tours do not use.
    const json everyKind =
        json::array({{{"at", 0}, {"screen", {{"width", 640}, {"height", 480}}}},
                     {{"at", 0}, {"mouse", {{"pos", {100, 80}}, {"down", 0}}}},
                     {{"at", 0}, {"mouse", {{"pos", {120, 80}}, {"up", 0}}}},
                     {{"at", 0}, {"touch", {{"id", 1}, {"pos", {100, 80}}, {"phase", "began"}}}},
                     {{"at", 0}, {"touch", {{"id", 1}, {"pos", {110, 80}}, {"phase", "ended"}}}},
                     {{"at", 0}, {"click", "/Player"}},
                     {{"at", 0}, {"call", {{"object", "/Player"}, {"op", "Damage"}, {"arg", 5}}}},
                     {{"at", 0}, {"timeScale", 0.5}},
                     {{"at", 0}, {"select", {{"object", "/Player"}, {"value", "x"}}}},
                     {{"at", 0}, {"load", "Range"}, {"note", "last"}}});
    const std::pair<std::string, std::string> scripts[] = {
        {"Doors", ReadText(kContent / "tours/Doors.json")}, {"Doors", everyKind.dump(1)}};
    GameCopy copy;
    const fs::path file = copy.dir() / "script.json";
    for (const auto& [scene, original] : scripts) {
        const json doc = json::parse(original);
        const auto paths = Paths(doc);
        std::mt19937 rng(5);
        static const std::vector<json> odd = OddValues();
        for (size_t i = 0; i < paths.size(); ++i) { // every path once with another type
            json m = doc;
            json v = odd[(i * 7) % odd.size()];
            while (v.type() == m[paths[i]].type())
                v = odd[rng() % odd.size()];
            m[paths[i]] = v;
            WriteText(file, Text(m));
            RunGame(copy.dir(), scene,
                    "script for " + scene + ": " + paths[i].to_string() + " = " + Shown(v),
                    Check::None, &file);
        }
        for (int i = 0; i < Scaled(80); ++i) {
            std::string what;
            std::string text =
                i % 2 ? MutateTree(doc, paths, rng, what) : MutateBytes(original, rng, what);
            WriteText(file, text);
            RunGame(copy.dir(), scene, "script for " + scene + ": " + what, Check::None, &file);
        }
    }
}

TEST(BadInput, PreferenceStoreMutationsOpenOrAreRefused) {
    GameCopy copy;
    const fs::path file = copy.dir() / "prefs.db";
    {
        std::string error;
        auto p = SqlitePrefs::Open(file, &error);
        ASSERT_NE(p, nullptr) << error;
        p->SetString("name", "Ada");
        p->SetInt("level", 3);
        p->SetFloat("volume", 0.5f);
        p->Save();
    }
    const std::string original = ReadText(file);
    std::mt19937 rng(3);
    for (int i = 0; i < Scaled(400); ++i) {
        std::string what;
        std::string bytes = MutateBytes(original, rng, what);
        WriteText(file, bytes);
        fs::remove(fs::path(file.string() + "-journal"));
        fs::remove(fs::path(file.string() + "-wal"));
        try {
            std::string error;
            auto p = SqlitePrefs::Open(file, &error);
            if (!p) {
                EXPECT_FALSE(error.empty()) << what;
                continue;
            }
            World world;
            WorldDriver(world).SetPrefs(p.get());
            (void)DumpPrefs(world).dump(-1, ' ', false, json::error_handler_t::replace);
            p->SetInt("level", 4);
            p->Save();
        } catch (const std::exception& e) {
            ADD_FAILURE() << what << ": exception escaped: " << e.what();
        }
    }
}

bool AnyErrorStartsWith(const MemoryLogSink& log, const std::string& prefix) {
    for (auto& line : log.lines)
        if (line.level == LogLevel::Error && line.text.rfind(prefix, 0) == 0) return true;
    return false;
}

// A double past a float's range used to become an infinite position, size or pointer.
TEST(BadInput, NumbersPastAFloatAreReportedWhereTheyAre) {
    struct Case {
        json object;
        std::string where;
    };
    const Case cases[] = {
        {{{"name", "A"}, {"position", {1e300, 0, 0}}}, "scenes/S.json: /objects/0/position:"},
        {{{"name", "A"}, {"scale", {1, -1e39, 1}}}, "scenes/S.json: /objects/0/scale:"},
        {{{"name", "A"},
          {"components", json::array({{{"type", "BoxCollider"}, {"size", {1e39, 1, 1}}}})}},
         "scenes/S.json: /objects/0/components/0/size:"},
    };
    for (const Case& c : cases) {
        test::TestGame g;
        g.Scene("S", json::array({c.object}));
        EXPECT_FALSE(g.Start()) << c.where;
        EXPECT_TRUE(AnyErrorStartsWith(g.log(), c.where)) << c.where;
    }
    const json script =
        json::array({{{"at", 0}, {"teleport", {{"object", "/A"}, {"position", {1e300, 0, 0}}}}},
                     {{"at", 0}, {"mouse", {{"pos", {1e39, 0}}}}}});
    InputScript input;
    Diagnostics diag;
    EXPECT_FALSE(input.Parse(script, "in.json", diag));
    ASSERT_EQ(diag.Count(), 2u);
    EXPECT_EQ(diag.All()[0].path, "/0/teleport");
    EXPECT_EQ(diag.All()[1].path, "/1/mouse");
}

// Templates of ten instances of the next, ten deep: 10^10 objects ("billion laughs"), and a
// chain of templates nested 18 deep. Both are refused before an object is made, by the game
// and by check, naming the chain.
TEST(BadInput, TemplateFanOutAndDeepNestingAreRefusedNamingTheChain) {
    struct Case {
        int templates;
        int copies;
        std::string problem;
    };
    const std::vector<Case> cases = {
        {10, 10,
         "expands to more than 500000 objects through the templates \"T0\" > \"T1\" > "
         "\"T2\""},
        {18, 1, "templates nest more than 16 deep: \"T0\" > \"T1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        test::TestGame g;
        for (int i = 0; i < c.templates; ++i) {
            json children = json::array();
            if (i + 1 < c.templates)
                for (int k = 0; k < c.copies; ++k)
                    children.push_back({{"name", "c" + std::to_string(k)},
                                        {"template", "T" + std::to_string(i + 1)}});
            g.TemplateAsset("T" + std::to_string(i),
                            {{"name", "T" + std::to_string(i)}, {"children", children}});
        }
        g.Scene("S", json::array({{{"name", "X"}, {"template", "T0"}}}));
        EXPECT_FALSE(g.Start());
        std::string errors;
        for (const auto& line : g.log().lines)
            if (line.level == LogLevel::Error) errors += line.text + "\n";
        EXPECT_NE(errors.find("scenes/S.json: /objects: " + c.problem), std::string::npos)
            << errors;
        Diagnostics diag;
        Engine::CheckTemplate(g.engine().game(), GameRegistry(),
                              *g.engine().game().assets().Get<Template>("T0"), diag);
        ASSERT_FALSE(diag.Empty());
        EXPECT_NE(diag.All()[0].Text().find(c.problem), std::string::npos) << diag.All()[0].Text();
    }
}

// Two copies of itself per level would be 2^64 objects: the load never ended.
TEST(BadInput, ATemplateInsideItselfIsReportedWhereItIsNamed) {
    test::TestGame g;
    const json self = {{"name", "c"}, {"template", "A"}};
    g.TemplateAsset("A", {{"name", "A"}, {"children", json::array({self, self})}})
        .Scene("S", json::array({{{"name", "X"}, {"template", "A"}}}));
    EXPECT_FALSE(g.Start());
    EXPECT_TRUE(g.log().Contains(
        LogLevel::Error,
        "scenes/S.json: /objects/0/children/1/template: the template \"A\" contains itself"));
    Diagnostics diag;
    Engine::CheckTemplate(g.engine().game(), GameRegistry(),
                          *g.engine().game().assets().Get<Template>("A"), diag);
    ASSERT_FALSE(diag.Empty());
    EXPECT_EQ(diag.All()[0].Text(),
              "templates/A.json: /children/0/template: the template \"A\" contains itself");
}

} // namespace
} // namespace gloam
