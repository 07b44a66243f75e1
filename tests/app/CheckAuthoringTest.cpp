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
        {"name": "Gate", "components": [{"type": "LoadGameScript"}]}]})"},
    {"scenes/Menu.json", R"({"name": "Menu", "objects": []})"},
    {"templates/Spark.json", R"({"name": "Spark", "components": [{"type": "Sparks"}]})"},
    {"dialogue/main.json", R"({"name": "main", "actors": [{"name": "Player", "isPlayer": true}],
        "conversations": [{"id": 1, "title": "Hello", "actor": "Player", "conversant": "Player",
                           "entries": [{"id": 0}]}]})"},
    {"lexicons/ui.json", R"({"languages": ["en"], "fields": [{"name": "A", "texts": ["a"]}]})"},
};

// One way to damage the base folder and the text that must come of it. The plain pointers are
// given string literals; `content` owns its text because some cases build theirs at run time.
struct Case {
    // Printed with a failed expectation, the only sign of which row of a table failed.
    const char* what;
    const char* file;    // the file replaced ("input.json": an input script to check)
    std::string content; // its new text
    // Found as a substring, so it may be a whole line with file and path or just its tail, such as
    // the suggestion.
    const char* expect;  // a line of the check's output
};

// Builds the case's folder in `d` and runs the check on it. The caller keeps `d` alive, since the
// result is often read together with it and the command needs the folder on disk.
Result CheckWith(const TempDir& d, const Case& c) {
    for (const auto& [file, text] : kBase)
        d.Write(file, text);
    // Comes after the base files, so it overwrites the one of the same name. An input script has
    // no base file and is simply added.
    d.Write(c.file, c.content);
    // `/` binds tighter than `+`, so the path is joined first and then appended to the option. For
    // the other files the option is left out altogether.
    const std::string input =
        std::string(c.file) == "input.json" ? " --input " + d / "input.json" : "";
    // The whole folder is checked, not just the replaced file, so a change in one file may be
    // reported at another: a language added to the dialogue database is reported at the lexicon
    // that lacks it.
    return Gloam("check " + d.path.string() + input);
}

// Each case's folder fails the check with the expected line.
template <size_t N> void ExpectRefused(const Case (&cases)[N]) {
    for (const Case& c : cases) {
        // A new folder for each case, so that no file of one case, such as an input script, is
        // left for the next.
        TempDir d;
        const Result r = CheckWith(d, c);
        // An expectation rather than an assertion: a failing row does not hide the rows after it.
        // The output is printed too, since it shows what the check said instead.
        EXPECT_EQ(r.code, 1) << c.what << "\n" << r.out;
        EXPECT_NE(r.out.find(c.expect), std::string::npos) << c.what << "\n" << r.out;
    }
}

