// Scene files with mistakes: every problem names the file and the JSON path, and a scene
// with problems does not run.
#include "host/Audio.h"
#include "support/TestGame.h"

using namespace gloam;
using namespace gloam::test;
using json = nlohmann::json;

namespace {

enum class Kind { Normal, Trigger };
// The parameter serves only to pick the overload by type. The names stand in enumerator order, and
// the array is static so that the returned span stays valid after the call.
std::span<const char* const> EnumNames(Kind) {
    static const char* const names[] = {"Normal", "Trigger"};
    return names;
}

// A component with one setting of every kind a scene file can carry.
class Everything : public Behaviour {
    GLOAM_COMPONENT(Everything)
public:
    // A nested record with its own Visit, used alone and as a list element, so problems inside it
    // get a longer path such as group/tagg.
    struct Group {
        std::string tag;
        bool open = false;
        void Visit(SettingsVisitor& v) {
            v("tag", tag);
            v("open", open);
        }
    };
    uint32_t reach = 0;
    int count = -1;
    float speed = 1.5f;
    bool flag = false;
    std::string text = "default";
    Vec3 offset{0};
    Color tint;
    LayerMask mask;
    Kind kind = Kind::Normal;
    Group group;
    std::vector<Group> groups;
    std::vector<float> numbers;
    const AudioClip* clip = nullptr;
    Ref<GameObject> target;
    Ref<AudioSource> source;
    // Not passed to Visit, so it is neither a setting nor part of the dump.
    bool awakeSawReach = false;

    // One list serves both directions: loading writes the fields through the visitor and
    // JsonWriter reads them. The strings are the keys in scene files and in problem paths, so a
    // changed name changes both.
    void Visit(SettingsVisitor& v) override {
        v("reach", reach);
        v("count", count);
        v("speed", speed);
        v("flag", flag);
        v("text", text);
        v("offset", offset);
        v("tint", tint);
        v("mask", mask);
        v("kind", kind);
        v("group", group);
        v("groups", groups);
        v("numbers", numbers);
        v("clip", clip);
        v("target", target);
        v("source", source);
    }
    // True only if plain values and object references are both in place before Awake; 7 is what
    // the scene sets, and with settings loaded later reach would still be 0.
    void Awake() override { awakeSawReach = reach == 7 && target; }
};

void Register(Registry& r) {
    r.Add<Everything>();
}

// Puts the component under test at object 1, component 0, which the expected problem paths rely
// on. Speaker comes first and is there for references to an object and to an AudioSource.
json Scene(json settings) {
    settings["type"] = "Everything";
    return json::array(
        {{{"name", "Speaker"}, {"components", json::array({{{"type", "AudioSource"}}})}},
         {{"name", "Thing"}, {"components", json::array({settings})}}});
}

} // namespace

TEST(SceneFiles, EverySettingKindLoadsBeforeAwakeAndDumpsUnderItsName) {
    TestGame g(Register);
    g.Audio("bang", 0.5);
    json s = {{"reach", 7},
              {"count", -3},
              {"speed", 2.25},
              {"flag", true},
              {"text", "hi"},
              {"offset", {1, 2, 3}},
              {"tint", {1, 0, 0}},
              {"mask", {0, 31}},
              {"kind", "Trigger"},
              {"group", {{"tag", "Player"}, {"open", true}}},
              {"groups", json::array({{{"tag", "Enemy"}}, {{"tag", "Monster"}, {"open", true}}})},
              {"numbers", {1, 2.5}},
              {"clip", "bang"},
              {"target", "/Speaker"},
              {"source", "/Speaker"}};
    g.Scene("S", Scene(s));
    ASSERT_TRUE(g.Start()) << g.ProblemText() << g.log().lines.size();
    auto& e = g.Get<Everything>("/Thing");
    EXPECT_TRUE(e.awakeSawReach);
    EXPECT_EQ(e.count, -3);
    // The scene lists layers 0 and 31, which become bits 0 and 31 of the mask.
    EXPECT_EQ(e.mask.value, 0x80000001u);
    EXPECT_EQ(e.kind, Kind::Trigger);
    ASSERT_EQ(e.groups.size(), 2u);
    EXPECT_TRUE(e.groups[1].open);
    // A component reference is written as an object path and resolves to that object's
    // AudioSource.
    EXPECT_EQ(e.source.Get(), g.Obj("/Speaker").GetComponent<AudioSource>());
    EXPECT_EQ(e.text, "hi");

    // The way back: values that were resolved on loading must come out as the text the scene used,
    // here an enum name, an asset name and an object path.
    JsonWriter w;
    e.Visit(w);
    EXPECT_EQ(w.result["kind"], "Trigger");
    EXPECT_EQ(w.result["clip"], "bang");
    EXPECT_EQ(w.result["target"], "/Speaker");
    EXPECT_EQ(w.result["groups"][1]["tag"], "Monster");
}

