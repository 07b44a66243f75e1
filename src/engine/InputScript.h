// The input script: timed events in real (unscaled) seconds that press buttons, click
// controls, call scene bindings, move the pointer, touch, teleport objects, set the time
// scale or the screen size.
#pragma once

#include "engine/Diagnostics.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

namespace gloam {

class Engine;

class InputScript {
public:
    // Reads and checks a script; problems name the file and the event's JSON path.
    bool Load(const std::filesystem::path& file, Diagnostics& diag);
    bool Parse(const nlohmann::json& events, const std::string& file, Diagnostics& diag);
    // Applies every event due by `realTime` that has not run yet, in order.
    void ApplyDue(Engine& engine, double realTime);
    bool Finished() const { return next_ >= events_.size(); }
    double LastTime() const { return events_.empty() ? 0 : events_.back().at; }
    // Applies one event at once, as the script would: a window feeds real input this way.
    // The body must have the checked form of its kind (see Parse).
    static void ApplyEvent(Engine& engine, const std::string& kind, const nlohmann::json& body);

private:
    struct Event {
        double at = 0;
        std::string kind;
        nlohmann::json body;
    };
    void Apply(Engine& engine, const Event& e);
    std::vector<Event> events_;
    size_t next_ = 0;
};

} // namespace gloam
