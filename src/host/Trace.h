// The trace: one JSON object per event, with the frame, real time and game time stamped on,
// handed to the sink as it happens. Nothing is built while no sink is attached. Callers give
// the fields as TraceValues, which need no JSON library: only the writer (Trace.cpp) turns them
// into JSON, so the many sources that trace something stay quick to compile.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace gloam {

struct Time;
struct TraceField;

// One value of a trace line: null, a boolean, a whole number (signed or not), a real number, a
// text, a list or a record. Numbers keep the kind they were given in, so that a line reads
// exactly as the JSON library writes the same C++ values; a record's keys come out sorted.
class TraceValue {
public:
    enum class Kind : std::uint8_t { Null, Bool, Int, Unsigned, Real, Text, List, Record };

    TraceValue() = default;
    TraceValue(std::nullptr_t) {}
    TraceValue(bool b) : kind_(Kind::Bool) { number_.b = b; }
    template <std::signed_integral I> TraceValue(I i) : kind_(Kind::Int) { number_.i = i; }
    template <std::unsigned_integral U>
    requires(!std::same_as<U, bool>) TraceValue(U u) : kind_(Kind::Unsigned) { number_.u = u; }
    template <std::floating_point F> TraceValue(F f) : kind_(Kind::Real) {
        number_.d = static_cast<double>(f);
    }
    TraceValue(const char* s);
    TraceValue(std::string_view s);
    TraceValue(std::string s);
    TraceValue(const std::vector<std::string>& texts);
    // A list: `{x, y, z}`.
    TraceValue(std::initializer_list<TraceValue> items);
    // Copied and destroyed out of line (Trace.cpp), so a source that traces a line compiles
    // calls, not the containers' code.
    TraceValue(const TraceValue&);
    TraceValue(TraceValue&&) noexcept;
    TraceValue& operator=(const TraceValue&);
    TraceValue& operator=(TraceValue&&) noexcept;
    ~TraceValue();

    static TraceValue List(std::vector<TraceValue> items = {});
    static TraceValue Record(std::initializer_list<TraceField> fields = {});
    // A copy of a JSON value (in sources that have the JSON library already).
    static TraceValue FromJson(const nlohmann::json& j);

    void Push(TraceValue item);                  // appends to a list
    void Set(std::string key, TraceValue value); // adds to a record (a repeated key: the last)

    Kind kind() const { return kind_; }

    // The value as JSON (in the writer's source only).
    nlohmann::json ToJson() const;

private:
    Kind kind_ = Kind::Null;
    union {
        bool b;
        std::int64_t i;
        std::uint64_t u;
        double d;
    } number_{};
    std::string text_;
    std::vector<TraceValue> items_; // a list's items, or a record's values
    std::vector<std::string> keys_; // a record's keys, beside its values
};

// One field of a trace line or of a record: `{"obj", gameObject().Path()}`.
struct TraceField {
    std::string_view key;
    TraceValue value;
};

class Trace {
public:
    using Sink = std::function<void(const nlohmann::json&)>;

    bool On() const { return !sinks_.empty(); }
    void AddSink(Sink s);
    void ClearSinks();
    // Writes an event of kind `ev` with its fields: `Emit("door.state", {{"obj", path}})`.
    // A key given twice keeps its first value.
    void Emit(std::string_view ev, std::initializer_list<TraceField> fields);
    void SetClock(const Time* t) { time_ = t; }

private:
    std::vector<Sink> sinks_;
    const Time* time_ = nullptr;
};

// Counters for the end-of-run summary ("shots", "hits.Stone", "damage", ...).
class Stats {
public:
    void Add(const std::string& key, double amount = 1);
    double Get(const std::string& key) const;
    const std::map<std::string, double>& All() const { return values_; }

private:
    std::map<std::string, double> values_;
};

} // namespace gloam
