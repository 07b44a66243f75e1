// `gloam check` as a scene author meets it: a typo of every kind comes back with the closest
// valid names, and what a component needs (its parts, workable values, the names it refers
// to) is reported with the text the game logs when it runs, at the file and JSON path.
#include "CommandSupport.h"

#include <gtest/gtest.h>
#include <map>

using namespace gloam::test;

namespace {

// A small sound game folder; each case replaces one of its files.
const std::map<std::string, std::string> kBase = {
    {"game.json", R"({"title": "T", "scenes": ["Cellar", "Menu"],
        "assets": {"audio": {"creak": {"length": 1}},
                   "templates": {"Spark": "templates/Spark.json"},
                   "databases": {"main": "dialogue/main.json"},
                   "lexicons": {"ui": "lexicons/ui.json"}}})"},
    {"scenes/Cellar.json", R"({"name": "Cellar", "objects": [
        {"name": "Lamp", "components": [{"type": "Light"}, {"type": "LightFlicker"}]},
        {"name": "Gate", "components": [{"type": "OpenDoor"}]}]})"},
    {"scenes/Menu.json", R"({"name": "Menu", "objects": []})"},
    {"templates/Spark.json", R"({"name": "Spark", "components": [{"type": "Sparks"}]})"},
    {"dialogue/main.json", R"({"name": "main", "actors": [{"name": "Player", "isPlayer": true}],
        "conversations": [{"id": 1, "title": "Hello", "actor": "Player", "conversant": "Player",
                           "entries": [{"id": 0}]}]})"},
    {"lexicons/ui.json", R"({"languages": ["en"], "fields": [{"name": "A", "texts": ["a"]}]})"},
};

struct Case {
    const char* what;
    const char* file;    // the file replaced ("input.json": an input script to check)
    const char* content; // its new text
    const char* expect;  // a line of the check's output
};

Result CheckWith(const TempDir& d, const Case& c) {
    for (const auto& [file, text] : kBase)
        d.Write(file, text);
    d.Write(c.file, c.content);
    const std::string input =
        std::string(c.file) == "input.json" ? " --input " + d / "input.json" : "";
    return Gloam("check " + d.path.string() + input);
}

} // namespace

TEST(CheckAuthoring, TheBaseFolderHasNoProblems) {
    TempDir d;
    const Result r =
        CheckWith(d, {"", "scenes/Menu.json", kBase.at("scenes/Menu.json").c_str(), ""});
    EXPECT_EQ(r.code, 0) << r.out;
}

