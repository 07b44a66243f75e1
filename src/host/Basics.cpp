// Values, interned message names, operation tables, the log, the random generator, input
// state, assets and the stand-in services.
#include "host/Assets.h"
#include "host/Input.h"
#include "host/Log.h"
#include "host/NullServices.h"
#include "host/Object.h"
#include "host/Ops.h"
#include "host/Random.h"
#include "host/Time.h"
#include "host/Trace.h"
#include "host/Value.h"
#include "host/World.h"

#include <cmath>
#include <glm/gtc/constants.hpp>
#include <optional>
#include <random>
#include <unordered_map>

namespace gloam {

// ---------------------------------------------------------------- Value

const char* ArgTypeName(ArgType t) {
    switch (t) {
    case ArgType::None:
        return "nothing";
    case ArgType::Bool:
        return "a bool";
    case ArgType::Int:
        return "a whole number";
    case ArgType::Float:
        return "a number";
    case ArgType::String:
        return "a text";
    case ArgType::Object:
        return "an object";
    case ArgType::Transform:
        return "a transform";
    case ArgType::List:
        return "a list";
    case ArgType::Record:
        return "a record";
    case ArgType::Any:
        return "any value";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

Value::Value() = default;
Value::Value(bool b) : v(b) {}
Value::Value(int i) : v(i) {}
Value::Value(float f) : v(f) {}
// Numbers are held in single precision, so a double is rounded to the nearest float here.
Value::Value(double d) : v(static_cast<float>(d)) {}
// Without this overload a string literal would convert to bool, as a pointer does, and be stored
// as true.
Value::Value(const char* s) : v(std::string(s)) {}
Value::Value(std::string s) : v(std::move(s)) {}
Value::Value(Ref<GameObject> o) : v(o) {}
Value::Value(Ref<Transform> t) : v(t) {}
Value::Value(List l) : v(std::move(l)) {}
Value::Value(std::shared_ptr<const MessageRecord> r) : v(std::move(r)) {}
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;

namespace detail {
bool ArgOf<bool>::Get(const Value& v) {
    // These readers do not fail on a value of another kind but fall back to a default. Here
    // nothing is converted: the whole number 1 reads as false.
    return v.As<bool>() ? *v.As<bool>() : false;
}
int ArgOf<int>::Get(const Value& v) {
    // A whole number is returned directly because a trip through float loses digits: 16777217
    // would come back as 16777216. Anything else goes through AsFloat and is cut toward zero, so
    // 2.9 gives 2.
    if (auto* i = v.As<int>()) return *i;
    return static_cast<int>(v.AsFloat());
}
float ArgOf<float>::Get(const Value& v) {
    return v.AsFloat();
}
std::string ArgOf<std::string>::Get(const Value& v) {
    return v.As<std::string>() ? *v.As<std::string>() : "";
}
Ref<GameObject> ArgOf<Ref<GameObject>>::Get(const Value& v) {
    return v.As<Ref<GameObject>>() ? *v.As<Ref<GameObject>>() : Ref<GameObject>{};
}
Ref<Transform> ArgOf<Ref<Transform>>::Get(const Value& v) {
    return v.As<Ref<Transform>>() ? *v.As<Ref<Transform>>() : Ref<Transform>{};
}
Value::List ArgOf<Value::List>::Get(const Value& v) {
    return v.As<Value::List>() ? *v.As<Value::List>() : Value::List{};
}
} // namespace detail

ArgType Value::Type() const {
    // Indexed by the variant's active alternative, so the entries must stay in the order of the
    // variant's types. Any has no entry: it is something an operation can ask for, not something a
    // value can be.
    static constexpr ArgType types[] = {ArgType::None,      ArgType::Bool,   ArgType::Int,
                                        ArgType::Float,     ArgType::String, ArgType::Object,
                                        ArgType::Transform, ArgType::List,   ArgType::Record};
    return types[v.index()];
}

bool Value::Fits(ArgType want) const {
    const ArgType have = Type();
    if (want == ArgType::Any || want == have) return true;
    // The two number types fit each other both ways, since the readers convert between them. A
    // record does not fit a number here, although AsFloat can read one.
    if (want == ArgType::Float && have == ArgType::Int) return true;
    if (want == ArgType::Int && have == ArgType::Float) return true;
    // An operation without argument ignores whatever is sent along.
    return want == ArgType::None;
}

float Value::AsFloat() const {
    if (auto* f = std::get_if<float>(&v)) return *f;
    if (auto* i = std::get_if<int>(&v)) return static_cast<float>(*i);
    // A record supplies its own number; a null record counts as 0.
    if (auto* r = std::get_if<std::shared_ptr<const MessageRecord>>(&v))
        return *r ? (*r)->AsNumber() : 0;
    return 0;
}

const char* Value::TypeName() const {
    // A record names its own kind; a null one falls through to the general name for records.
    if (auto* r = std::get_if<std::shared_ptr<const MessageRecord>>(&v))
        if (*r) return (*r)->KindName();
    return ArgTypeName(Type());
}

MessageRecord::~MessageRecord() = default;

TraceValue ValueToTrace(const Value& val) {
    return std::visit(
        [](const auto& x) -> TraceValue {
            using T = std::decay_t<decltype(x)>;
            // The branches are chosen at compile time, because each one uses operations that only
            // its own alternative has.
            if constexpr (std::is_same_v<T, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, Ref<GameObject>>) {
                // A reference that no longer yields an object is traced as an empty value;
                // otherwise the object's path stands for it.
                GameObject* o = x.Get();
                return o ? TraceValue(o->Path()) : TraceValue();
            } else if constexpr (std::is_same_v<T, Ref<Transform>>) {
                Transform* t = x.Get();
                return t ? TraceValue(t->gameObject().Path()) : TraceValue();
            } else if constexpr (std::is_same_v<T, Value::List>) {
                TraceValue a = TraceValue::List();
                // Elements go through this same function, so lists within lists keep their
                // nesting.
                for (auto& e : x)
                    a.Push(ValueToTrace(e));
                return a;
            } else if constexpr (std::is_same_v<T, std::shared_ptr<const MessageRecord>>) {
                return x ? x->ToTrace() : TraceValue();
            } else {
                return TraceValue(x);
            }
        },
        val.v);
}

// ---------------------------------------------------------------- messages and ops

namespace {
// Lets the map be searched with a string_view without building a string first. Stored keys and
// searched names are hashed by the same call, so equal text lands in the same bucket.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
struct Interner {
    std::unordered_map<std::string, MessageId, NameHash, std::equal_to<>> ids;
    // A name's id is its index here. The first entry is a placeholder, so real ids start at 1 and
    // 0 is free to mark an empty slot in OpTable.
    std::vector<std::string> names{""};
};
Interner& Names() {
    // Built on first use, so operation tables created during static initialization find it ready.
    static Interner i;
    return i;
}
} // namespace

MessageId InternMessage(std::string_view name) {
    Interner& in = Names();
    auto it = in.ids.find(name);
    if (it != in.ids.end()) return it->second;
    // Taken before the name is appended, when the size equals the index the name is about to get.
    const MessageId id = static_cast<MessageId>(in.names.size());
    in.names.emplace_back(name);
    in.ids.emplace(std::string(name), id);
    return id;
}

std::string_view MessageName(MessageId id) {
    Interner& in = Names();
    // Id 0 and ids never handed out both give an empty name.
    return id < in.names.size() ? std::string_view(in.names[id]) : std::string_view{};
}

OpTable::~OpTable() = default;

OpTable::OpTable(std::initializer_list<Op> ops, const OpTable* base) {
    // Base operations go in first and keep their positions; an override below takes over the
    // position of the one it replaces.
    if (base)
        for (const Op& op : base->ops_)
            ops_.push_back(op);
    for (const Op& op : ops) {
        // The search also covers entries added earlier from this same list, so of two operations
        // with one name the later wins.
        auto it =
            std::find_if(ops_.begin(), ops_.end(), [&](const Op& o) { return o.name == op.name; });
        if (it != ops_.end())
            *it = op; // a derived class's operation replaces its base's of the same name
        else
            ops_.push_back(op);
    }
    // The slot count is a power of two and at least twice the number of operations: 2 operations
    // get 4 slots, 3 get 8. A table without operations gets none.
    size_t cap = 4;
    while (cap < ops_.size() * 2)
        cap *= 2;
    slots_.assign(ops_.empty() ? 0 : cap, Slot{});
    for (size_t i = 0; i < ops_.size(); ++i) {
        ops_[i].id = InternMessage(ops_[i].name);
        // Works as a modulo only because the size is a power of two: with 8 slots the mask is 7,
        // and probing wraps from slot 7 to slot 0.
        const size_t mask = slots_.size() - 1;
        // Linear probing: a taken slot passes the entry on to the next one. The loop has no bound
        // of its own and ends because at least half of the slots stay free.
        for (size_t j = Hash(ops_[i].id) & mask;; j = (j + 1) & mask)
            if (slots_[j].id == 0 || slots_[j].id == ops_[i].id) {
                slots_[j] = {ops_[i].id, static_cast<uint32_t>(i)};
                break;
            }
    }
}

const Op* OpTable::Find(std::string_view name) const {
    // Interns the name even when no table holds it, so searching for a new name gives it an id.
    return Find(InternMessage(name));
}

// ---------------------------------------------------------------- Log

const char* LogLevelName(LogLevel l) {
    switch (l) {
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    }
    return "?";
}

void Log::Write(LogLevel level, std::string_view text) {
    // Counted before any sink is called, so the totals hold even with no sink attached.
    ++counts_[static_cast<int>(level)];
    for (LogSink* s : sinks_)
        s->Write(level, text);
}

void Log::RemoveSink(LogSink* sink) {
    // Removes every entry for this sink, including repeated ones.
    std::erase(sinks_, sink);
}

void Log::AddSink(LogSink* sink) {
    // Not checked for duplicates: a sink added twice receives each line twice. Only the pointer is
    // kept, so a sink must be removed before it is destroyed.
    sinks_.push_back(sink);
}

void Log::ClearSinks() {
    sinks_.clear();
}

void MemoryLogSink::Write(LogLevel level, std::string_view text) {
    lines.push_back({level, std::string(text)});
}

bool MemoryLogSink::Contains(LogLevel level, std::string_view text) const {
    return CountOf(level, text) > 0;
}

int MemoryLogSink::CountOf(LogLevel level, std::string_view text) const {
    int n = 0;
    // The whole text must match; part of a line does not count.
    for (auto& l : lines)
        if (l.level == level && l.text == text) ++n;
    return n;
}

int MemoryLogSink::CountLevel(LogLevel level) const {
    int n = 0;
    for (auto& l : lines)
        if (l.level == level) ++n;
    return n;
}

// ---------------------------------------------------------------- Random

struct Random::Engine {
    std::mt19937_64 generator;
};

Random::Random(uint64_t seed) : engine_(std::make_unique<Engine>()) {
    Seed(seed);
}
Random::~Random() = default;
// Copies the generator's position as well, so the copy and the original go on to draw the same
// numbers independently.
Random::Random(const Random& other) : engine_(std::make_unique<Engine>(*other.engine_)) {}
Random& Random::operator=(const Random& other) {
    *engine_ = *other.engine_;
    return *this;
}

void Random::Seed(uint64_t seed) {
    engine_->generator.seed(seed);
}

namespace {

// The draws are made here rather than by <random>'s distributions, whose algorithms each
// standard library chooses for itself: a seed plays the same game on every platform (the
// desktop and the web build). They are the algorithms of GCC's library, so desktop runs draw
// what they always drew.

// [0, range): Lemire's multiply-and-reject on the 64-bit generator.
uint64_t Below(std::mt19937_64& g, uint64_t range) {
    // The high 64 bits of the product are the result and the low 64 bits decide whether the draw
    // is kept.
    unsigned __int128 product = static_cast<unsigned __int128>(g()) * range;
    uint64_t low = static_cast<uint64_t>(product);
    if (low < range) {
        // This is 2^64 modulo range, computed in unsigned arithmetic. For range 6 it is 4, so
        // draws whose low half is 0 to 3 are repeated; without that some results would come up
        // slightly more often. The outer test skips this division for most draws when range is
        // small.
        const uint64_t threshold = -range % range;
        while (low < threshold) {
            product = static_cast<unsigned __int128>(g()) * range;
            low = static_cast<uint64_t>(product);
        }
    }
    return static_cast<uint64_t>(product >> 64);
}

// [0, 1): one draw over 2^64.
template <class T> T Canonical(std::mt19937_64& g) {
    const T r = static_cast<T>(g()) / static_cast<T>(18446744073709551616.0);
    // Rounding a draw close to 2^64 can give exactly 1; the largest value below 1 replaces it, so
    // the end stays excluded.
    return r >= T(1) ? std::nextafter(T(1), T(0)) : r;
}

// Standard normal pairs by Marsaglia's polar method; the second of a pair waits in `saved`.
float Normal(std::mt19937_64& g, std::optional<float>& saved) {
    // The waiting half of a pair is handed out and cleared without touching the generator.
    if (saved) return *std::exchange(saved, std::nullopt);
    float x, y, r2;
    do {
        x = 2.0f * Canonical<float>(g) - 1.0f;
        y = 2.0f * Canonical<float>(g) - 1.0f;
        r2 = x * x + y * y;
    } while (r2 > 1.0f || r2 == 0.0f);
    const float mult = std::sqrt(-2 * std::log(r2) / r2);
    saved = x * mult;
    return y * mult;
}

} // namespace

float Random::Value() {
    // 24 random bits over 2^24 - 1 steps: both 0 and 1 can come out.
    const uint64_t bits = engine_->generator() >> 40;
    return static_cast<float>(static_cast<double>(bits) / static_cast<double>((1u << 24) - 1));
}

float Random::Range(float lo, float hi) {
    // Value can be 1, so Range(2.0f, 5.0f) can return 5, unlike the whole-number overload, which
    // excludes hi.
    return lo + (hi - lo) * Value();
}

int Random::Range(int lo, int hi) {
    // An empty or reversed range returns lo without a draw, so the generator's sequence does not
    // move.
    if (hi <= lo) return lo;
    // Widened to 64 bits first, because the distance between two ints can exceed an int. Range(3,
    // 6) has span 3 and gives 3, 4 or 5.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo);
    return static_cast<int>(lo + static_cast<int64_t>(Below(engine_->generator, span)));
}

Quat Random::Rotation() {
    // Shoemake: uniform over the unit quaternions.
    auto& g = engine_->generator;
    // Three separate statements fix the order of the draws; as arguments of one call their order
    // would be left to the compiler.
    const double u1 = Canonical<double>(g);
    const double u2 = Canonical<double>(g);
    const double u3 = Canonical<double>(g);
    // The squares of a and b add up to 1, so the quaternion already has unit length; normalizing
    // removes only rounding errors.
    const double a = std::sqrt(1 - u1), b = std::sqrt(u1);
    const double t2 = 2 * glm::pi<double>() * u2, t3 = 2 * glm::pi<double>() * u3;
    return glm::normalize(
        Quat(static_cast<float>(b * std::cos(t3)), static_cast<float>(a * std::sin(t2)),
             static_cast<float>(a * std::cos(t2)), static_cast<float>(b * std::sin(t3))));
}

Vec3 Random::OnUnitSphere() {
    // Local to the call: the three normals use one full pair and half of the next, and a half left
    // over is dropped on return.
    std::optional<float> saved;
    auto& g = engine_->generator;
    for (;;) {
        // Drawn z first, as desktop builds always drew them.
        const float z = Normal(g, saved);
        const float y = Normal(g, saved);
        const float x = Normal(g, saved);
        const Vec3 v(x, y, z);
        const float l = glm::length(v);
        // Three independent normals point in no preferred direction, so dividing by the length
        // gives a uniform point. A vector too short to divide by reliably is drawn again.
        if (l > 1e-6f) return v / l;
    }
}

Vec3 Random::InsideUnitSphere() {
    // The radius is drawn before the direction, as desktop builds always drew them.
    const float radius = std::cbrt(Canonical<float>(engine_->generator));
    return OnUnitSphere() * radius;
}

// ---------------------------------------------------------------- Input

bool Input::GetButton(std::string_view name) const {
    // A button never pressed or released has no entry and reads as not held; asking does not
    // create one.
    auto it = buttons_.find(std::string(name));
    return it != buttons_.end() && it->second.held;
}
bool Input::GetButtonDown(std::string_view name) const {
    auto it = buttons_.find(std::string(name));
    return it != buttons_.end() && it->second.down;
}
bool Input::GetButtonUp(std::string_view name) const {
    auto it = buttons_.find(std::string(name));
    return it != buttons_.end() && it->second.up;
}
void Input::Press(std::string_view name) {
    Button& b = buttons_[std::string(name)];
    // Only the change from released to held sets the edge, so repeating Press on a held button
    // does not report it down again.
    if (!b.held) b.down = true;
    b.held = true;
}
void Input::Release(std::string_view name) {
    Button& b = buttons_[std::string(name)];
    // Leaves the down edge alone: a press and release within one frame report both edges, though
    // the button is no longer held.
    if (b.held) b.up = true;
    b.held = false;
}
void Input::SetMouseButton(int b, bool down) {
    // Only buttons 0 to 2 exist; other numbers are ignored.
    if (b < 0 || b >= 3) return;
    if (down && !mouse_[b]) mouseDown_[b] = true;
    if (!down && mouse_[b]) mouseUp_[b] = true;
    mouse_[b] = down;
}
void Input::SetTouch(const Touch& t) {
    for (auto& existing : touches_)
        if (existing.fingerId == t.fingerId) {
            Touch n = t;
            // Worked out from the finger's last known position, replacing the caller's delta. A
            // finger seen for the first time keeps the delta it came with.
            n.deltaPosition = t.position - existing.position;
            existing = n;
            return;
        }
    touches_.push_back(t);
}
void Input::SetGuiPress(bool down) {
    if (down && !guiPress_) guiPressDown_ = true;
    if (!down && guiPress_) guiPressUp_ = true;
    guiPress_ = down;
}
void Input::PressNextFrame(std::string_view name) {
    queued_.emplace_back(name, true);
}

void Input::ReleaseNextFrame(std::string_view name) {
    queued_.emplace_back(name, false);
}

void Input::NewFrame() {
    // Edges last one frame and are cleared before the queue is replayed below; the other way
    // round, queued presses would lose theirs at once.
    for (auto& [name, b] : buttons_)
        b.down = b.up = false;
    guiPressDown_ = guiPressUp_ = false;
    for (int i = 0; i < 3; ++i)
        mouseDown_[i] = mouseUp_[i] = false;
    // An ended touch stays visible through the frame it ended in and is dropped here.
    std::erase_if(touches_, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (auto& t : touches_) {
        // Without a new event the finger counts as resting, so Began is seen for one frame only.
        if (t.phase == TouchPhase::Began || t.phase == TouchPhase::Moved)
            t.phase = TouchPhase::Stationary;
        t.deltaPosition = Vec2(0);
    }
    std::vector<std::pair<std::string, bool>> queued;
    // The queue is emptied before it is replayed in the order it was filled. A press and release
    // queued together both happen in this frame.
    queued.swap(queued_);
    for (auto& [name, press] : queued)
        press ? Press(name) : Release(name);
}

// ---------------------------------------------------------------- Assets

const char* AssetKindName(AssetKind k) {
    switch (k) {
    case AssetKind::AudioClip:
        return "audio clip";
    case AssetKind::AnimationClip:
        return "animation clip";
    case AssetKind::Template:
        return "template";
    case AssetKind::Texture:
        return "texture";
    case AssetKind::Material:
        return "material";
    case AssetKind::Font:
        return "font";
    case AssetKind::Database:
        return "dialogue database";
    case AssetKind::Lexicon:
        return "lexicon";
    case AssetKind::Other:
        return "asset";
    }
    return "asset";
}

const Asset* Assets::Find(std::string_view name, AssetKind kind) const {
    // The kind must match too: asking for a font under a texture's name gives null.
    auto it = byName_.find(std::pair<AssetKind, std::string>(kind, std::string(name)));
    return it == byName_.end() ? nullptr : it->second.get();
}

void Assets::Add(std::unique_ptr<Asset> a) {
    auto key = std::pair<AssetKind, std::string>(a->kind, a->name);
    byName_[key] = std::move(a);
}

std::vector<const Asset*> Assets::All() const {
    std::vector<const Asset*> out;
    // Follows the map's order: by kind as the enum lists them, then by name. The pointers are
    // borrowed from the map.
    for (auto& [k, a] : byName_)
        out.push_back(a.get());
    return out;
}

// ---------------------------------------------------------------- stand-ins

Prefs::Kind MemoryPrefs::KindOf(std::string_view key) const {
    auto it = values_.find(std::string(key));
    if (it == values_.end()) return Kind::Missing;
    // Relies on the order of the stored variant: text, whole number, then floating point.
    return it->second.index() == 0 ? Kind::Text : it->second.index() == 1 ? Kind::Int : Kind::Float;
}
std::string MemoryPrefs::GetString(std::string_view key) const {
    auto it = values_.find(std::string(key));
    // A missing key reads as empty text, just like a stored empty text; KindOf tells them apart.
    if (it == values_.end()) return {};
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
    if (auto* i = std::get_if<int64_t>(&it->second)) return std::to_string(*i);
    // Written with six decimals, so 0.5 reads as 0.500000.
    return std::to_string(std::get<double>(it->second));
}
int64_t MemoryPrefs::GetInt(std::string_view key) const {
    auto it = values_.find(std::string(key));
    if (it == values_.end()) return 0;
    if (auto* i = std::get_if<int64_t>(&it->second)) return *i;
    if (auto* d = std::get_if<double>(&it->second)) return static_cast<int64_t>(*d);
    // Text is read up to the first character that is not part of a number: 12abc gives 12 and abc
    // gives 0. A stored 2.9 is cut to 2 above.
    return std::atoll(std::get<std::string>(it->second).c_str());
}
double MemoryPrefs::GetFloat(std::string_view key) const {
    auto it = values_.find(std::string(key));
    if (it == values_.end()) return 0;
    if (auto* d = std::get_if<double>(&it->second)) return *d;
    if (auto* i = std::get_if<int64_t>(&it->second)) return static_cast<double>(*i);
    return std::atof(std::get<std::string>(it->second).c_str());
}
std::vector<std::string> MemoryPrefs::Keys() const {
    std::vector<std::string> out;
    for (auto& [k, v] : values_)
        out.push_back(k);
    return out;
}

bool NullScenes::LoadSceneAsync(std::string_view name, const Component* requester) {
    // The requester may be null; when given, its type and object path show in the log who asked.
    world_.log().Error("Scene '" + std::string(name) +
                       "' couldn't be loaded: no scene list is attached" +
                       (requester ? std::string(" (asked for by ") + requester->TypeName() +
                                        " on " + requester->gameObject().Path() + ")"
                                  : std::string()));
    return false;
}

// Placement and parent are ignored and the result is null every time, so a caller must cope with
// getting no object.
GameObject* NullScenes::Instantiate(const Template& t, const Vec3&, const Quat&, Transform*) {
    world_.log().Error("Template '" + t.name +
                       "' couldn't be spawned: no scene loader is attached");
    return nullptr;
}

} // namespace gloam