// A dialogue database whose one conversation has one entry with `fields` (members of a JSON
// object), with the variable "Code" declared and, first, the members `before` (each with its
// comma after).
std::string OneEntryDatabase(const std::string& fields, const std::string& before = "") {
    // `before` lands between two members, hence the comma it has to bring along; left empty, the
    // text is still valid JSON. The closing run ends, in order, the fields, the entry, the
    // entries, the conversation, the conversations and the database.
    return R"({"name": "main", )" + before +
           R"("actors": [{"name": "Player", "isPlayer": true}],
             "variables": [{"name": "Code", "value": "1"}],
             "conversations": [{"id": 1, "title": "Hello", "actor": "Player",
               "conversant": "Player", "entries": [{"id": 0, "fields": {)" +
           fields + "}}]}]}";
}

} // namespace

// The ground the other cases stand on: as the untouched folder passes, a failure elsewhere comes
// from the file a case replaced.
TEST(CheckAuthoring, TheBaseFolderHasNoProblems) {
    TempDir d;
    // Menu.json is replaced by its own base text, which lets the unchanged folder go through the
    // same helper as the damaged ones. The empty `expect` is not looked at.
    const Result r =
        CheckWith(d, {"", "scenes/Menu.json", kBase.at("scenes/Menu.json").c_str(), ""});
    EXPECT_EQ(r.code, 0) << r.out;
}

TEST(CheckAuthoring, ATypoOfEveryKindListsTheClosestNames) {
    // Most rows fill the otherwise empty Menu scene, so its paths start at /objects/0 and count
    // only what the row adds. A valid neighbour is often there as the name to suggest: "/Door"
    // beside "/Dor", LoadGameScript for 'LoadGme', state "Hurt" for 'Hurtt'. The input rows look
    // at "/Lamp" and "/Gate", which the Cellar scene holds. The unknown key "actrs" takes two rows
    // with the same text, one for the start of the message and one for its suggestion, leaving the
    // list of keys between them unpinned.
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
        {"argument of a binding", "scenes/Menu.json",
         R"({"name": "Menu", "objects": [{"name": "D", "components": [
             {"type": "Dropdown", "options": [{"text": "a"}, {"text": "b"}]},
             {"type": "Button", "onClick": [{"op": "SetValue", "arg": "second"}]}]}]})",
         "scenes/Menu.json: /objects/0/components/1/onClick/0/arg: Button on /D: onClick[0] "
         "calls 'SetValue', which takes a whole number, with 'second'; give arg a number"},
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
         "lexicons/ui.json: /fields/0/txets: unknown key 'txets'; expected name, texts or stale; "
         "did you "
         "mean 'texts'?"},
        {"input event kind", "input.json", R"([{"at": 1, "pres": "Interact"}])",
         "input.json: /0/pres: unknown event 'pres'; expected press, release, click, call, "
         "mouse, touch, teleport, timeScale, screen, load, select, continue, respond or "
         "dropdown; did you mean 'press'?"},
        {"input object", "input.json", R"([{"at": 1, "call": {"object": "/Lmp", "op": "x"}}])",
         "did you mean '/Lamp'?"},
        {"input operation", "input.json",
         R"([{"at": 1, "call": {"object": "/Gate", "op": "LoadGam"}}])",
         "no component of '/Gate' answers the operation 'LoadGam'; did you mean 'LoadGame'?"},
    };
    // Also demands exit code 1 for each row, so a typo that is printed but lets the check pass
    // fails here.
    ExpectRefused(cases);
}

// What the components need: each refusal carries the text the running game logs and points at
// the setting (or the component) at fault.
TEST(CheckAuthoring, ComponentsReportPartsAndValuesThatCannotWorkWhereTheyAre) {
    // A missing part is reported at the component, a bad value at its setting. Limits differ at
    // the edge: a loadDelay must be at least 0, so 0 is allowed, while a Range must be above 0 and
    // 0 is refused. In the list row the first EnemyTag is good and the second empty, so the path
    // ends in EnemyTag/1/EnemyTagStr where the message writes EnemyTag[1].EnemyTagStr. A template
    // is a single object, so its paths begin at /components with no /objects before it.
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
    // The expected texts hold the component, the object's path and the offending value, so
    // rewording a message in the game means changing its row here.
    ExpectRefused(cases);
}

