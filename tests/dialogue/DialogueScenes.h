// Scene pieces shared by the dialogue presentation tests: a database of three speakers (the
// player, the warden the conversation is held with, and a crow), a room with them, and the
// conversation UI of the bundled game (three panels with portraits, a canvas response menu
// whose buttons carry dropdowns).
#pragma once

#include "dialogue/DialogueComponents.h"
#include "kits/talkwork/KitScenes.h"

#include <string>

namespace gloam::test {

inline void RegisterDialogue(Registry& r) {
    RegisterKits(r);
    RegisterDialogueComponents(r);
}

inline json Comp(const std::string& type, json settings = json::object()) {
    settings["type"] = type;
    return settings;
}

inline json Obj(const std::string& name, json components, json children = json::array(),
                bool active = true) {
    return {{"name", name},
            {"active", active},
            {"components", std::move(components)},
            {"children", std::move(children)}};
}

// A player entry's text in both languages.
inline json Text(const std::string& en, const std::string& ru = "") {
    return ru.empty() ? json(en) : json{{"en", en}, {"ru", ru}};
}

// The database: the three actors (the crow has no portrait), the variables the tests use,
// and `conversations`.
inline std::string Database(json conversations) {
    json db = {{"name", "main"},
               {"languages", {"en", "ru"}},
               {"actors",
                {{{"name", "Player"}, {"isPlayer", true}, {"portrait", "face_player"}},
                 {{"name", "Warden"}, {"portrait", "face_warden"}},
                 {{"name", "Crow"}}}},
               {"variables",
                {{{"name", "DoorCode"}, {"value", "none"}},
                 {{"name", "Sep"}, {"value", "|"}},
                 {{"name", "Open"}, {"value", false}}}},
               {"conversations", std::move(conversations)}};
    return db.dump(2);
}

// One conversation titled "Talk" between the player and the warden.
inline json Conversation(json entries) {
    return json::array({{{"id", 1},
                         {"title", "Talk"},
                         {"actor", "Player"},
                         {"conversant", "Warden"},
                         {"entries", std::move(entries)}}});
}

// The room: the kit, the player, the warden (who starts "Talk" through its trigger's
// operation), the crow, the conversation UI and the scene hooks.
inline json Room(bool useContinueButton = false) {
    const std::string p = "/UI/Panel/";
    const json controls = {{"panel", "/UI/Panel"},
                           {"npcSubtitle", p + "Npc"},
                           {"pcSubtitle", p + "Pc"},
                           {"responseMenu", p + "Menu"}};
    return json::array(
        {KitObject(),
         {{"name", "Player"}, {"tag", "Player"}, {"components", json::array()}},
         Obj("Warden",
             {Comp("ConversationTrigger", {{"conversation", "Talk"}, {"trigger", "None"}})}),
         Obj("Crow", {Comp("DialogueActor", {{"actor", "Crow"}})}),
         Obj("UI",
             {Comp("MultipleNpcDialogueUI", {{"dialogue", controls},
                                             {"pcPortraitImage", p + "PcFace"},
                                             {"npcPortraitImage", p + "NpcFace"},
                                             {"crew1PortraitImage", p + "CrewFace"},
                                             {"crew1Subtitle", p + "Crew"}}),
              Comp("CanvasDialogueUI", {{"dialogue", controls}}),
              Comp("ConversationDropdownHandler")},
             {Obj("Panel", json::array(),
                  {Obj("Npc", {Comp("SubtitlePanel")}, json::array(), false),
                   Obj("Pc", {Comp("SubtitlePanel")}, json::array(), false),
                   Obj("Crew", {Comp("SubtitlePanel")}, json::array(), false),
                   Obj("NpcFace", {Comp("PortraitLabel")}), Obj("PcFace", {Comp("PortraitLabel")}),
                   Obj("CrewFace", {Comp("PortraitLabel")}),
                   Obj("Menu", {Comp("CanvasResponseMenu", {{"buttonTemplate", "Button"}})},
                       json::array(), false)},
                  false)}),
         Obj("Hooks", {Comp("ConnectDialogueUI", {{"dialogueUI", "/UI"}}),
                       Comp("ContinueButtonSetting",
                            {{"useContinueButtonThisLevel", useContinueButton}})})});
}

// A game with the room (or `room`, a variant of it) and `conversations`, started.
inline void StartRoom(TestGame& g, json conversations, bool useContinueButton = false,
                      json room = nullptr) {
    AddDatabase(g, Database(std::move(conversations)));
    g.Asset("textures", "face_player", json::object());
    g.Asset("textures", "face_warden", json::object());
    g.TemplateAsset("Button",
                    Obj("Button", {Comp("WidgetButton"), Comp("ResponseButton")},
                        {Obj("Dropdown", {Comp("Dropdown"), Comp("RecordDropdownValue")})}));
    g.Scene("Room", room.is_null() ? Room(useContinueButton) : std::move(room));
    if (!g.Start("Room")) throw std::runtime_error(g.ProblemText());
    g.Step();
}

inline void Begin(TestGame& g) {
    ApplyInput(g, {{"call", {{"object", "/Warden"}, {"op", "StartConversation"}}}});
}

// The texts the trace's `subtitle` events showed on `panel` ("/UI/Panel/Npc"), in order.
inline std::vector<std::string> Lines(const TestGame& g, const std::string& panel = "") {
    std::vector<std::string> out;
    for (const json& e : g.Events("subtitle"))
        if (panel.empty() || e["panel"] == panel) out.push_back(e["text"].get<std::string>());
    return out;
}

inline bool Shown(TestGame& g, const std::string& path) {
    return g.Obj(path).activeInHierarchy();
}

} // namespace gloam::test
