// The one argument a named message, a scene binding or a state-machine event carries.
#pragma once

#include "host/Handle.h"

#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace gloam {

class GameObject;
class TraceValue;
class Transform;

// A kit's own kind of value carried by a message (the shooter kit's damage record): the kit
// derives from it, and the host passes it along unchanged, reads a number from it where one is
// asked, and writes it to the trace.
class MessageRecord {
public:
    virtual ~MessageRecord();
    // The value's name in messages about it ("a damage record").
    virtual const char* KindName() const = 0;
    // What the record gives where a number is asked (an amount); 0 unless it says otherwise.
    virtual float AsNumber() const { return 0; }
    virtual TraceValue ToTrace() const = 0;
};

enum class ArgType { None, Bool, Int, Float, String, Object, Transform, List, Record, Any };

const char* ArgTypeName(ArgType t);

struct Value {
    using List = std::vector<Value>;
    std::variant<std::monostate, bool, int, float, std::string, Ref<GameObject>, Ref<Transform>,
                 List, std::shared_ptr<const MessageRecord>>
        v;

    // Built, copied and destroyed out of line: the variant's machinery is compiled once
    // (Value.cpp) instead of in every source that passes a message.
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
    Value(std::shared_ptr<const MessageRecord> r);
    // A kit's record, by value.
    template <class R>
    requires std::is_base_of_v<MessageRecord, R> Value(R r)
        : Value(std::shared_ptr<const MessageRecord>(std::make_shared<const R>(std::move(r)))) {}
    Value(const Value&);
    Value(Value&&) noexcept;
    Value& operator=(const Value&);
    Value& operator=(Value&&) noexcept;
    ~Value();

    ArgType Type() const;
    bool IsNone() const { return v.index() == 0; }
    template <class T> const T* As() const {
        if constexpr (std::is_base_of_v<MessageRecord, T>) {
            auto* r = std::get_if<std::shared_ptr<const MessageRecord>>(&v);
            return r && *r ? dynamic_cast<const T*>(r->get()) : nullptr;
        } else {
            return std::get_if<T>(&v);
        }
    }
    // The kind of value held, as messages name it: a record names itself.
    const char* TypeName() const;

    // Whether this value can be passed where `want` is declared (an int passes as a float).
    bool Fits(ArgType want) const;
    float AsFloat() const; // float or int, else 0
};

// The value as it appears in the trace: an object or transform as its path.
TraceValue ValueToTrace(const Value& v);

} // namespace gloam