// Misses a scene author would otherwise find only by playing: a panel a line goes to, a
// label field off by a space.
TEST(CheckAuthoring, EveryPanelALineGoesToAndEveryLabelFieldIsNamed) {
    // The dropdown rows share a database that declares only the variable "Code", so "Cde" is
    // unknown. "1|2" is two choices, and the single text "one" for 'en' is one too few. In the
    // popup row "English" is known, so the refusal names items[1], not items[0]. The lexicon row
    // replaces the database but expects the line at lexicons/ui.json, which lists 'en' alone.
    // Label fields are compared exactly: "A " with its space does not find field "A", though it is
    // close enough for the suggestion.
    const Case cases[] = {
        {"third voice's panel", "scenes/Menu.json",
         R"({"name": "Menu", "objects": [{"name": "UI", "components": [
             {"type": "MultipleNpcDialogueUI", "dialogue": {"npcSubtitle": "/UI/N",
              "pcSubtitle": "/UI/P"}, "pcPortraitImage": "/UI/P", "npcPortraitImage": "/UI/N",
              "crew1PortraitImage": "/UI/N"}]},
             {"name": "N", "components": [{"type": "SubtitlePanel"}, {"type": "PortraitLabel"}]},
             {"name": "P", "components": [{"type": "SubtitlePanel"}, {"type": "PortraitLabel"}]}]})",
         "scenes/Menu.json: /objects/0/components/0/crew1Subtitle: MultipleNpcDialogueUI on /UI "
         "has no crew1Subtitle: the lines of a speaker who is neither the player nor the "
         "conversant are lost; set it to an object with a SubtitlePanel"},
        {"player's portrait", "scenes/Menu.json",
         R"({"name": "Menu", "objects": [{"name": "UI", "components": [
             {"type": "MultipleNpcDialogueUI", "dialogue": {"npcSubtitle": "/UI/N",
              "pcSubtitle": "/UI/N"}, "crew1Subtitle": "/UI/N"}]},
             {"name": "N", "components": [{"type": "SubtitlePanel"}]}]})",
         "/objects/0/components/0/pcPortraitImage: MultipleNpcDialogueUI on /UI has no "
         "pcPortraitImage: the player's portrait is not shown"},
        {"dropdown handler without a canvas UI", "scenes/Menu.json",
         R"({"name": "Menu", "objects": [{"name": "UI", "components": [
             {"type": "ConversationDropdownHandler"}]}]})",
         "scenes/Menu.json: /objects/0/components/0: ConversationDropdownHandler on /UI has no "
         "CanvasDialogueUI on its object, so every dropdown stays empty"},
        {"misspelled dropdown field", "dialogue/main.json",
         OneEntryDatabase(R"("Dropdown Choises": "1|2", "Dropdown Choice Variable": "Code")"),
         "dialogue/main.json: /conversations/0/entries/0/fields/Dropdown Choises: field "
         "\"Dropdown Choises\" is no field a dropdown reads; did you mean 'Dropdown Choices'?"},
        {"undeclared choice variable", "dialogue/main.json",
         OneEntryDatabase(R"("Dropdown Choices": "1|2", "Dropdown Choice Variable": "Cde")"),
         "dialogue/main.json: /conversations/0/entries/0/fields/Dropdown Choice Variable: "
         "variable \"Cde\" is not among the database's \"variables\"; did you mean 'Code'?"},
        {"texts of a language not one per choice", "dialogue/main.json",
         OneEntryDatabase(R"("Dropdown Choices": "1|2", "Dropdown Choices en": "one",
                             "Dropdown Choice Variable": "Code")",
                          R"("languages": ["en"], )"),
         "dialogue/main.json: /conversations/0/entries/0/fields/Dropdown Choices en: the texts "
         "in 'en' are not one per choice"},
        {"choices with no variable", "dialogue/main.json",
         R"({"name": "main", "actors": [{"name": "Player", "isPlayer": true}],
             "conversations": [{"id": 1, "title": "Hello", "actor": "Player",
               "conversant": "Player", "entries": [{"id": 0, "fields": {
                 "Dropdown Choices": "1|2"}}]}]})",
         "dialogue/main.json: /conversations/0/entries/0/fields: the entry has \"Dropdown "
         "Choices\" but no \"Dropdown Choice Variable\""},
        {"popup entry the switcher can't map", "scenes/Menu.json",
         R"({"name": "Menu", "objects": [{"name": "Language", "components": [
             {"type": "WidgetPopupList", "items": ["English", "Deutsch"]},
             {"type": "UpdateLocalizedWidgetLabels"}]}]})",
         "scenes/Menu.json: /objects/0/components/1: UpdateLocalizedWidgetLabels on /Language: its "
         "popup list's entry 'Deutsch' (items[1]) is no language name it knows"},
        {"lexicon lacking a database language", "dialogue/main.json",
         R"({"name": "main", "languages": ["en", "ru"],
             "actors": [{"name": "Player", "isPlayer": true}],
             "conversations": [{"id": 1, "title": "Hello", "actor": "Player",
               "conversant": "Player", "entries": [{"id": 0}]}]})",
         "lexicons/ui.json: /languages: lexicon 'ui' has no language 'ru', which "
         "dialogue/main.json is written in"},
        {"label field with a trailing space", "scenes/Menu.json",
         R"({"name": "Menu", "objects": [{"name": "L", "components": [
             {"type": "WidgetLabel", "text": "A "},
             {"type": "LocalizeWidgetLabel", "localizedTextTable": "ui"}]}]})",
         "scenes/Menu.json: /objects/0/components/0/text: the label text 'A ' of 'L' names no "
         "field of lexicon 'ui'; did you mean 'A'?"},
    };
    // As a row is found by substring, further problems in the same folder do not fail it; what
    // counts is that the expected one is among them.
    ExpectRefused(cases);
}

