// Describing component classes by visiting a fresh instance of each with a describer.
#include "engine/Reference.h"

#include "host/Assets.h"
#include "host/Ops.h"
#include "host/Registry.h"
#include "host/Requirements.h"
#include "host/Settings.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace gloam {

using nlohmann::json;

namespace {

// A float as the scene author wrote it: 0.1, not 0.100000001490116.
double Shown(float f) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", f);
    return std::strtod(buf, nullptr);
}

// Records each setting as a node of the description; lists are described by one element.
class Describer : public SettingsVisitor {
public:
    json root = {{"fields", json::array()}};

    void Describe(const SettingDoc& d) override { doc_ = d; }
    void Field(std::string_view n, bool& v) override { Add(n, "bool")["default"] = v; }
    void Field(std::string_view n, int& v) override { Add(n, "int")["default"] = v; }
    void Field(std::string_view n, uint32_t& v) override { Add(n, "uint")["default"] = v; }
    void Field(std::string_view n, float& v) override { Add(n, "number")["default"] = Shown(v); }
    void Field(std::string_view n, std::string& v) override { Add(n, "text")["default"] = v; }
    void Field(std::string_view n, Vec2& v) override {
        Add(n, "vec2")["default"] = {Shown(v.x), Shown(v.y)};
    }
    void Field(std::string_view n, Vec3& v) override {
        Add(n, "vec3")["default"] = {Shown(v.x), Shown(v.y), Shown(v.z)};
    }
    void Field(std::string_view n, Color& v) override {
        Add(n, "color")["default"] = {Shown(v.r), Shown(v.g), Shown(v.b), Shown(v.a)};
    }
    void Field(std::string_view n, LayerMask& v) override {
        Add(n, "layermask")["default"] = v.value;
    }
    void NameField(std::string_view n, std::string& v, NameKind kind) override {
        Add(n, kind == NameKind::Scene ? "scene" : "button")["default"] = v;
    }
    void EnumField(std::string_view n, int& v, std::span<const char* const> names) override {
        json& e = Add(n, "enum");
        e["choices"] = json::array();
        for (const char* c : names)
            e["choices"].push_back(c);
        if (v >= 0 && static_cast<size_t>(v) < names.size()) e["default"] = names[v];
    }
    void AssetField(std::string_view n, const Asset*& v, AssetKind kind) override {
        json& e = Add(n, "asset");
        e["asset"] = AssetKindName(kind);
        e["default"] = v ? json(v->name) : json(nullptr);
    }
    void HandleField(std::string_view n, GameObject*, const char* typeName,
                     std::function<bool(GameObject*)>) override {
        Add(n, "object")["target"] = typeName;
    }
    bool BeginRecord(std::string_view n) override {
        json& e = Add(n, "record");
        e["fields"] = json::array();
        stack_.push_back(&e);
        return true;
    }
    void EndRecord() override { stack_.pop_back(); }
    size_t BeginList(std::string_view n, size_t size) override {
        json& e = Add(n, "list");
        e["defaultCount"] = size;
        stack_.push_back(&e);
        return 1;
    }
    void Element(size_t) override {}
    void EndList() override { stack_.pop_back(); }

private:
    // The new node goes into the innermost record's fields, or is the innermost list's element.
    // Nodes on the stack stay put: only their own children grow while they are on it.
    json& Add(std::string_view name, const char* type) {
        json e = {{"name", std::string(name)}, {"type", type}};
        if (*doc_.text) e["text"] = doc_.text;
        if (*doc_.unit) e["unit"] = doc_.unit;
        if (doc_.ranged) {
            e["min"] = doc_.min;
            e["max"] = doc_.max;
        }
        doc_ = {};
        json& top = *stack_.back();
        if (top.value("type", "") == "list") {
            e.erase("name");
            top["element"] = std::move(e);
            return top["element"];
        }
        top["fields"].push_back(std::move(e));
        return top["fields"].back();
    }

    std::vector<json*> stack_{&root};
    SettingDoc doc_;
};

std::string TypeText(const json& s) {
    const std::string t = s["type"];
    if (t == "bool") return "true/false";
    if (t == "int") return "whole number";
    if (t == "uint") return "whole number >= 0";
    if (t == "number") return "number";
    if (t == "text") return "text";
    if (t == "scene") return "scene name (game.json's scenes)";
    if (t == "button") return "input button name";
    if (t == "vec2") return "[x, y]";
    if (t == "vec3") return "[x, y, z]";
    if (t == "color") return "color [r, g, b, a]";
    if (t == "layermask") return "layer mask";
    if (t == "asset") return s["asset"].get<std::string>() + " name";
    if (t == "object") return "object path (" + s["target"].get<std::string>() + ")";
    if (t == "record") return "record";
    if (t == "enum") {
        std::string out;
        for (auto& c : s["choices"])
            out += (out.empty() ? "" : " | ") + c.get<std::string>();
        return "one of " + out;
    }
    if (t == "list") return "list of " + (s.contains("element") ? TypeText(s["element"]) : "?");
    return t;
}

std::string Number(double d);

// Numbers as %g, so that a float default reads 60, not 60.0.
std::string ValueText(const json& d) {
    if (d.is_number_float()) return Number(d.get<double>());
    if (d.is_array()) {
        std::string out = "[";
        for (size_t i = 0; i < d.size(); ++i)
            out += (i ? ", " : "") + ValueText(d[i]);
        return out + "]";
    }
    return d.dump();
}

