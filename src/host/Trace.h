// The trace: one JSON object per event, with the frame, real time and game time stamped on,
// handed to the sink as it happens. Nothing is built while no sink is attached.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace gloam {

struct Time;

class Trace {
public:
    using Sink = std::function<void(const nlohmann::json&)>;

    bool On() const { return !sinks_.empty(); }
    void AddSink(Sink s) { sinks_.push_back(std::move(s)); }
    void ClearSinks() { sinks_.clear(); }
    void Emit(std::string_view ev, nlohmann::json fields);
    void SetClock(const Time* t) { time_ = t; }

private:
    std::vector<Sink> sinks_;
    const Time* time_ = nullptr;
};

// Counters for the end-of-run summary ("shots", "hits.Stone", "damage", ...).
class Stats {
public:
    void Add(const std::string& key, double amount = 1) { values_[key] += amount; }
    double Get(const std::string& key) const {
        auto it = values_.find(key);
        return it == values_.end() ? 0 : it->second;
    }
    const std::map<std::string, double>& All() const { return values_; }

private:
    std::map<std::string, double> values_;
};

} // namespace gloam