// What the behaviour defines is no problem: an effect that lasts no time goes in the first
// frame that passes, a flicker interval of no time switches every frame, a fade that lasts
// less than nothing is over at once.
TEST(CheckAuthoring, ValuesWhoseBehaviourIsDefinedAreNotRefused) {
    // The counterpart to the refused values: zero or less is no fault by itself, only where the
    // component cannot work with it. LifeTime 0 passes here, while a Range of 0 is refused above.
    // The last member stays empty because there is no line to look for.
    const Case cases[] = {
        {"LifeTime 0", "templates/Spark.json",
         R"({"name": "Spark", "components": [{"type": "Sparks", "LifeTime": 0}]})", ""},
        {"minFlickerSpeed 0", "scenes/Menu.json",
         R"({"name": "Menu", "objects": [{"name": "Lamp", "components": [{"type": "Light"},
             {"type": "LightFlicker", "minFlickerSpeed": 0}]}]})",
         ""},
        {"fadeOutTime -1", "scenes/Menu.json",
         R"({"name": "Menu", "objects": [{"name": "T", "components": [{"type": "TrailRenderer"},
             {"type": "FadeTrail", "fadeOutTime": -1}]}]})",
         ""},
    };
    // ExpectRefused demands exit code 1, so these rows need a loop of their own.
    for (const Case& c : cases) {
        TempDir d;
        const Result r = CheckWith(d, c);
        // Exit code 0 stands for the whole folder, so the parts each row adds, such as the Light
        // beside the LightFlicker, must be acceptable as well.
        EXPECT_EQ(r.code, 0) << c.what << "\n" << r.out;
    }
}

// A label localiser without a label is one problem, said once.
TEST(CheckAuthoring, ALocaliserWithoutALabelIsReportedOnce) {
    // The object holds the localiser alone. Both the missing label and the text it would have
    // translated could give rise to a complaint, but one cause should be told once.
    TempDir d;
    const Result r = CheckWith(d, {"", "scenes/Menu.json", R"({"name": "Menu", "objects": [
        {"name": "L", "components": [{"type": "LocalizeWidgetLabel"}]}]})",
                                   ""});
    EXPECT_EQ(r.code, 1);
    // The count is what catches a repeat; the search for the text below would also succeed if the
    // line were printed twice.
    EXPECT_NE(r.out.find("1 problem(s)"), std::string::npos) << r.out;
    // This message names the object as "SceneObject L", without the slash of the path form that
    // other messages use.
    EXPECT_NE(r.out.find("LocalizeWidgetLabel did not find a WidgetLabel on SceneObject L"),
              std::string::npos)
        << r.out;
}

// An author may see the message in either place, so the check and the running game are held to one
// wording.
TEST(CheckAuthoring, AValueThatCannotWorkIsLoggedWithTheSameTextWhenTheSceneLoads) {
    TempDir d;
    // -3 is below the limit, which is itself excluded: the range must be above 0. The light is
    // otherwise left at its defaults.
    const Case c = {"", "scenes/Menu.json",
                    R"({"name": "Menu", "objects": [{"name": "Lamp", "components": [
                        {"type": "Light", "range": -3}]}]})",
                    ""};
    // Both searches use this one string, so a change of wording on one side alone fails the test.
    const std::string text =
        "Light on /Lamp: range is -3 but must be above 0 (the light would reach nothing)";
    const Result check = CheckWith(d, c);
    // The check puts the file and the JSON path before the shared text; the path ends at the
    // setting, not at the component.
    EXPECT_NE(check.out.find("scenes/Menu.json: /objects/0/components/0/range: " + text),
              std::string::npos)
        << check.out;
    // The faulty light is in Menu, while the manifest lists Cellar first, so the scene is named.
    // Two frames are enough, as the text is logged when the scene loads.
    const Result run = Gloam("run " + d.path.string() + " --scene Menu --frames 2 --memory-prefs");
    // Only the text is asked for; the exit code of the run is left open.
    EXPECT_NE(run.out.find(text), std::string::npos) << run.out;
}