std::string DefaultText(const json& s) {
    if (s["type"] == "list") {
        const size_t n = s.value("defaultCount", size_t{0});
        return n == 0 ? "[]" : std::to_string(n) + " entries";
    }
    if (!s.contains("default")) return "";
    const json& d = s["default"];
    if (d.is_null()) return "none";
    return ValueText(d);
}

std::string Number(double d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", d);
    return buf;
}

struct Row {
    std::string name, type, def, unit, range, text;
};

// Nested settings flattened: "Audio.OpenAuido", "EnemyTag[].EnemyTagStr".
void Flatten(const json& s, const std::string& prefix, std::vector<Row>& rows) {
    Row r;
    r.name = prefix;
    r.type = TypeText(s);
    r.def = DefaultText(s);
    r.unit = s.value("unit", "");
    if (s.contains("min")) r.range = Number(s["min"]) + " .. " + Number(s["max"]);
    r.text = s.value("text", "");
    rows.push_back(r);
    if (s.contains("fields"))
        for (const json& f : s["fields"])
            Flatten(f, prefix + "." + f["name"].get<std::string>(), rows);
    if (s.contains("element") && s["element"].contains("fields"))
        for (const json& f : s["element"]["fields"])
            Flatten(f, prefix + "[]." + f["name"].get<std::string>(), rows);
}

std::vector<Row> Rows(const json& c) {
    std::vector<Row> rows;
    for (const json& s : c["settings"])
        Flatten(s, s["name"].get<std::string>(), rows);
    return rows;
}

std::string OpText(const json& op) {
    const std::string arg = op["arg"];
    return op["name"].get<std::string>() + "(" + arg + ")";
}

} // namespace

json DescribeComponent(const Registry& registry, const std::string& type) {
    auto c = registry.Create(type);
    if (!c) return nullptr;
    Describer d;
    c->Visit(d);
    json out = {{"type", type}, {"settings", d.root["fields"]}, {"ops", json::array()}};
    for (const Op& op : c->Ops().All()) {
        // "a number" -> "number"; an operation without an argument has none.
        std::string arg = op.arg == ArgType::None ? "" : ArgTypeName(op.arg);
        if (arg.rfind("a ", 0) == 0) arg.erase(0, 2);
        if (arg.rfind("an ", 0) == 0) arg.erase(0, 3);
        out["ops"].push_back({{"name", op.name}, {"arg", arg}});
    }
    Requirements needs(*c);
    c->Require(needs);
    if (!needs.summaries().empty()) out["needs"] = needs.summaries();
    return out;
}

json DescribeComponents(const Registry& registry) {
    json out = json::array();
    for (const std::string& n : registry.Names())
        out.push_back(DescribeComponent(registry, n));
    return out;
}

std::string ReferenceText(const json& components) {
    std::ostringstream o;
    for (const json& c : components) {
        o << c["type"].get<std::string>() << "\n";
        const auto rows = Rows(c);
        if (rows.empty()) o << "  no settings\n";
        for (const Row& r : rows) {
            o << "  " << r.name << ": " << r.type;
            if (!r.unit.empty()) o << ", " << r.unit;
            if (!r.range.empty()) o << ", " << r.range;
            if (!r.def.empty()) o << " = " << r.def;
            o << "\n";
            if (!r.text.empty()) o << "      " << r.text << "\n";
        }
        if (!c["ops"].empty()) {
            o << "  operations:";
            for (const json& op : c["ops"])
                o << " " << OpText(op);
            o << "\n";
        }
        if (c.contains("needs"))
            for (const json& n : c["needs"])
                o << "  needs: " << n.get<std::string>() << "\n";
        o << "\n";
    }
    return o.str();
}

namespace {
std::string Cell(std::string s) {
    std::string out;
    for (char ch : s) {
        if (ch == '|')
            out += "\\|";
        else if (ch == '\n')
            out += ' ';
        else
            out += ch;
    }
    return out;
}
} // namespace

std::string ReferenceMarkdown(const json& components) {
    std::ostringstream o;
    o << "# Components\n\n"
         "Generated by `gloam components --markdown` (`cmake --build build --target docs`); "
         "do not edit by hand.\n"
         "Each setting is a key of the component's entry in a scene file; nested records and "
         "lists are shown as `Record.Field` and `List[].Field`.\n\n";
    for (const json& c : components)
        o << "- [" << c["type"].get<std::string>() << "](#" << c["type"].get<std::string>()
          << ")\n";
    for (const json& c : components) {
        o << "\n<a id=\"" << c["type"].get<std::string>() << "\"></a>\n## "
          << c["type"].get<std::string>() << "\n\n";
        const auto rows = Rows(c);
        if (rows.empty()) {
            o << "No settings.\n";
        } else {
            o << "| Setting | Type | Default | Unit | Range | Description |\n"
                 "|---|---|---|---|---|---|\n";
            for (const Row& r : rows)
                o << "| `" << r.name << "` | " << Cell(r.type) << " | " << Cell(r.def) << " | "
                  << Cell(r.unit) << " | " << Cell(r.range) << " | " << Cell(r.text) << " |\n";
        }
        if (!c["ops"].empty()) {
            o << "\nOperations:";
            bool first = true;
            for (const json& op : c["ops"]) {
                o << (first ? " `" : ", `") << OpText(op) << "`";
                first = false;
            }
            o << "\n";
        }
        if (c.contains("needs") && !c["needs"].empty()) {
            o << "\nNeeds:\n";
            for (const json& n : c["needs"])
                o << "- " << Cell(n.get<std::string>()) << "\n";
        }
    }
    return o.str();
}

} // namespace gloam