TEST(CheckAuthoring, ATypoOfEveryKindListsTheClosestNames) {
    const Case cases[] = {
        {"component type", "scenes/Menu.json",
         R"({"name": "Menu", "objects": [{"name": "L", "components": [{"type": "Lihgt"}]}]})",
         "scenes/Menu.json: /objects/0/components/0/type: unknown component type 'Lihgt'; did "
         "you mean 'Light'?"},
        {"setting", "scenes/Menu.json",
         R"({"name": "Menu", "objects": [{"name": "L", "components": [
             {"type": "Light", "intensty": 2}]}]})",
         "did you mean 'intensity'?"},
        {"enum value", "scenes/Menu.json",
         R"({"name": "Menu", "objects": [{"name": "L", "components": [
             {"type": "Light", "lightType": "Pont"}]}]})",
         "did you mean 'Point'?"},
        {"asset", "scenes/Menu.json",
         R"({"name": "Menu", "objects": [{"name": "S", "components": [
             {"type": "AudioSource", "clip": "craek"}]}]})",
         "did you mean 'creak'?"},
        {"object path", "scenes/Menu.json",
         R"({"name": "Menu", "objects": [{"name": "Door"}, {"name": "P", "components": [
             {"type": "PickupWeapons", "weapon": "/Dor", "weapon1": "/Door"}]}]})",
         "scenes/Menu.json: /objects/1/components/0/weapon: no object at '/Dor'; did you mean "
         "'/Door'?"},
        {"scene", "scenes/Menu.json",
         R"({"name": "Menu", "objects": [{"name": "B", "components": [
             {"type": "LoadLevelAsync", "newSceneName": "Celar"}]}]})",
         "did you mean 'Cellar'?"},
        {"template", "scenes/Menu.json",
         R"({"name": "Menu", "objects": [{"name": "S", "template": "Sprak"}]})",
         "scenes/Menu.json: /objects/0/template: no template named \"Sprak\" in game.json; did "
         "you mean 'Spark'?"},
        {"key of an object", "scenes/Menu.json",
         R"({"name": "Menu", "objects": [{"name": "S", "compnents": []}]})",
         "scenes/Menu.json: /objects/0/compnents: unknown key 'compnents' of an object; expected "
         "name, tag, layer, active, position, rotation, scale, components, children or template; "
         "did you mean 'components'?"},
        {"operation of a binding", "scenes/Menu.json",
         R"({"name": "Menu", "objects": [{"name": "B", "components": [
             {"type": "LoadGameScript"},
             {"type": "Button", "onClick": [{"op": "LoadGme"}]}]}]})",
         "scenes/Menu.json: /objects/0/components/1/onClick/0/op: Message 'LoadGme' sent to /B "
         "has no receiver (Button on /B, onClick[0]); did you mean 'LoadGame'?"},
        {"state of a state machine", "scenes/Menu.json",
         R"({"name": "Menu", "objects": [{"name": "E", "components": [{"type": "TavexMachine",
             "states": [{"name": "Idle", "transitions": [{"event": "Hit", "to": "Hurtt"}]},
                        {"name": "Hurt"}]}]}]})",
         "Tavex machine 'TavexMachine' on /E: state 'Idle', transition on 'Hit' goes to 'Hurtt', "
         "which is not one of its states; did you mean 'Hurt'?"},
        {"event a damage receiver raises", "scenes/Menu.json",
         R"({"name": "Menu", "objects": [{"name": "E", "components": [
             {"type": "DamageReceiver", "tavexMesssage": "Damag"},
             {"type": "TavexMachine", "states": [{"name": "Idle",
                 "transitions": [{"event": "Damage"}]}]}]}]})",
         "scenes/Menu.json: /objects/0/components/0/tavexMesssage: DamageReceiver on /E: no "
         "transition of its Tavex machines takes the event 'Damag', so damage changes nothing; "
         "did you mean 'Damage'?"},
        {"conversation", "scenes/Menu.json",
         R"({"name": "Menu", "objects": [{"name": "N", "components": [
             {"type": "ConversationTrigger", "conversation": "Helo"}]}]})",
         "scenes/Menu.json: /objects/0/components/0/conversation: Talkwork: there is no "
         "conversation \"Helo\" in the database; check the title (gloam check lists them); did "
         "you mean 'Hello'?"},
        {"dialogue database field", "dialogue/main.json",
         R"({"name": "main", "actrs": [], "conversations": []})",
         "dialogue/main.json: /actrs: unknown key (expected"},
        {"dialogue database field, suggested", "dialogue/main.json",
         R"({"name": "main", "actrs": [], "conversations": []})", "did you mean 'actors'?"},
        {"lexicon field", "lexicons/ui.json",
         R"({"languages": ["en"], "fields": [{"name": "A", "txets": ["a"]}]})",
         "lexicons/ui.json: /fields/0/txets: unknown key 'txets'; expected name or texts; did you "
         "mean 'texts'?"},
        {"input event kind", "input.json", R"([{"at": 1, "pres": "Interact"}])",
         "input.json: /0/pres: unknown event 'pres'; expected press, release, click, call, "
         "mouse, touch, teleport, timeScale, screen, load, select, continue, respond or "
         "dropdown; did you mean 'press'?"},
        {"input object", "input.json", R"([{"at": 1, "call": {"object": "/Lmp", "op": "x"}}])",
         "did you mean '/Lamp'?"},
        {"input operation", "input.json",
         R"([{"at": 1, "call": {"object": "/Gate", "op": "opendor"}}])",
         "no component of '/Gate' answers the operation 'opendor'; did you mean 'opendoor'?"},
    };
    for (const Case& c : cases) {
        TempDir d;
        const Result r = CheckWith(d, c);
        EXPECT_EQ(r.code, 1) << c.what << "\n" << r.out;
        EXPECT_NE(r.out.find(c.expect), std::string::npos) << c.what << "\n" << r.out;
    }
}

