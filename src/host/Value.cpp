// Values: built, copied and read out of line, and written to the trace.
#include "host/Value.h"
#include "host/Object.h"
#include "host/Ops.h"
#include "host/Trace.h"

namespace gloam {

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
    // Each enumerator returns above, so this answers only for a number cast to ArgType that names
    // none of them.
    return "?";
}

Value::Value() = default;
Value::Value(bool b) : v(b) {}
Value::Value(int i) : v(i) {}
Value::Value(float f) : v(f) {}
// The variant has no double, so the number is narrowed to float and Type() reports Float.
Value::Value(double d) : v(static_cast<float>(d)) {}
// Needed beside the std::string constructor: a pointer converts to bool before it converts to a
// class, so without this a literal would be stored as true. The pointer must not be null.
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
// Only a held bool counts. Numbers are not converted, so a Value holding the int 1 reads as false.
bool ArgOf<bool>::Get(const Value& v) {
    return v.As<bool>() ? *v.As<bool>() : false;
}
int ArgOf<int>::Get(const Value& v) {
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
    // Indexed by the variant's position, so the entries must stay in the order of the alternatives
    // in Value.h. An alternative added there needs its entry at the same place here.
    static constexpr ArgType types[] = {ArgType::None,      ArgType::Bool,   ArgType::Int,
                                        ArgType::Float,     ArgType::String, ArgType::Object,
                                        ArgType::Transform, ArgType::List,   ArgType::Record};
    return types[v.index()];
}

bool Value::Fits(ArgType want) const {
    const ArgType have = Type();
    // Int and Float are the only kinds that stand in for each other. A record does not fit Float,
    // although AsFloat can read a number from it.
    if (want == ArgType::Any || want == have) return true;
    if (want == ArgType::Float && have == ArgType::Int) return true;
    if (want == ArgType::Int && have == ArgType::Float) return true;
    // An operation without argument ignores whatever is sent along.
    return want == ArgType::None;
}

// Texts are not parsed and bools are not counted: "5" and true both give 0, as does a null record
// pointer.
float Value::AsFloat() const {
    if (auto* f = std::get_if<float>(&v)) return *f;
    if (auto* i = std::get_if<int>(&v)) return static_cast<float>(*i);
    if (auto* r = std::get_if<std::shared_ptr<const MessageRecord>>(&v))
        return *r ? (*r)->AsNumber() : 0;
    return 0;
}

const char* Value::TypeName() const {
    // A null record pointer cannot name itself and falls through to the general "a record".
    if (auto* r = std::get_if<std::shared_ptr<const MessageRecord>>(&v))
        if (*r) return (*r)->KindName();
    return ArgTypeName(Type());
}

MessageRecord::~MessageRecord() = default;

TraceValue ValueToTrace(const Value& val) {
    return std::visit(
        [](const auto& x) -> TraceValue {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, Ref<GameObject>>) {
                // The reference is resolved when the trace is written, so one that no longer leads
                // to an object becomes null instead of a path.
                GameObject* o = x.Get();
                return o ? TraceValue(o->Path()) : TraceValue();
            } else if constexpr (std::is_same_v<T, Ref<Transform>>) {
                Transform* t = x.Get();
                return t ? TraceValue(t->gameObject().Path()) : TraceValue();
            } else if constexpr (std::is_same_v<T, Value::List>) {
                // Items are converted by this same function, so nested lists keep their shape and
                // order.
                TraceValue a = TraceValue::List();
                for (auto& e : x)
                    a.Push(ValueToTrace(e));
                return a;
            } else if constexpr (std::is_same_v<T, std::shared_ptr<const MessageRecord>>) {
                return x ? x->ToTrace() : TraceValue();
            } else {
                // What remains is bool, int, float and text, for which TraceValue has constructors
                // that keep the kind. A float is widened to double, so 0.1f is passed on as about
                // 0.100000001.
                return TraceValue(x);
            }
        },
        val.v);
}

} // namespace gloam
