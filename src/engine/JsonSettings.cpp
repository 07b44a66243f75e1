// Reading settings from scene files with precise problem reports, and writing them back.
#include "engine/JsonSettings.h"

#include "host/Assets.h"
#include "host/Object.h"
#include "host/Suggest.h"

#include <cmath>
#include <limits>

namespace gloam {

using nlohmann::json;

// Carries settings between C++ values and JSON. The reader resolves each setting through Lookup
// against the top frame of a stack that BeginRecord and BeginList push and EndRecord and EndList
// pop, so begins and ends must pair up. Lookup also notes which keys were asked for and which were
// found; the unknown-key checks compare the JSON with those notes, so ReportUnknown has to come
// after the settings were visited. The writer grows its tree on a stack of its own and attaches a
// record or list to its parent once it is complete.
static std::string PointerPart(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

// Renders a value for an error message in at most 40 bytes: a longer dump is cut to 37 bytes or
// fewer plus three dots.
static std::string Shown(const json& j) {
    std::string s = j.dump();
    if (s.size() > 40) {
        // Cut between characters, never inside one: the message is UTF-8 in the trace too.
        size_t cut = 37;
        // A byte of the form 10xxxxxx continues a UTF-8 character, so a cut in front of it would
        // split one. With a two-byte character at bytes 36 and 37, cut moves from 37 to 36 and the
        // whole character is dropped.
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
            --cut;
        s = s.substr(0, cut) + "...";
    }
    return s;
}

JsonReader::JsonReader(const json& obj, std::string file, std::string jsonPath,
                       const Assets& assets, Diagnostics& diag, std::vector<PendingHandle>& pending)
    : file_(std::move(file)), assets_(assets), diag_(diag), pending_(pending) {
    stack_.push_back({&obj, std::move(jsonPath)});
}

// An empty name means the current element of the innermost list, as chosen by Element. The result
// points into the caller's document, and path is set only when a value is found.
const json* JsonReader::Lookup(std::string_view name, std::string& path) {
    Frame& f = stack_.back();
    // Noted before the lookup can fail, so that absent settings still show up in the hints and
    // field lists of unknown-key messages.
    if (!name.empty()) f.known.emplace_back(name);
    if (!f.present || !f.node) return nullptr;
    if (name.empty()) {
        if (!f.node->is_array() || f.index >= f.node->size()) return nullptr;
        path = f.path + "/" + std::to_string(f.index);
        return &(*f.node)[f.index];
    }
    if (!f.node->is_object()) return nullptr;
    auto it = f.node->find(std::string(name));
    if (it == f.node->end()) return nullptr;
    // Marked as read before its type is checked, so a value of the wrong type gives one error and
    // is not reported as unknown too.
    f.read.insert(std::string(name));
    path = f.path + "/" + PointerPart(name);
    return &*it;
}

void JsonReader::Field(std::string_view name, bool& v) {
    std::string p;
    const json* j = Lookup(name, p);
    if (!j) return;
    if (j->is_boolean())
        v = j->get<bool>();
    else
        Error(p, "expected true or false, got " + Shown(*j));
}

// Judges the value, not its spelling: 3.0 passes as 3, while 3.5 fails. Range is left to the
// caller, and out is written only on success.
static bool WholeNumber(const json& j, double& out) {
    if (!j.is_number()) return false;
    const double d = j.get<double>();
    if (std::floor(d) != d) return false;
    out = d;
    return true;
}

void JsonReader::Field(std::string_view name, int& v) {
    std::string p;
    const json* j = Lookup(name, p);
    if (!j) return;
    double d;
    // The range test must precede the cast, since converting a double that does not fit an int is
    // undefined.
    if (WholeNumber(*j, d) && d >= std::numeric_limits<int>::min() &&
        d <= std::numeric_limits<int>::max())
        v = static_cast<int>(d);
    else
        Error(p, "expected a whole number, got " + Shown(*j));
}

void JsonReader::Field(std::string_view name, uint32_t& v) {
    std::string p;
    const json* j = Lookup(name, p);
    if (!j) return;
    double d;
    if (WholeNumber(*j, d) && d >= 0 && d <= 4294967295.0)
        v = static_cast<uint32_t>(d);
    else
        Error(p, "expected a whole number from 0 to 4294967295, got " + Shown(*j));
}

// A number a float holds; a larger one would silently become infinity.
static bool FloatNumber(const json& j) {
    return j.is_number() && std::abs(j.get<double>()) <= std::numeric_limits<float>::max();
}

void JsonReader::Field(std::string_view name, float& v) {
    std::string p;
    const json* j = Lookup(name, p);
    if (!j) return;
    if (FloatNumber(*j))
        v = j->get<float>();
    else
        Error(p, "expected a number, got " + Shown(*j));
}

void JsonReader::Field(std::string_view name, std::string& v) {
    std::string p;
    const json* j = Lookup(name, p);
    if (!j) return;
    if (j->is_string())
        v = j->get<std::string>();
    else
        Error(p, "expected a text, got " + Shown(*j));
}

// On failure out may already hold the leading numbers, so callers pass a scratch array of maxCount
// floats and copy it only on success.
static bool Numbers(const json& j, size_t minCount, size_t maxCount, float* out) {
    if (!j.is_array() || j.size() < minCount || j.size() > maxCount) return false;
    for (size_t i = 0; i < j.size(); ++i) {
        if (!FloatNumber(j[i])) return false;
        out[i] = j[i].get<float>();
    }
    return true;
}

void JsonReader::Field(std::string_view name, Vec2& v) {
    std::string p;
    const json* j = Lookup(name, p);
    if (!j) return;
    float f[2];
    if (Numbers(*j, 2, 2, f))
        v = {f[0], f[1]};
    else
        Error(p, "expected [x, y], got " + Shown(*j));
}

void JsonReader::Field(std::string_view name, Vec3& v) {
    std::string p;
    const json* j = Lookup(name, p);
    if (!j) return;
    float f[3];
    if (Numbers(*j, 3, 3, f))
        v = {f[0], f[1], f[2]};
    else
        Error(p, "expected [x, y, z], got " + Shown(*j));
}

void JsonReader::Field(std::string_view name, Color& v) {
    std::string p;
    const json* j = Lookup(name, p);
    if (!j) return;
    // Alpha starts at 1 and stays so when only three numbers are given: [1, 0, 0] reads as (1, 0,
    // 0, 1).
    float f[4] = {0, 0, 0, 1};
    if (Numbers(*j, 3, 4, f))
        v = {f[0], f[1], f[2], f[3]};
    else
        Error(p, "expected [r, g, b] or [r, g, b, a], got " + Shown(*j));
}

void JsonReader::Field(std::string_view name, LayerMask& v) {
    std::string p;
    const json* j = Lookup(name, p);
    if (!j) return;
    double d;
    // A bare number is the mask itself, whereas a list names layers: 5 selects layers 0 and 2, but
    // [5] selects layer 5 and gives 32.
    if (WholeNumber(*j, d) && d >= 0 && d <= 4294967295.0) {
        v.value = static_cast<uint32_t>(d);
        return;
    }
    if (j->is_array()) {
        uint32_t mask = 0;
        for (auto& e : *j) {
            double layer;
            // Keeps the shift below within 32 bits. One bad entry rejects the whole list, and v
            // keeps its old mask because bits are gathered in a local.
            if (!WholeNumber(e, layer) || layer < 0 || layer > 31) {
                Error(p, "expected layers from 0 to 31, got " + Shown(e));
                return;
            }
            // [0, 3] gives 1 | 8 = 9. A repeated layer changes nothing, and an empty list ends as
            // mask 0.
            mask |= uint32_t{1} << static_cast<int>(layer);
        }
        v.value = mask;
        return;
    }
    Error(p, "expected a layer mask: a number or a list of layers 0..31, got " + Shown(*j));
}

void JsonReader::EnumField(std::string_view name, int& v, std::span<const char* const> names) {
    std::string p;
    const json* j = Lookup(name, p);
    if (!j) return;
    if (j->is_string()) {
        // Names must match exactly, including case; the position of the match becomes the value.
        const std::string s = j->get<std::string>();
        for (size_t i = 0; i < names.size(); ++i)
            if (s == names[i]) {
                v = static_cast<int>(i);
                return;
            }
    } else {
        double d;
        // A number is taken as an index into names: with three names, 0 to 2 pass and 3 falls
        // through to the error.
        if (WholeNumber(*j, d) && d >= 0 && d < static_cast<double>(names.size())) {
            v = static_cast<int>(d);
            return;
        }
    }
    std::string choices;
    for (size_t i = 0; i < names.size(); ++i)
        choices += (i ? ", " : "") + std::string(names[i]);
    const std::string hint = j->is_string()
                                 ? DidYouMean(j->get<std::string>(),
                                              std::vector<std::string>(names.begin(), names.end()))
                                 : "";
    Error(p, "unknown value " + Shown(*j) + hint + "; expected one of " + choices);
}

void JsonReader::NameField(std::string_view name, std::string& v, NameKind kind) {
    std::string p;
    const json* j = Lookup(name, p);
    if (!j) return;
    if (!j->is_string()) {
        Error(p, std::string("expected the name of ") +
                     (kind == NameKind::Scene ? "a scene" : "a button") + ", got " + Shown(*j));
        return;
    }
    // Stored before the scene check, so v changes even when the name is then reported as missing.
    v = j->get<std::string>();
    if (kind != NameKind::Scene || !scenes_ || v.empty()) return;
    if (std::find(scenes_->begin(), scenes_->end(), v) == scenes_->end())
        Error(p, "no scene named '" + v + "' in the game's list (the scenes: " + Joined(*scenes_) +
                     ")" + DidYouMean(v, *scenes_));
}

void JsonReader::AssetField(std::string_view name, const Asset*& v, AssetKind kind) {
    std::string p;
    const json* j = Lookup(name, p);
    if (!j) return;
    // An explicit null clears the asset, unlike an absent key, which leaves v at its default.
    if (j->is_null()) {
        v = nullptr;
        return;
    }
    if (!j->is_string()) {
        Error(p, std::string("expected the name of ") + AssetKindName(kind) + ", got " + Shown(*j));
        return;
    }
    const std::string n = j->get<std::string>();
    const Asset* a = assets_.Find(n, kind);
    if (!a) {
        // Suggestions come from assets of the wanted kind alone, so the hint cannot name one that
        // this setting would refuse.
        std::vector<std::string> same;
        for (const Asset* o : assets_.All())
            if (o->kind == kind) same.push_back(o->name);
        Error(p, std::string("no ") + AssetKindName(kind) + " named '" + n + "' in game.json" +
                     DidYouMean(n, same) + "; add it to the assets");
        return;
    }
    v = a;
}

void JsonReader::HandleField(std::string_view name, GameObject*, const char* typeName,
                             std::function<bool(GameObject*)> assign) {
    std::string p;
    const json* j = Lookup(name, p);
    if (!j) return;
    // Clearing a handle needs no object to be found, so it is done at once instead of being
    // queued.
    if (j->is_null()) {
        assign(nullptr);
        return;
    }
    if (!j->is_string() || j->get<std::string>().empty()) {
        Error(p, std::string("expected an object path such as \"/Door/Leaf\" for a ") + typeName +
                     ", got " + Shown(*j));
        return;
    }
    // The JSON path travels along so that a later failure can still name its place. Whatever
    // assign refers to must stay alive until it is called.
    pending_.push_back({j->get<std::string>(), p, typeName, std::move(assign)});
}

// On false no frame was pushed, so the caller must skip both the fields and EndRecord. BeginList
// differs: it pushes a frame in every case.
bool JsonReader::BeginRecord(std::string_view name) {
    std::string p;
    const json* j = Lookup(name, p);
    if (!j) return false;
    if (!j->is_object()) {
        Error(p, "expected a record (a JSON object), got " + Shown(*j));
        return false;
    }
    stack_.push_back({j, p});
    return true;
}

void JsonReader::CheckUnread(Frame& f, const char* what) {
    if (!f.present || !f.node || !f.node->is_object()) return;
    // The key is escaped for the path but shown raw in the text: "a/b" inside "/x" is reported at
    // "/x/a~1b".
    for (auto& [k, val] : f.node->items())
        if (!f.read.count(k))
            Error(f.path + "/" + PointerPart(k), std::string("unknown setting '") + k + "' " +
                                                     what + DidYouMean(k, f.known) +
                                                     " (its fields: " + Joined(f.known) + ")");
}

void JsonReader::EndRecord() {
    // Has to run before the pop, as the frame holds the notes of what was read.
    CheckUnread(stack_.back(), "in this record");
    stack_.pop_back();
}

size_t JsonReader::BeginList(std::string_view name, size_t size) {
    std::string p;
    const json* j = Lookup(name, p);
    if (!j) {
        // The placeholder frame makes Lookup return nullptr for everything inside. Returning the
        // caller's own size lets it visit its default elements, which then stay unchanged.
        stack_.push_back({nullptr, p, {}, 0, false});
        return size;
    }
    if (!j->is_array()) {
        Error(p, "expected a list (a JSON array), got " + Shown(*j));
        stack_.push_back({nullptr, p, {}, 0, false});
        return size;
    }
    stack_.push_back({j, p});
    // The JSON length replaces the caller's count, so an empty array gives 0 elements rather than
    // the defaults.
    return j->size();
}

void JsonReader::Element(size_t index) {
    // Call before reading each element; an index past the end makes Lookup find nothing.
    stack_.back().index = index;
}

void JsonReader::EndList() {
    // No unread check here: the frame's node is an array or null and has no keys.
    stack_.pop_back();
}

void JsonReader::ReportUnknown(const char* typeName, const std::set<std::string>& ignored) {
    // Takes the bottom frame, the component's own entry; nested records were checked as they
    // ended.
    Frame& f = stack_.front();
    if (!f.node || !f.node->is_object()) return;
    for (auto& [k, val] : f.node->items())
        if (!f.read.count(k) && !ignored.count(k))
            Error(f.path + "/" + PointerPart(k), std::string("unknown setting '") + k + "' of " +
                                                     typeName + DidYouMean(k, f.known));
}

// ---------------------------------------------------------------- writer

void JsonWriter::Put(std::string_view name, json v) {
    json& top = stack_.back();
    // Inside a list the name is dropped and call order sets the position; in an object a repeated
    // name overwrites the earlier value.
    if (top.is_array())
        top.push_back(std::move(v));
    else
        top[std::string(name)] = std::move(v);
}

void JsonWriter::EnumField(std::string_view name, int& v, std::span<const char* const> names) {
    // A value without a name is written as its plain number, which avoids indexing outside names.
    Put(name, v >= 0 && static_cast<size_t>(v) < names.size() ? json(names[v]) : json(v));
}

void JsonWriter::AssetField(std::string_view name, const Asset*& v, AssetKind) {
    Put(name, v ? json(v->name) : json(nullptr));
}

void JsonWriter::HandleField(std::string_view name, GameObject* current, const char*,
                             std::function<bool(GameObject*)>) {
    Put(name, current ? json(current->Path()) : json(nullptr));
}

bool JsonWriter::BeginRecord(std::string_view name) {
    // The record is built apart from its parent, with its name kept in names_ until the end;
    // names_ is therefore one shorter than stack_.
    stack_.push_back(json::object());
    names_.emplace_back(name);
    return true;
}

void JsonWriter::EndRecord() {
    // Taken off the stack before Put, which writes to the top: that must now be the parent.
    json done = std::move(stack_.back());
    stack_.pop_back();
    std::string n = std::move(names_.back());
    names_.pop_back();
    Put(n, std::move(done));
}

size_t JsonWriter::BeginList(std::string_view name, size_t size) {
    stack_.push_back(json::array());
    names_.emplace_back(name);
    return size;
}

void JsonWriter::EndList() {
    // A list closes just like a record: pop it, then attach it under its saved name.
    EndRecord();
}

} // namespace gloam
