// The named operations a component class answers, declared in one table per class. The same
// table serves named messages, scene bindings (controls, animation events, state-machine
// actions) and the input script's `call`. An operation that returns a Step is started as a
// step of its component when it is reached by name.
#pragma once

#include "host/Step.h"
#include "host/Value.h"

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace gloam {

class Component;

// Message names are interned once, so a send hashes its name once and every receiver is a
// hashed lookup by number.
using MessageId = uint32_t;
MessageId InternMessage(std::string_view name);
std::string_view MessageName(MessageId id);

struct Op {
    std::string name;
    ArgType arg = ArgType::None;
    std::function<Step(Component&, const Value&)> call;
    MessageId id = 0;
};

class OpTable {
public:
    OpTable() = default;
    OpTable(std::initializer_list<Op> ops, const OpTable* base = nullptr);
    // Out of line, so that destroying the operations is compiled once, not in every class.
    ~OpTable();

    // A hashed lookup by message number: an open-addressing table of power-of-two size.
    const Op* Find(MessageId id) const {
        if (slots_.empty()) return nullptr;
        const size_t mask = slots_.size() - 1;
        for (size_t i = Hash(id) & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.id == id) return &ops_[s.index];
            if (s.id == 0) return nullptr;
        }
    }
    const Op* Find(std::string_view name) const;
    std::span<const Op> All() const { return ops_; }

private:
    struct Slot {
        MessageId id = 0; // 0: empty
        uint32_t index = 0;
    };
    static size_t Hash(MessageId id) { return static_cast<size_t>(id * 0x9E3779B1u); }
    std::vector<Op> ops_;
    std::vector<Slot> slots_;
};

namespace detail {
// How an operation's argument is read from the Value it is given; the readers are compiled once
// (Value.cpp).
template <class A> struct ArgOf;
template <> struct ArgOf<bool> {
    static constexpr ArgType type = ArgType::Bool;
    static bool Get(const Value& v);
};
template <> struct ArgOf<int> {
    static constexpr ArgType type = ArgType::Int;
    static int Get(const Value& v);
};
template <> struct ArgOf<float> {
    static constexpr ArgType type = ArgType::Float;
    static float Get(const Value& v);
};
template <> struct ArgOf<std::string> {
    static constexpr ArgType type = ArgType::String;
    static std::string Get(const Value& v);
};
template <> struct ArgOf<Ref<GameObject>> {
    static constexpr ArgType type = ArgType::Object;
    static Ref<GameObject> Get(const Value& v);
};
template <> struct ArgOf<Ref<Transform>> {
    static constexpr ArgType type = ArgType::Transform;
    static Ref<Transform> Get(const Value& v);
};
template <class R>
requires std::is_base_of_v<MessageRecord, R>
struct ArgOf<R> {
    static constexpr ArgType type = ArgType::Record;
    static R Get(const Value& v) {
        const R* r = v.As<R>();
        return r ? *r : R{};
    }
};
template <> struct ArgOf<Value::List> {
    static constexpr ArgType type = ArgType::List;
    static Value::List Get(const Value& v);
};
template <> struct ArgOf<Value> {
    static constexpr ArgType type = ArgType::Any;
    static const Value& Get(const Value& v) { return v; }
};
} // namespace detail

// Binds a member function of a component class as a named operation. The argument type
// follows from the signature: none, bool, int, float, text, object or transform handle,
// a kit's record, list, or any Value.
template <class T, class R> Op Bind(std::string name, R (T::*fn)()) {
    return Op{std::move(name), ArgType::None, [fn](Component& c, const Value&) -> Step {
                  if constexpr (std::is_same_v<R, Step>) {
                      return (static_cast<T&>(c).*fn)();
                  } else {
                      (static_cast<T&>(c).*fn)();
                      return {};
                  }
              }};
}

template <class T, class R, class A> Op Bind(std::string name, R (T::*fn)(A)) {
    using Arg = std::remove_cvref_t<A>;
    return Op{std::move(name), detail::ArgOf<Arg>::type,
              [fn](Component& c, const Value& v) -> Step {
                  if constexpr (std::is_same_v<R, Step>) {
                      return (static_cast<T&>(c).*fn)(detail::ArgOf<Arg>::Get(v));
                  } else {
                      (static_cast<T&>(c).*fn)(detail::ArgOf<Arg>::Get(v));
                      return {};
                  }
              }};
}

} // namespace gloam