// With fewer than six quality levels in game.json a graphics button's level is clamped: two
// buttons would land on the same level. Check names each button that outreaches the list, and
// the run logs the same text when the scene loads.
TEST(CheckAuthoring, AGraphicsButtonBeyondTheGamesQualityLevelsIsNamed) {
    // The folder is written by hand because two base files change, and CheckWith replaces just
    // one.
    TempDir d;
    for (const auto& [file, text] : kBase)
        d.Write(file, text);
    std::string game = kBase.at("game.json");
    // 8 is the length of "assets" with its two quotes. The replacement ends in the same word, so
    // the colon and the object that follow still belong to it and the manifest stays valid JSON.
    game.replace(game.find("\"assets\""), 8,
                 R"("quality": {"names": ["Low", "Medium", "High"]}, "assets")");
    // Written after the loop, so it takes the place of the base manifest.
    d.Write("game.json", game);
    // The order fixes the paths expected below: High is /objects/0 and Medium is /objects/1.
    d.Write("scenes/Menu.json", R"({"name": "Menu", "objects": [
        {"name": "High", "components": [{"type": "HighGraphics"}]},
        {"name": "Medium", "components": [{"type": "MediumGraphics"}]},
        {"name": "Low", "components": [{"type": "LowGraphics"}]}]})");
    // Three names give levels 0 to 2. Level 5 of the High button and level 3 of the Medium button
    // both end at 2, so the two would do the same; the tail of the message is therefore shared.
    const std::string levels = " but game.json's quality.names lists 3 levels ('Low', 'Medium', "
                               "'High'), so a click sets 'High' (level 2); list six levels";
    const std::string high = "HighGraphics on /High sets quality level 5," + levels;
    const std::string medium = "MediumGraphics on /Medium sets quality level 3," + levels;
    const Result check = Gloam("check " + d.path.string());
    EXPECT_EQ(check.code, 1);
    // The path stops at the component, since the level belongs to the button's type and no setting
    // in the scene holds it.
    EXPECT_NE(check.out.find("scenes/Menu.json: /objects/0/components/0: " + high),
              std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("scenes/Menu.json: /objects/1/components/0: " + medium),
              std::string::npos)
        << check.out;
    // The Low button's level lies within the three names, so it must not be mentioned. The search
    // is for the type name, which would catch any message about it.
    EXPECT_EQ(check.out.find("LowGraphics"), std::string::npos) << check.out;
    // No exit code is asked for here: both messages have to be in the log of a run that loads the
    // scene.
    const Result run = Gloam("run " + d.path.string() + " --scene Menu --frames 2 --memory-prefs");
    EXPECT_NE(run.out.find(high), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(medium), std::string::npos) << run.out;
}

