// The one argument a named message, a scene binding or a state-machine event carries.
#pragma once

#include "host/Handle.h"

#include <string>
#include <variant>
#include <vector>

namespace gloam {

class GameObject;
class TraceValue;
class Transform;

// The shooter kit's damage types, in its numbering.
enum class DamageType : int {
    Unspecified = 0,
    KillZone = 1,
    Fall = 2,
    Impact = 3,
    Bullet = 4,
    Explosion = 5
};

// The damage message's record form: an amount with where it came from.
struct DamageRecord {
    float amount = 0;
    Ref<Transform> source;
    Ref<Transform> initialSource;
    DamageType type = DamageType::Unspecified;
};

enum class ArgType { None, Bool, Int, Float, String, Object, Transform, List, Damage, Any };

const char* ArgTypeName(ArgType t);

struct Value {
    using List = std::vector<Value>;
    std::variant<std::monostate, bool, int, float, std::string, Ref<GameObject>, Ref<Transform>,
                 List, DamageRecord>
        v;

    // Built, copied and destroyed out of line: the variant's machinery is compiled once
    // (Basics.cpp) instead of in every source that passes a message.
    Value();
    Value(bool b);
    Value(int i);
    Value(float f);
    Value(double d);
    Value(const char* s);
    Value(std::string s);
    Value(Ref<GameObject> o);
    Value(Ref<Transform> t);
    Value(List l);
    Value(DamageRecord d);
    Value(const Value&);
    Value(Value&&) noexcept;
    Value& operator=(const Value&);
    Value& operator=(Value&&) noexcept;
    ~Value();

    ArgType Type() const;
    bool IsNone() const { return v.index() == 0; }
    template <class T> const T* As() const { return std::get_if<T>(&v); }

    // Whether this value can be passed where `want` is declared (an int passes as a float).
    bool Fits(ArgType want) const;
    float AsFloat() const; // float or int, else 0
};

// The value as it appears in the trace: an object or transform as its path.
TraceValue ValueToTrace(const Value& v);

} // namespace gloam
