// Writing the world and the preference store as JSON.
#include "engine/Dump.h"

#include "engine/JsonSettings.h"
#include "host/World.h"

namespace gloam {

using nlohmann::json;

static json V(const Vec3& v) {
    return {v.x, v.y, v.z};
}

static json DumpObject(GameObject& o) {
    json comps = json::array();
    for (auto& c : o.components()) {
        JsonWriter w;
        c->Visit(w);
        json entry = {{"type", c->TypeName()}, {"enabled", c->enabled()}};
        for (auto& [k, v] : w.result.items())
            entry[k] = v;
        comps.push_back(std::move(entry));
    }
    return {{"path", o.Path()},
            {"active", o.activeSelf()},
            {"activeInHierarchy", o.activeInHierarchy()},
            {"tag", o.tag()},
            {"layer", o.layer()},
            {"position", V(o.transform().position())},
            {"rotation", V(o.transform().eulerAngles())},
            {"scale", V(o.transform().lossyScale())},
            {"components", std::move(comps)}};
}

nlohmann::json DumpWorld(World& world) {
    json objects = json::array();
    world.ForEachObject([&](GameObject& o) { objects.push_back(DumpObject(o)); });
    return {{"scene", world.scenes().ActiveSceneName()},
            {"frame", world.time().frameCount},
            {"time", world.time().time},
            {"objects", std::move(objects)},
            {"prefs", DumpPrefs(world)}};
}

// JsonText of a value written at a depth of `indent` spaces inside an indented document.
static void WriteNested(std::ostream& out, const json& j, unsigned indent) {
    std::string text;
    auto dump = [&](const json& value) {
        text.clear();
        nlohmann::detail::serializer<json> s(nlohmann::detail::output_adapter<char>(text), ' ',
                                             nlohmann::detail::error_handler_t::strict);
        s.dump(value, true, false, 2, indent);
    };
    try {
        dump(j);
    } catch (const json::type_error&) {
        dump(json::parse(JsonText(j))); // the escaped text, as JsonText writes it
    }
    out << text;
}

// The same text as JsonText(DumpWorld(world), 2), written one object at a time, so that the
// dump of a large scene holds one object's JSON at once rather than the whole document's.
void WriteDump(World& world, std::ostream& out) {
    out << "{\n  \"frame\": " << json(world.time().frameCount).dump() << ",\n  \"objects\": [";
    bool first = true;
    world.ForEachObject([&](GameObject& o) {
        out << (first ? "\n    " : ",\n    ");
        first = false;
        WriteNested(out, DumpObject(o), 4);
    });
    out << (first ? "]" : "\n  ]") << ",\n  \"prefs\": ";
    WriteNested(out, DumpPrefs(world), 2);
    out << ",\n  \"scene\": ";
    WriteNested(out, world.scenes().ActiveSceneName(), 2);
    out << ",\n  \"time\": " << json(world.time().time).dump() << "\n}\n";
}

nlohmann::json DumpPrefs(World& world) {
    json out = json::object();
    Prefs& p = world.prefs();
    for (const std::string& k : p.Keys()) {
        switch (p.KindOf(k)) {
        case Prefs::Kind::Int:
            out[k] = p.GetInt(k);
            break;
        case Prefs::Kind::Float:
            out[k] = p.GetFloat(k);
            break;
        default:
            out[k] = p.GetString(k);
            break;
        }
    }
    return out;
}

} // namespace gloam

namespace gloam {

namespace {

// Length of the well-formed UTF-8 sequence at text[i] (no overlong forms, surrogates or code
// points past U+10FFFF), or 0 when the byte there starts none.
size_t Utf8SequenceAt(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    if (b < 0x80) return 1;
    size_t n = 0;
    unsigned char low = 0x80, high = 0xBF; // the allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + n > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return n;
}

json Escaped(const json& j) {
    if (j.is_string()) return PrintableText(j.get_ref<const std::string&>());
    if (j.is_array()) {
        json out = json::array();
        for (const json& e : j)
            out.push_back(Escaped(e));
        return out;
    }
    if (j.is_object()) {
        json out = json::object();
        for (auto& [k, v] : j.items())
            out[PrintableText(k)] = Escaped(v);
        return out;
    }
    return j;
}

} // namespace

std::string PrintableText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        if (const size_t n = Utf8SequenceAt(bytes, i)) {
            out.append(bytes.substr(i, n));
            i += n;
            continue;
        }
        static const char* const kHex = "0123456789abcdef";
        const auto b = static_cast<unsigned char>(bytes[i++]);
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

std::string JsonText(const json& j, int indent) {
    try {
        return j.dump(indent);
    } catch (const json::type_error&) {
        // Only text that is not UTF-8 makes dump() throw; the escaped copy is built only then.
        return Escaped(j).dump(indent);
    }
}

} // namespace gloam