// What the components need: each refusal carries the text the running game logs and points at
// the setting (or the component) at fault.
TEST(CheckAuthoring, ComponentsReportPartsAndValuesThatCannotWorkWhereTheyAre) {
    const Case cases[] = {
        {"touch button without its picture", "scenes/Menu.json",
         R"({"name": "Menu", "objects": [{"name": "Fire", "components": [{"type": "GUIButton"}]}]})",
         "scenes/Menu.json: /objects/0/components/0: GUIButton on /Fire has no GUITexture on its "
         "object; add one to give the button its screen rectangle"},
        {"prop without its body", "scenes/Menu.json",
         R"({"name": "Menu", "objects": [{"name": "Crate", "components": [
             {"type": "mn_FallingObject"}]}]})",
         "scenes/Menu.json: /objects/0/components/0: mn_FallingObject on /Crate has no RigidBody: "
         "it neither spins nor rests; add one to the prop"},
        {"chance out of range", "scenes/Menu.json",
         R"({"name": "Menu", "objects": [{"name": "Crate", "components": [{"type": "RigidBody"},
             {"type": "mn_DropObject", "m_Persistence": 1.5}]}]})",
         "scenes/Menu.json: /objects/0/components/1/m_Persistence: mn_DropObject on /Crate: "
         "m_Persistence is 1.5 but must be from 0 to 1 (it is a chance)"},
        {"min above max", "scenes/Menu.json",
         R"({"name": "Menu", "objects": [{"name": "Lamp", "components": [{"type": "Light"},
             {"type": "LightFlicker", "minLightIntensity": 2, "maxLightIntensity": 1}]}]})",
         "scenes/Menu.json: /objects/0/components/1/minLightIntensity: LightFlicker on /Lamp: "
         "minLightIntensity (2) is above maxLightIntensity (1) (each intensity is drawn between "
         "them)"},
        {"zero range", "templates/Spark.json",
         R"({"name": "Spark", "components": [{"type": "AudioSource"},
             {"type": "HitscanBulletNew", "Range": 0}]})",
         "templates/Spark.json: /components/1/Range: HitscanBulletNew on /Spark: Range is 0 but "
         "must be above 0 (the ray has no length and every shot misses)"},
        {"volume out of range", "scenes/Menu.json",
         R"({"name": "Menu", "objects": [{"name": "S", "components": [
             {"type": "AudioSource", "volume": 2}]}]})",
         "/objects/0/components/0/volume: AudioSource on /S: volume is 2 but must be from 0 to 1"},
        {"negative wait", "scenes/Menu.json",
         R"({"name": "Menu", "objects": [{"name": "D", "components": [
             {"type": "LoadLevelDead", "newSceneName": "Menu", "loadDelay": -1}]}]})",
         "/objects/0/components/0/loadDelay: LoadLevelDead on /D: loadDelay is -1 but must be at "
         "least 0"},
        {"empty required name", "scenes/Menu.json",
         R"({"name": "Menu", "objects": [{"name": "T", "components": [
             {"type": "Trigger_Damage", "DamageMethodName": ""},
             {"type": "BoxCollider", "isTrigger": true}]}]})",
         "/objects/0/components/0/DamageMethodName: Trigger_Damage on /T: DamageMethodName is "
         "empty but must be set"},
        {"element of a list", "scenes/Menu.json",
         R"({"name": "Menu", "objects": [{"name": "D", "components": [
             {"type": "BoxCollider"}, {"type": "AudioSource"},
             {"type": "AnimationDoorScript", "EnemyTag": [{"EnemyTagStr": "Enemy"},
                                                          {"EnemyTagStr": ""}]}]}]})",
         "/objects/0/components/2/EnemyTag/1/EnemyTagStr: AnimationDoorScript on /D: "
         "EnemyTag[1].EnemyTagStr is empty but must be set"},
        {"death scene of the player in a template", "templates/Spark.json",
         R"({"name": "Spark", "components": [
             {"type": "PlayerDamageHandler", "deathScene": "Deth"}]})",
         "templates/Spark.json: /components/0/deathScene: no scene named 'Deth'"},
    };
    for (const Case& c : cases) {
        TempDir d;
        const Result r = CheckWith(d, c);
        EXPECT_EQ(r.code, 1) << c.what << "\n" << r.out;
        EXPECT_NE(r.out.find(c.expect), std::string::npos) << c.what << "\n" << r.out;
    }
}

TEST(CheckAuthoring, AValueThatCannotWorkIsLoggedWithTheSameTextWhenTheSceneLoads) {
    TempDir d;
    const Case c = {"", "scenes/Menu.json",
                    R"({"name": "Menu", "objects": [{"name": "Lamp", "components": [
                        {"type": "Light", "range": -3}]}]})",
                    ""};
    const std::string text =
        "Light on /Lamp: range is -3 but must be above 0 (the light would reach nothing)";
    const Result check = CheckWith(d, c);
    EXPECT_NE(check.out.find("scenes/Menu.json: /objects/0/components/0/range: " + text),
              std::string::npos)
        << check.out;
    const Result run = Gloam("run " + d.path.string() + " --scene Menu --frames 2 --memory-prefs");
    EXPECT_NE(run.out.find(text), std::string::npos) << run.out;
}
