// The trace writer: trace values turned into JSON lines, stamped with the frame and times.
#include "host/Trace.h"

#include "host/Time.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace gloam {

TraceValue::TraceValue(const char* s) : kind_(Kind::Text), text_(s) {}
TraceValue::TraceValue(std::string_view s) : kind_(Kind::Text), text_(s) {}
TraceValue::TraceValue(std::string s) : kind_(Kind::Text), text_(std::move(s)) {}
TraceValue::TraceValue(std::initializer_list<TraceValue> items)
    : kind_(Kind::List), items_(items) {}
TraceValue::TraceValue(const TraceValue&) = default;
TraceValue::TraceValue(TraceValue&&) noexcept = default;
TraceValue& TraceValue::operator=(const TraceValue&) = default;
TraceValue& TraceValue::operator=(TraceValue&&) noexcept = default;
TraceValue::~TraceValue() = default;

void Trace::AddSink(Sink s) {
    sinks_.push_back(std::move(s));
}

void Trace::ClearSinks() {
    sinks_.clear();
}

// The first amount for a key creates its counter at 0; Get, by contrast, looks a key up without
// creating it, so asking leaves All() unchanged.
void Stats::Add(const std::string& key, double amount) {
    values_[key] += amount;
}

double Stats::Get(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? 0 : it->second;
}

TraceValue::TraceValue(const std::vector<std::string>& texts) : kind_(Kind::List) {
    items_.reserve(texts.size());
    for (const std::string& t : texts)
        items_.emplace_back(t);
}

TraceValue TraceValue::List(std::vector<TraceValue> items) {
    TraceValue v;
    v.kind_ = Kind::List;
    v.items_ = std::move(items);
    return v;
}

// Sets the kind first so that Set appends instead of starting a new record. The fields are copied,
// since an initializer list gives const access to its elements.
TraceValue TraceValue::Record(std::initializer_list<TraceField> fields) {
    TraceValue v;
    v.kind_ = Kind::Record;
    for (const TraceField& f : fields)
        v.Set(std::string(f.key), f.value);
    return v;
}

// A value of another kind is replaced by an empty list first and loses its content; a default
// (null) value can therefore be filled by pushing at once.
void TraceValue::Push(TraceValue item) {
    if (kind_ != Kind::List) *this = List();
    items_.push_back(std::move(item));
}

// keys_ and items_ must grow together, because ToJson pairs them by index. A repeated key is
// stored twice, and ToJson's later assignment overwrites the earlier one.
void TraceValue::Set(std::string key, TraceValue value) {
    if (kind_ != Kind::Record) *this = Record();
    keys_.push_back(std::move(key));
    items_.push_back(std::move(value));
}

// Recurses through arrays and objects. Signed and unsigned numbers stay apart, so an unsigned
// value above the signed 64-bit maximum keeps its value.
TraceValue TraceValue::FromJson(const nlohmann::json& j) {
    using nlohmann::json;
    switch (j.type()) {
    case json::value_t::boolean:
        return j.get<bool>();
    case json::value_t::number_integer:
        return j.get<std::int64_t>();
    case json::value_t::number_unsigned:
        return j.get<std::uint64_t>();
    case json::value_t::number_float:
        return j.get<double>();
    case json::value_t::string:
        return j.get_ref<const std::string&>();
    case json::value_t::array: {
        TraceValue a = List();
        for (const json& item : j)
            a.Push(FromJson(item));
        return a;
    }
    case json::value_t::object: {
        TraceValue o = Record();
        for (const auto& [key, item] : j.items())
            o.Set(key, FromJson(item));
        return o;
    }
    default:
        return nullptr; // null, and the binary and discarded kinds no file yields
    }
}

// kind_ decides which member of the number_ union may be read, so the two must be set together.
// Lists and records recurse, and an empty one still yields [] or {} rather than null.
nlohmann::json TraceValue::ToJson() const {
    using nlohmann::json;
    switch (kind_) {
    case Kind::Null:
        return nullptr;
    case Kind::Bool:
        return number_.b;
    case Kind::Int:
        return number_.i;
    case Kind::Unsigned:
        return number_.u;
    case Kind::Real:
        return number_.d;
    case Kind::Text:
        return text_;
    case Kind::List: {
        json a = json::array();
        for (const TraceValue& item : items_)
            a.push_back(item.ToJson());
        return a;
    }
    case Kind::Record: {
        json o = json::object();
        for (std::size_t i = 0; i < keys_.size(); ++i)
            o[keys_[i]] = items_[i].ToJson();
        return o;
    }
    }
    return nullptr;
}

// Leaves before any JSON is built when no sink is attached, but the caller has made the field
// values by then; test On() first where those are costly.
void Trace::Emit(std::string_view ev, std::initializer_list<TraceField> fields) {
    if (sinks_.empty()) return;
    nlohmann::json line = nlohmann::json::object();
    // Without a clock the line carries no "f", "t" or "gt".
    if (time_) {
        line["f"] = time_->frameCount;
        // Rounded to whole microseconds: 0.1234567 is written as 0.123457.
        line["t"] = std::round(time_->unscaledTime * 1e6) / 1e6;
        line["gt"] = std::round(time_->time * 1e6) / 1e6;
    }
    line["ev"] = ev;
    // The first of a repeated key counts; a field may replace a stamp ("f", "t", "gt", "ev").
    for (auto f = fields.begin(); f != fields.end(); ++f) {
        // Looks back over the earlier fields: of {"obj", A}, {"obj", B} only A is written. A
        // record made by Record does the opposite and keeps the last.
        bool repeated = false;
        for (auto g = fields.begin(); g != f && !repeated; ++g)
            repeated = g->key == f->key;
        if (!repeated) line[std::string(f->key)] = f->value.ToJson();
    }
    // The sinks share one line and run in the order they were added. A sink must not add or clear
    // sinks from here, since the loop walks sinks_ itself.
    for (auto& s : sinks_)
        s(line);
}

} // namespace gloam