TEST(SceneFiles, EachMistakeIsReportedWithFileAndJsonPath) {
    struct Case {
        const char* what;
        json scene;
        std::string expected;
    };
    const std::string at = "scenes/S.json: /objects/1/components/0/";
    // Near misses such as 'bnag' get a suggestion, while 'nothing' and '/Nobody/Here' are too far
    // from a known name, and their expected texts go straight to the advice.
    const Case cases[] = {
        {"unknown type",
         json::array({{{"name", "X"}, {"components", json::array({{{"type", "Nope"}}})}}}),
         "scenes/S.json: /objects/0/components/0/type: unknown component type 'Nope'"},
        {"unknown setting", Scene({{"reech", 3}}),
         at + "reech: unknown setting 'reech' of Everything; did you mean 'reach'?"},
        {"wrong type", Scene({{"reach", "far"}}),
         at + "reach: expected a whole number from 0 to 4294967295, got \"far\""},
        {"negative reach", Scene({{"reach", -1}}),
         at + "reach: expected a whole number from 0 to 4294967295, got -1"},
        {"bad enum", Scene({{"kind", "Sideways"}}),
         at + "kind: unknown value \"Sideways\"; expected one of Normal, Trigger"},
        {"unknown nested", Scene({{"group", {{"tagg", "x"}}}}),
         at + "group/tagg: unknown setting 'tagg' in this record; did you mean 'tag'? (its fields: "
              "tag, open)"},
        {"enum typo", Scene({{"kind", "Triger"}}),
         at + "kind: unknown value \"Triger\"; did you mean 'Trigger'?; expected one of Normal, "
              "Trigger"},
        {"asset typo", Scene({{"clip", "bnag"}}),
         at + "clip: no audio clip named 'bnag' in game.json; did you mean 'bang'?; add it to the "
              "assets"},
        {"object path typo", Scene({{"target", "/Speeker"}}),
         at + "target: no object at '/Speeker'; did you mean '/Speaker'?; check the path"},
        {"missing asset", Scene({{"clip", "nothing"}}),
         at + "clip: no audio clip named 'nothing' in game.json; add it to the assets"},
        {"missing object", Scene({{"target", "/Nobody/Here"}}),
         at + "target: no object at '/Nobody/Here'; check the path"},
        {"object without the part", Scene({{"source", "/Thing"}}),
         at + "source: '/Thing' has no AudioSource"},
        {"bad layer", json::array({{{"name", "X"}, {"layer", 32}}}),
         "scenes/S.json: /objects/0/layer: expected a layer from 0 to 31, got 32"},
    };
    for (const Case& c : cases) {
        TestGame g(Register);
        g.Audio("bang", 0.5);
        g.Scene("S", c.scene);
        EXPECT_FALSE(g.Start()) << c.what;
        EXPECT_TRUE(g.log().Contains(LogLevel::Error, c.expected))
            << c.what << "\n"
            << [&] {
                   // The whole log is printed on a failure, since Contains tells only that the
                   // expected text is absent.
                   std::string all;
                   for (auto& l : g.log().lines)
                       all += l.text + "\n";
                   return all;
               }();
        EXPECT_TRUE(g.log().Contains(LogLevel::Error, "Scene 'S' has problems and was not started"))
            << c.what;
        // Speaker has no mistake of its own, but it must not stay in the world when Thing fails.
        EXPECT_TRUE(g.world().roots().empty()) << c.what << ": nothing half-loaded stays";
    }
}

TEST(SceneFiles, ABrokenFileNamesTheByteWhereParsingFailed) {
    TestGame g(Register);
    g.Scene("S", json::array());
    // S is first added as a scene, then its file is replaced with raw text, since a json value
    // could not produce the trailing comma after "A".
    g.WriteText("scenes/S.json", "{ \"name\": \"S\", \"objects\": [ { \"name\": \"A\", } ] }");
    EXPECT_FALSE(g.Start());
    // One mistake gives one problem: the unreadable file must not set off others.
    ASSERT_EQ(g.problems().Count(), 1u) << g.ProblemText();
    EXPECT_EQ(g.problems().All()[0].file, "scenes/S.json");
    EXPECT_NE(g.problems().All()[0].message.find("not valid JSON (at byte"), std::string::npos);
}