// A room built from `gloam components` alone: a door with its parts that the player and an
// enemy open, and the enemy's state machine. It checks clean and plays; then each reference it
// makes is broken in turn, and check names every one.
TEST(CheckAuthoring, ANewRoomChecksCleanAndEachBrokenReferenceInItIsNamed) {
    // The manifest declares what the room refers to: the sounds, the two door clips, which turn 0
    // to 90 degrees and back, and the hit clip. The event of that clip lies at 0.4 s of its 0.5 s
    // and is the one reference that is broken in this text rather than in the scene.
    const std::string game = R"({"title": "Room", "scenes": ["Room"], "assets": {
        "audio": {"creak": {"length": 0.5}, "slam": {"length": 0.5}},
        "animations": {
            "door_open": {"length": 1, "tracks": [{"path": "", "rotation": [[0, [0, 0, 0]], [1, [0, 90, 0]]]}]},
            "door_close": {"length": 1, "tracks": [{"path": "", "rotation": [[0, [0, 90, 0]], [1, [0, 0, 0]]]}]},
            "ghoul_hit": {"length": 0.5, "events": [{"time": 0.4, "op": "SendEvent"}]}}}})";
    // Positions matter here. The breaks below expect the door at /objects/1 with its script at
    // components/3, so an object or component inserted before them shifts the paths. Their search
    // texts must also match this one character for character, line breaks and indentation
    // included. Keys such as "tavexMesssage" and "OpenAuido" stand as the components read them.
    // "Hit" ties the ghoul together: the damage receiver raises it and the anyState transition
    // takes it to "Hurt".
    const std::string room = R"({"name": "Room", "objects": [
        {"name": "Player", "tag": "Player", "position": [0, 1, -3], "components": [
            {"type": "PlayerEventHandler"},
            {"type": "RigidBody", "isKinematic": true, "useGravity": false},
            {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8}],
         "children": [{"name": "Camera", "tag": "MainCamera", "components": [
            {"type": "Camera"}, {"type": "Interactor", "reach": 3}]}]},
        {"name": "Door", "position": [0, 1, 0], "components": [
            {"type": "BoxCollider", "size": [1, 2, 0.1]},
            {"type": "AudioSource"},
            {"type": "Animation", "clips": ["door_open", "door_close"], "playAutomatically": false},
            {"type": "AnimationDoorScript",
             "PlayerTag": {"PlayerTagStr": "Player", "OpenDoor": true, "CloseDoor": true},
             "DistancePlayer": 3, "EnemyTag": [{"EnemyTagStr": "Enemy", "OpenDoor": true}],
             "DistanceEnemy": 2, "Audio": {"OpenAuido": "creak", "CloseAuido": "slam"},
             "_Animation": {"OpenAnimation": "door_open", "CloseAnimation": "door_close"}}]},
        {"name": "Ghoul", "tag": "Enemy", "position": [0, 1, 6], "components": [
            {"type": "BoxCollider"},
            {"type": "AudioSource"},
            {"type": "Animation", "clips": ["ghoul_hit"], "playAutomatically": false},
            {"type": "DamageReceiver", "tavexMesssage": "Hit"},
            {"type": "EnemyDamageHandler", "health": 3, "removeOnDeath": true},
            {"type": "TavexMachine", "machineName": "Ghoul", "startState": "Wander",
             "states": [
                {"name": "Wander", "whileIn": [{"action": "MoveTowards", "tag": "Player", "speed": 1}]},
                {"name": "Hurt", "onEnter": [{"action": "PlaySound", "clip": "creak"}],
                 "transitions": [{"event": "Recover", "to": "Wander"}]}],
             "anyState": [{"event": "Hit", "to": "Hurt"}]}]}]})";
    // Writes the whole game: the room refers to no other file, so the manifest and one scene
    // suffice and kBase is not used.
    auto write = [](const TempDir& d, const std::string& manifest, const std::string& scene) {
        d.Write("game.json", manifest);
        d.Write("scenes/Room.json", scene);
    };
    {
        // The unbroken room goes first. If it did not pass, exit code 1 in the loop below would
        // prove nothing about the breaks.
        TempDir d;
        write(d, game, room);
        const Result check = Gloam("check " + d.path.string());
        EXPECT_EQ(check.code, 0) << check.out;
        // The check only reads the files; three seconds of play also load the scene and run its
        // components, and must end with exit code 0 under --strict. No scene is named, as the
        // manifest has just one.
        const Result run =
            Gloam("run " + d.path.string() + " --seconds 3 --memory-prefs --strict --quiet");
        EXPECT_EQ(run.code, 0) << run.out;
    }
    // A text replacement in the scene or the manifest and what the check must say about it.
    struct Break {
        const char* from;
        const char* to;
        const char* expect;
    };
    // Each row spoils one reference and leaves the JSON valid; removing the PlayerEventHandler
    // takes its comma along. Setting the receiver's event to "Hurt" uses a name that exists, but
    // as a state: no transition takes it as an event, so it is still refused. The last row spans a
    // line break so that it finds the ghoul's collider and AudioSource; the door's collider has a
    // size and does not match.
    const Break breaks[] = {
        {R"("PlayerTagStr": "Player")", R"("PlayerTagStr": "Plyer")",
         "/objects/1/components/3/PlayerTag/PlayerTagStr: AnimationDoorScript on /Door: no "
         "object of the game is tagged 'Plyer', so the player never reaches the door; did you "
         "mean 'Player'?"},
        {R"("EnemyTagStr": "Enemy")", R"("EnemyTagStr": "Enemies")",
         "/objects/1/components/3/EnemyTag/0/EnemyTagStr: AnimationDoorScript on /Door: no "
         "object of the game is tagged 'Enemies', so this group never reaches the door"},
        {R"(["door_open", "door_close"])", R"(["door_open"])",
         "AnimationDoorScript on /Door will not move: it lacks clip 'door_close' in the "
         "Animation's clips"},
        {R"("CloseAuido": "slam")", R"("CloseAuido": "slma")", "did you mean 'slam'?"},
        {R"({"type": "PlayerEventHandler"},)", "",
         "Interactor on /Player/Camera can't interact: add a PlayerEventHandler to the player's "
         "root /Player"},
        {R"("to": "Hurt")", R"("to": "Hrut")",
         "Tavex machine 'Ghoul' on /Ghoul: anyState, transition on 'Hit' goes to 'Hrut', which "
         "is not one of its states; did you mean 'Hurt'?"},
        {R"("startState": "Wander")", R"("startState": "Wandr")",
         "Tavex machine 'Ghoul' on /Ghoul: the start state 'Wandr' is not one of its states"},
        {R"("tavexMesssage": "Hit")", R"("tavexMesssage": "Hurt")",
         "DamageReceiver on /Ghoul: no transition of its Tavex machines takes the event 'Hurt'"},
        {R"("clip": "creak")", R"("clip": "craek")", "did you mean 'creak'?"},
        {R"("tag": "Player", "speed")", R"("tag": "Playr", "speed")",
         "Tavex machine 'Ghoul' on /Ghoul: state 'Wander', whileIn, action 0 (MoveTowards) looks "
         "for the tag 'Playr', which no object of the game carries; did you mean 'Player'?"},
        {R"("op": "SendEvent")", R"("op": "SendEvnt")",
         "Message 'SendEvnt' sent to /Ghoul has no receiver (Animation on /Ghoul, an event of "
         "clip 'ghoul_hit' at 0.4 s); did you mean 'SendEvent'?"},
        {R"({"type": "BoxCollider"},
            {"type": "AudioSource"},)",
         R"({"type": "BoxCollider"},)",
         "Tavex machine 'Ghoul' on /Ghoul plays a sound but its object has no AudioSource"},
    };
    for (const Break& b : breaks) {
        // Fresh copies for each row, so breaks do not add up and each refusal has one cause.
        std::string scene = room, manifest = game;
        // The scene is tried first and the manifest taken otherwise. Only the "SendEvent" row
        // falls through, as that text is found in the manifest alone. A text present in both would
        // be changed in the scene.
        std::string& text = scene.find(b.from) != std::string::npos ? scene : manifest;
        const size_t at = text.find(b.from);
        // An assertion, since replacing at npos would throw. It also stops a row from quietly
        // testing nothing after the room's text has been edited.
        ASSERT_NE(at, std::string::npos) << b.from;
        // Just the first occurrence is replaced, so `from` has to be long enough to single out its
        // place: `"tag": "Player"` alone would match the player object, and adding `, "speed"`
        // picks the ghoul's action.
        text.replace(at, std::string(b.from).size(), b.to);
        TempDir d;
        write(d, manifest, scene);
        const Result check = Gloam("check " + d.path.string());
        // Labelled with the replacement text, since a Break has no name of its own; for the row
        // that removes a component the label is empty and the output has to tell.
        EXPECT_EQ(check.code, 1) << b.to << "\n" << check.out;
        // Several rows expect only the message or its suggestion, without the path, so moving
        // those parts of the room does not disturb them.
        EXPECT_NE(check.out.find(b.expect), std::string::npos) << b.to << "\n" << check.out;
    }
}
