// The schemas: settings map to JSON types as the scene reader accepts them.
#include "engine/Schema.h"

namespace gloam {

using nlohmann::json;

namespace {

// The draft decides how the keywords below are read: "prefixItems" and "$defs", both used here,
// belong to 2020-12.
const char* kDraft = "https://json-schema.org/draft/2020-12/schema";
// The .invalid domain is reserved and never resolves, so an "$id" made from this is only a name
// and cannot be fetched.
const char* kBase = "https://gloam.invalid/schemas/";

// The numbers a setting or a pose holds are 32-bit floats: a value past their range is refused.
json Float() {
    // This is the largest finite 32-bit float, written as a double. Both bounds are inclusive, so
    // that value itself still passes while 1e39 is refused.
    const double most = 3.4028234663852886e38;
    return {{"type", "number"}, {"minimum", -most}, {"maximum", most}};
}

// Both counts are inclusive: Numbers(3, 3) takes exactly three numbers, Numbers(3, 4) takes three
// or four.
json Numbers(size_t lo, size_t hi) {
    return {{"type", "array"}, {"items", Float()}, {"minItems", lo}, {"maxItems", hi}};
}

// Turns the description of one setting into the schema of its value. It calls itself for the
// fields of a record and the element of a list, so nested settings come out at any depth. The
// lookup on a const json requires "type" to be present.
json SettingSchema(const json& s) {
    const std::string t = s["type"];
    json out;
    if (t == "bool") {
        out = {{"type", "boolean"}};
    } else if (t == "int") {
        // The bounds are those of a 32-bit signed integer. The lower one is a double, which holds
        // this value exactly.
        out = {{"type", "integer"}, {"minimum", -2147483648.0}, {"maximum", 2147483647}};
    } else if (t == "uint") {
        // The bounds are those of a 32-bit unsigned integer: -1 and 4294967296 are both refused.
        out = {{"type", "integer"}, {"minimum", 0}, {"maximum", 4294967295u}};
    } else if (t == "number") {
        out = Float();
    } else if (t == "scene" || t == "button") {
        // Any string passes here, because this function sees only the setting's description and
        // not which scenes or buttons a game has.
        out = {{"type", "string"}};
    } else if (t == "text") {
        out = {{"type", "string"}};
    } else if (t == "vec2") {
        out = Numbers(2, 2);
    } else if (t == "vec3") {
        out = Numbers(3, 3);
    } else if (t == "color") {
        // The fourth number is optional: [1, 0.5, 0] and [1, 0.5, 0, 1] both pass.
        out = Numbers(3, 4);
    } else if (t == "layermask") {
        // A mask is either one whole integer or a list of layer numbers from 0 to 31. No value is
        // both an integer and an array, so "oneOf" never sees two matches. An empty list passes.
        out = {{"oneOf",
                {{{"type", "integer"}},
                 {{"type", "array"},
                  {"items", {{"type", "integer"}, {"minimum", 0}, {"maximum", 31}}}}}}};
    } else if (t == "enum") {
        // The choices are handed on unchanged, so a value has to equal one of them exactly, letter
        // case included.
        out = {{"enum", s["choices"]}};
    } else if (t == "asset") {
        out = {{"type", {"string", "null"}}};
    } else if (t == "object") {
        // "minLength" applies to strings alone: null still passes as no object, while "" is
        // refused.
        out = {{"type", {"string", "null"}}, {"minLength", 1}};
    } else if (t == "record") {
        // Starting from an empty object rather than a default json keeps "properties" a valid {}
        // when the record has no fields; a default json would be null.
        json props = json::object();
        for (const json& f : s["fields"])
            props[f["name"].get<std::string>()] = SettingSchema(f);
        // A field with an unknown name is refused, but none is required, so a record may give just
        // some of its fields.
        out = {{"type", "object"}, {"properties", props}, {"additionalProperties", false}};
    } else if (t == "list") {
        out = {{"type", "array"}};
        // Without a described element the list has no "items", and its entries may then be
        // anything.
        if (s.contains("element")) out["items"] = SettingSchema(s["element"]);
    }
    // The reader takes any value in a setting's type; the range is the sensible one, shown
    // with the description rather than refused.
    std::string text = s.value("text", "");
    // The description grows in steps. A text "Reach" with unit "m", min 0 and max 5 becomes "Reach
    // (m)" and then "Reach (m) [0 .. 5]". Without a text the unit stands alone, as "(m)".
    if (s.contains("unit"))
        text += (text.empty() ? "" : " ") + ("(" + s["unit"].get<std::string>() + ")");
    // "min" and "max" come as a pair: only "min" is tested for, so a description that has it must
    // have "max" too.
    if (s.contains("min")) text += " [" + s["min"].dump() + " .. " + s["max"].dump() + "]";
    // The kind of asset, like the target of an object path below, appears only in the description.
    // A name of the wrong kind is therefore not refused by the schema.
    if (t == "asset")
        text +=
            (text.empty() ? "" : "; ") + ("a " + s["asset"].get<std::string>() + " of game.json");
    if (t == "object")
        text += (text.empty() ? "" : "; ") +
                ("an object path such as \"/Door/Leaf\" to a " + s["target"].get<std::string>());
    if (!text.empty()) out["description"] = text;
    // A null default is left out, since a type such as number would not accept null as a value.
    if (s.contains("default") && !s["default"].is_null()) out["default"] = s["default"];
    return out;
}

// The object tree shared by scenes and templates, with one branch per component class.
json ObjectDefs(const json& components) {
    json types = json::array();
    json branches = json::array();
    for (const json& c : components) {
        const std::string type = c["type"];
        types.push_back(type);
        // "type" and "enabled" have to be listed beside the settings, because
        // "additionalProperties" looks only at the "properties" next to it. Without them a branch
        // would refuse the very key that selected it.
        json props = {{"type", {{"const", type}}},
                      {"enabled", {{"type", "boolean"}, {"default", true}}}};
        for (const json& s : c["settings"])
            props[s["name"].get<std::string>()] = SettingSchema(s);
        // Each class adds one if/then pair, and a component of another class fails the "if" and
        // passes that pair untouched. "required" is needed inside the "if": "properties" alone
        // also holds when "type" is absent, so an entry without a type would match every branch.
        branches.push_back(
            {{"if", {{"properties", {{"type", {{"const", type}}}}}, {"required", {"type"}}}},
             {"then", {{"properties", props}, {"additionalProperties", false}}}});
    }
    // Unknown keys are not refused at this level, where only "type" is listed and every setting
    // would count as unknown. The branches in "allOf" do that, each knowing the settings of its
    // class.
    json component = {
        {"type", "object"},
        {"required", {"type"}},
        {"properties", {{"type", {{"enum", types}, {"description", "the component class"}}}}},
        {"allOf", branches}};
    // Nothing is required, so {} is a valid object. "children" refers back to this same
    // definition, which lets the tree nest without a depth limit in the schema.
    json object = {
        {"type", "object"},
        {"properties",
         {{"name", {{"type", "string"}}},
          {"tag", {{"type", "string"}}},
          {"layer", {{"type", "integer"}, {"minimum", 0}, {"maximum", 31}}},
          {"active", {{"type", "boolean"}}},
          {"position", Numbers(3, 3)},
          {"rotation", Numbers(3, 3)},
          {"scale", Numbers(3, 3)},
          {"template",
           {{"type", "string"},
            {"description", "a template of game.json whose tree this object takes"}}},
          {"components", {{"type", "array"}, {"items", {{"$ref", "#/$defs/component"}}}}},
          {"children", {{"type", "array"}, {"items", {{"$ref", "#/$defs/object"}}}}}}},
        {"additionalProperties", false}};
    // The references above start at the document root ("#/$defs/..."), so this result must be
    // stored as "$defs" at the top of any schema that uses it, with these two names.
    return {{"object", object}, {"component", component}};
}

json Head(const std::string& file, const std::string& title) {
    return {{"$schema", kDraft}, {"$id", kBase + file}, {"title", title}};
}

json GameSchema() {
    json s = Head("gloam-game.schema.json", "Gloam game.json");
    // Asset names are free, so they are not listed: "additionalProperties" given a schema checks
    // the value under any name.
    const json named = {{"type", "object"}, {"additionalProperties", {{"type", "string"}}}};
    // A plain asset names its file, or is an entry without one (built in).
    const json plain = {{"type", "object"},
                        {"additionalProperties", {{"type", {"string", "object"}}}}};
    // A keyframe is a pair such as [0.5, [0, 90, 0]]. "prefixItems" gives each place its own
    // schema but does not fix the length, hence both limits of 2.
    json keyframe = {{"type", "array"}, {"minItems", 2}, {"maxItems", 2}};
    keyframe["prefixItems"] = json::array({{{"type", "number"}}, Numbers(3, 3)});
    const json keyframes = {{"type", "array"}, {"items", keyframe}};

    json audio = {{"type", "object"}, {"additionalProperties", false}};
    audio["properties"] = {{"file", {{"type", "string"}}},
                           {"length", {{"type", "number"}, {"minimum", 0}}}};
    json track = {{"type", "object"}, {"additionalProperties", false}};
    track["properties"] = {
        {"path", {{"type", "string"}}}, {"position", keyframes}, {"rotation", keyframes}};
    // Events and clips are left open, so further keys pass beside the listed ones; audio entries
    // and tracks are closed and refuse them.
    json event = {{"type", "object"}, {"required", {"time", "op"}}};
    event["properties"] = {{"time", {{"type", "number"}}}, {"op", {{"type", "string"}}}};
    json clip = {{"type", "object"}, {"required", {"length"}}};
    clip["properties"] = {{"length", {{"type", "number"}, {"minimum", 0}}},
                          {"loop", {{"type", "boolean"}}},
                          {"tracks", {{"type", "array"}, {"items", track}}},
                          {"events", {{"type", "array"}, {"items", event}}}};

    // The kinds of asset are a closed set while the names inside each kind are free: a misspelt
    // "texture" is reported, a new entry under "textures" is not.
    json assets = {{"type", "object"}, {"additionalProperties", false}};
    assets["properties"] = {{"audio", {{"type", "object"}, {"additionalProperties", audio}}},
                            {"animations", {{"type", "object"}, {"additionalProperties", clip}}},
                            {"templates", named},
                            {"databases", plain},
                            {"lexicons", plain},
                            {"textures", plain},
                            {"fonts", plain},
                            {"materials", plain},
                            {"other", plain}};

    json quality = {{"type", "object"}, {"additionalProperties", false}};
    quality["properties"] = {
        {"names", {{"type", "array"}, {"minItems", 1}, {"items", {{"type", "string"}}}}},
        {"default", {{"type", "integer"}, {"minimum", 0}}}};

    json scenes = {{"type", "array"}, {"minItems", 1}, {"items", {{"type", "string"}}}};
    scenes["description"] = "scene names, each scenes/<name>.json; the first is the start scene";

    s["type"] = "object";
    // Braces round a single string make a JSON array here, which is the form "required" needs, and
    // not the bare string.
    s["required"] = {"scenes"};
    s["properties"] = {{"title", {{"type", "string"}}},
                       {"scenes", scenes},
                       {"quality", quality},
                       {"assets", assets}};
    s["additionalProperties"] = false;
    return s;
}

json LexiconSchema() {
    json s = Head("gloam-lexicon.schema.json", "Gloam Lexicon (localised text table)");
    s["type"] = "object";
    s["required"] = {"languages", "fields"};
    // Nothing ties the length of "texts" to that of "languages", so a field with fewer texts than
    // there are languages passes this schema.
    s["properties"] = {
        {"languages", {{"type", "array"}, {"minItems", 1}, {"items", {{"type", "string"}}}}},
        {"fields",
         {{"type", "array"},
          {"items",
           {{"type", "object"},
            {"required", {"name", "texts"}},
            {"properties",
             {{"name", {{"type", "string"}}},
              {"texts", {{"type", "array"}, {"items", {{"type", "string"}}}}},
              {"stale", {{"type", "array"}, {"items", {{"type", "string"}}}}}}},
            {"additionalProperties", false}}}}}};
    s["additionalProperties"] = false;
    return s;
}

json Entries(json item) {
    return {{"type", "array"}, {"items", std::move(item)}};
}

// Pass json::array() as `required` when no key is needed; the keyword is then left out. The
// required names are not compared with `properties`, so a key can be demanded without saying
// anything about its value.
json Record(json properties, json required, bool closed) {
    json r = {{"type", "object"}, {"properties", std::move(properties)}};
    if (!required.empty()) r["required"] = std::move(required);
    if (closed) r["additionalProperties"] = false;
    return r;
}

json DialogueSchema() {
    json s = Head("gloam-dialogue.schema.json", "Gloam dialogue database");
    const json text = {{"type", "string"}};
    const json fields = {{"type", "object"}};
    json languages;
    // Either a single string or a list of strings; the two types cannot both match.
    languages["oneOf"] = json::array({text, Entries(text)});
    json actor = Record({{"name", text},
                         {"isPlayer", {{"type", "boolean"}}},
                         {"portrait", text},
                         {"fields", fields}},
                        {"name"}, false);
    json states = {{"enum", {"unassigned", "active", "success", "failure", "abandoned"}}};
    json quest = Record({{"name", text}, {"state", states}, {"fields", fields}}, {"name"}, false);
    json value;
    value["type"] = {"number", "string", "boolean"};
    json variable = Record({{"name", text}, {"value", value}}, {"name"}, false);
    // An entry must have an "id", but neither its value nor any other key of the entry is checked.
    json entry = Record(json::object(), {"id"}, false);
    json conversation =
        Record({{"id", {{"type", "integer"}}}, {"title", text}, {"entries", Entries(entry)}},
               {"id", "title", "entries"}, false);
    // No key is required and unknown ones pass, so {} is a valid database; the checks apply to the
    // parts that are present.
    s["type"] = "object";
    s["properties"] = {{"name", text},
                       {"languages", languages},
                       {"actors", Entries(actor)},
                       {"quests", Entries(quest)},
                       {"variables", Entries(variable)},
                       {"conversations", Entries(conversation)}};
    return s;
}

json InputSchema() {
    json s = Head("gloam-input.schema.json", "Gloam input script");
    const json path = {{"type", "string"},
                       {"description", "an object path such as \"/Menu/NewGame\""}};
    const json text = {{"type", "string"}};
    const json integer = {{"type", "integer"}};
    // An empty schema accepts any value. A default json would be null, which is no schema at all.
    const json any = json::object();
    json phases = {{"enum", {"began", "moved", "stationary", "ended", "canceled"}}};
    // "press" and "release" take either a button name or {"virtual": name}. Where json::array() is
    // passed, for "mouse" and "screen", each key may be left out; a touch needs all three of its
    // keys.
    json props = {
        {"at", {{"type", "number"}, {"minimum", 0}, {"description", "seconds of real time"}}},
        {"note", text},
        {"press",
         {{"oneOf", json::array({text, Record({{"virtual", text}}, {"virtual"}, true)})},
          {"description", "an input button, e.g. \"Interact\", or {\"virtual\": name}: the "
                          "touch layer's on-screen button of that name"}}},
        {"release",
         {{"oneOf", json::array({text, Record({{"virtual", text}}, {"virtual"}, true)})}}},
        {"click", path},
        {"call", Record({{"object", path}, {"op", text}, {"arg", any}}, {"object", "op"}, true)},
        {"mouse",
         Record({{"pos", Numbers(2, 2)}, {"down", integer}, {"up", integer}}, json::array(), true)},
        {"touch", Record({{"id", integer}, {"pos", Numbers(2, 2)}, {"phase", phases}},
                         {"id", "pos", "phase"}, true)},
        {"teleport",
         Record({{"object", path}, {"position", Numbers(3, 3)}, {"rotation", Numbers(3, 3)}},
                {"object"}, true)},
        {"timeScale", {{"type", "number"}, {"minimum", 0}}},
        {"screen", Record({{"width", integer},
                           {"height", integer},
                           {"fullScreen", {{"type", "boolean"}}},
                           {"refreshRate", integer}},
                          json::array(), true)},
        {"load", {{"type", "string"}, {"description", "a scene of game.json"}}},
        {"dropdown", any},
        {"select", any},
        {"respond", any},
        {"continue", any}};
    s["type"] = "array";
    // Each step needs its time, and a misspelt action is refused because the record is closed. The
    // actions do not exclude one another: a step with both "click" and "note", or with "at" alone,
    // passes.
    s["items"] = Record(props, {"at"}, true);
    return s;
}

} // namespace

std::map<std::string, json> GameFolderSchemas(const json& components) {
    std::map<std::string, json> out;
    // Built once and copied into both the scene and the template schema, so that each file can be
    // used without the other.
    const json defs = ObjectDefs(components);

    json scene = Head("gloam-scene.schema.json", "Gloam scene file (scenes/<Name>.json)");
    scene["type"] = "object";
    scene["required"] = {"objects"};
    scene["properties"] = {
        {"name", {{"type", "string"}}},
        {"objects", {{"type", "array"}, {"items", {{"$ref", "#/$defs/object"}}}}},
        {"environment",
         {{"type", "object"},
          {"description", "the scene's ambient light and fog"},
          {"properties",
           {{"ambient",
             {{"type", "array"},
              {"items", {{"type", "number"}, {"minimum", 0}, {"maximum", 1}}},
              {"minItems", 3},
              {"maxItems", 3},
              {"description", "linear colour every lit surface gets with no lamp near"}}},
            {"fog",
             {{"type", "number"},
              {"minimum", 0},
              {"maximum", 1},
              {"description", "fog density per metre; 0: none"}}}}},
          {"additionalProperties", false}}}};
    scene["additionalProperties"] = false;
    scene["$defs"] = defs;
    out["gloam-scene.schema.json"] = scene;

    json tmpl = Head("gloam-template.schema.json", "Gloam template (templates/<Name>.json)");
    // A template file is itself one object, so the root simply refers to that definition. In this
    // draft "$ref" works beside other keywords; up to draft 7 its neighbours were ignored.
    tmpl["$ref"] = "#/$defs/object";
    tmpl["$defs"] = defs;
    out["gloam-template.schema.json"] = tmpl;

    // Each key repeats the file name given to Head inside the function, and the two must stay
    // equal for the "$id" to match the file.
    out["gloam-game.schema.json"] = GameSchema();
    out["gloam-lexicon.schema.json"] = LexiconSchema();
    out["gloam-dialogue.schema.json"] = DialogueSchema();
    out["gloam-input.schema.json"] = InputSchema();
    return out;
}

} // namespace gloam