TEST(SceneFiles, AssetFilesOutsideTheGameFolderAreRefused) {
    // The third path starts inside the folder and leaves it by its second '..', so looking at the
    // first part of a path is not enough.
    for (const char* file : {"../outside.wav", "/etc/passwd", "audio/../../x.wav"}) {
        TestGame g(Register);
        g.Asset("audio", "bad", {{"file", file}});
        g.Scene("S", json::array());
        EXPECT_FALSE(g.Start()) << file;
        EXPECT_NE(g.ProblemText().find("is not a file inside the game folder"), std::string::npos)
            << g.ProblemText();
    }
}

TEST(SceneFiles, AnAudioClipFromAWavFileTakesItsLengthAndABrokenOneIsNamed) {
    TestGame g(Register);
    // 0.5 s of 16-bit mono at 8 kHz.
    std::string wav = "RIFF";
    // WAV numbers are little-endian and these helpers append the host's own bytes, so the test
    // expects a little-endian machine.
    auto u32 = [&](uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    // The RIFF size leaves out the first 8 bytes of the file: 36 more bytes of header plus 8000 of
    // samples.
    u32(36 + 8000);
    wav += "WAVEfmt ";
    // The format chunk is 16 bytes long: PCM, one channel, 8000 samples a second, 16000 bytes a
    // second, 2 bytes per sample frame, 16 bits per sample.
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    wav += "data";
    // 8000 bytes at 16000 bytes a second give the 0.5 s expected below.
    u32(8000);
    wav += std::string(8000, '\0');
    g.WriteText("audio/knock.wav", wav);
    // Written but not listed as an asset, so it does not keep this game from starting; the second
    // game lists such a file and fails.
    g.WriteText("audio/broken.wav", "not a sound");
    g.Asset("audio", "knock", {{"file", "audio/knock.wav"}});
    g.Scene("S", json::array());
    ASSERT_TRUE(g.Start()) << g.ProblemText();
    EXPECT_FLOAT_EQ(g.world().assets().Get<AudioClip>("knock")->length, 0.5f);

    TestGame bad(Register);
    bad.WriteText("audio/broken.wav", "not a sound");
    bad.Asset("audio", "broken", {{"file", "audio/broken.wav"}});
    bad.Scene("S", json::array());
    EXPECT_FALSE(bad.Start());
    EXPECT_NE(bad.ProblemText().find(
                  "game.json: /assets/audio/broken/file: 'audio/broken.wav': not a WAV file"),
              std::string::npos)
        << bad.ProblemText();
}

TEST(SceneFiles, QualityLevelsInGameJsonAreCheckedAndTheDefaultStaysInTheList) {
    struct Case {
        json quality;
        std::string problem; // empty: loads
    };
    // Without names of its own a game has levels 0 to 5, as the texts expected for 99 and -5 show.
    const Case cases[] = {
        {{{"names", {"Low", "High"}}, {"default", 1}}, ""},
        {{{"names", {"Low", "High"}}}, ""}, // the default level follows the shorter list
        {{{"default", 99}}, "game.json: /quality/default: expected a level from 0 to 5"},
        {{{"default", -5}}, "game.json: /quality/default: expected a level from 0 to 5"},
        {{{"names", "Low"}},
         "game.json: /quality/names: expected a list of one or more level names"},
        {{{"names", json::array()}},
         "game.json: /quality/names: expected a list of one or more level names"},
        {"High", "game.json: /quality: expected"},
    };
    for (const Case& c : cases) {
        TestGame g(Register);
        g.manifest()["quality"] = c.quality;
        g.Scene("S", json::array());
        const bool started = g.Start();
        if (c.problem.empty()) {
            EXPECT_TRUE(started) << g.ProblemText();
            // Both loading cases end at level 1: the first asks for it, the second gets the last
            // of its two names.
            EXPECT_EQ(g.world().app().QualityLevel(), 1);
            EXPECT_EQ(g.world().app().QualityNames().size(), 2u);
        } else {
            EXPECT_FALSE(started) << c.quality.dump();
            EXPECT_NE(g.ProblemText().find(c.problem), std::string::npos) << g.ProblemText();
        }
    }
}
