// Checking and playing input scripts.
#include "engine/InputScript.h"

#include "engine/Engine.h"
#include "host/Button.h"
#include "host/ConversationInput.h"
#include "host/Dropdown.h"
#include "host/Suggest.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gloam {

using nlohmann::json;

// Checks a JSON list of timed input events and plays them into a running engine. Load reads the
// file and passes the tree to Parse, which keeps the well-formed events in events_, sorted by
// time. ApplyDue takes the current real time and sends the events that have come due through Apply
// to ApplyEvent, moving next_ forward. ApplyEvent repeats few of the checks on an event's body, so
// a new kind needs its name in this list, its test in Parse and its branch in ApplyEvent.
static const char* const kKinds[] = {"press",  "release",  "click",     "call",    "mouse",
                                     "touch",  "teleport", "timeScale", "screen",  "load",
                                     "select", "continue", "respond",   "dropdown"};

// The phases Parse accepts. ApplyEvent compares with all of them but "began", which is its
// fallback, so a phase added only here would play as Began.
static const char* const kPhases[] = {"began", "moved", "stationary", "ended", "canceled"};

// When `j` is empty, ReadJson has already reported why, and Parse is skipped.
bool InputScript::Load(const std::filesystem::path& file, Diagnostics& diag) {
    auto j = Game::ReadJson(file, file.string(), diag);
    return j && Parse(*j, file.string(), diag);
}

// The length must be exactly n, because ApplyEvent later reads the elements by index without
// looking at the size.
static bool IsVec(const json& j, size_t n) {
    if (!j.is_array() || j.size() != n) return false;
    // Each a float: larger numbers would put the pointer or an object at infinity.
    return std::all_of(j.begin(), j.end(), [](const json& e) {
        return e.is_number() && std::abs(e.get<double>()) <= std::numeric_limits<float>::max();
    });
}

// A screen's width, height or refresh rate: a whole number from 1 to 100000.
static bool ScreenSide(const json& b, const char* key) {
    // A missing key counts as a failure, so the caller tests for an optional one such as
    // "refreshRate" with contains() first.
    if (!b.contains(key) || !b[key].is_number_integer()) return false;
    // Read as 64 bits so that a huge number fails the range instead of wrapping into it:
    // 4294967297 cut to 32 bits would be 1.
    const int64_t n = b[key].get<int64_t>();
    return n >= 1 && n <= 100000;
}

// A bad event is reported and checking moves on to the next, so one run shows the problems of the
// whole script. The good events are kept even then; the result is true only if nothing was
// reported.
bool InputScript::Parse(const json& events, const std::string& file, Diagnostics& diag) {
    const size_t before = diag.Count();
    if (!events.is_array()) {
        diag.Add(file, "",
                 "expected a list of events such as {\"at\": 0.5, \"press\": \"Interact\"}");
        return false;
    }
    for (size_t i = 0; i < events.size(); ++i) {
        const json& e = events[i];
        const std::string at = "/" + std::to_string(i);
        // A script plays for at most 11 days of real time: beyond, a run would never end.
        constexpr double kLatest = 1e6;
        // Written as !(x >= 0) rather than x < 0 so that a NaN is refused as well.
        if (!e.is_object() || !e.contains("at") || !e["at"].is_number() ||
            !(e["at"].get<double>() >= 0) || e["at"].get<double>() > kLatest) {
            diag.Add(file, at + "/at",
                     "every event needs \"at\": seconds of real time, from 0 to 1000000");
            continue;
        }
        std::string kind;
        // Finds the one key that says what the event does; "at" and "note" don't count. Keys come
        // in sorted order, not as written: with both "press" and "click", `kind` becomes "click"
        // and "press" gets the report.
        for (auto& [k, v] : e.items()) {
            if (k == "at" || k == "note") continue;
            if (std::find_if(std::begin(kKinds), std::end(kKinds),
                             [&key = k](const char* n) { return key == n; }) == std::end(kKinds)) {
                diag.Add(file, at + "/" + k,
                         "unknown event '" + k +
                             "'; expected press, release, click, call, mouse, touch, teleport, "
                             "timeScale, screen, load, select, continue, respond or dropdown" +
                             DidYouMean(k, {std::begin(kKinds), std::end(kKinds)}));
                continue;
            }
            if (!kind.empty()) {
                diag.Add(file, at, "an event does one thing; split '" + kind + "' and '" + k + "'");
                continue;
            }
            kind = k;
        }
        // An event with only a note is allowed and does nothing, which gives scripts a place for
        // remarks.
        if (kind.empty()) {
            if (!e.contains("note")) diag.Add(file, at, "the event does nothing");
            continue;
        }
        const json& b = e[kind];
        // Each branch tests the shape that ApplyEvent will read. The "arg" of a call isn't tested
        // here, since ApplyEvent chooses by its type. A kind without a branch would be accepted in
        // any form.
        bool ok = true;
        if (kind == "click" || kind == "load")
            ok = b.is_string() && !b.get<std::string>().empty();
        else if (kind == "press" || kind == "release")
            // An engine button by name, or {"virtual": name}: the touch layer's button.
            ok = (b.is_string() && !b.get<std::string>().empty()) ||
                 (b.is_object() && b.size() == 1 && b.contains("virtual") &&
                  b["virtual"].is_string() && !b["virtual"].get<std::string>().empty());
        else if (kind == "call")
            ok = b.is_object() && b.contains("object") && b["object"].is_string() &&
                 b.contains("op") && b["op"].is_string();
        else if (kind == "mouse")
            ok = b.is_object() && b.contains("pos") && IsVec(b["pos"], 2) &&
                 (!b.contains("down") || b["down"].is_number_integer()) &&
                 (!b.contains("up") || b["up"].is_number_integer());
        else if (kind == "touch")
            ok = b.is_object() && b.contains("id") && b["id"].is_number_integer() &&
                 b.contains("pos") && IsVec(b["pos"], 2) &&
                 (!b.contains("phase") ||
                  (b["phase"].is_string() && std::find(std::begin(kPhases), std::end(kPhases),
                                                       b["phase"]) != std::end(kPhases)));
        else if (kind == "teleport")
            ok = b.is_object() && b.contains("object") && b["object"].is_string() &&
                 (!b.contains("position") || IsVec(b["position"], 3)) &&
                 (!b.contains("rotation") || IsVec(b["rotation"], 3));
        else if (kind == "timeScale") {
            // Has a report of its own, because here the range matters more than the form;
            // `continue` then skips the general message below.
            if (!b.is_number() || !(b.get<double>() >= 0) ||
                b.get<double>() > Time::kMaxTimeScale) {
                diag.Add(file, at + "/timeScale",
                         "the time scale must be a number from 0 (time stopped) to 100");
                continue;
            }
        } else if (kind == "continue")
            ok = b.is_boolean() && b.get<bool>();
        else if (kind == "respond")
            ok =
                b.is_number_integer() && b.get<std::int64_t>() >= 0 && b.get<std::int64_t>() < 1000;
        else if (kind == "dropdown")
            ok = b.is_object() && b.contains("object") && b["object"].is_string() &&
                 b.contains("value") && b["value"].is_number_integer() &&
                 b["value"].get<std::int64_t>() >= 0 && b["value"].get<std::int64_t>() < 100000;
        else if (kind == "screen")
            ok = b.is_object() && ScreenSide(b, "width") && ScreenSide(b, "height") &&
                 (!b.contains("fullScreen") || b["fullScreen"].is_boolean()) &&
                 (!b.contains("refreshRate") || ScreenSide(b, "refreshRate"));
        else if (kind == "select")
            ok = b.is_object() && b.contains("object") && b["object"].is_string() &&
                 b.contains("value") && b["value"].is_string();
        if (!ok) {
            diag.Add(file, at + "/" + kind,
                     "malformed '" + kind + "' event (see the README for its form)");
            continue;
        }
        events_.push_back({e["at"].get<double>(), kind, b});
    }
    // The sort must be stable: a press and a release both at 1.0 have to stay in the order they
    // were written, or the button could end up held. next_ is an index into this list, so parsing
    // belongs before playback.
    std::stable_sort(events_.begin(), events_.end(),
                     [](const Event& a, const Event& b) { return a.at < b.at; });
    return diag.Count() == before;
}

// Applies everything that is due in one call, so a long frame skips no event. The 1e-9 absorbs
// rounding in summed frame times: ten steps of 0.1 give 0.9999999999999999, which still triggers
// an event at 1.0. next_ moves on before Apply runs.
void InputScript::ApplyDue(Engine& engine, double realTime) {
    while (next_ < events_.size() && events_[next_].at <= realTime + 1e-9)
        Apply(engine, events_[next_++]);
}

void InputScript::Apply(Engine& engine, const Event& e) {
    ApplyEvent(engine, e.kind, e.body);
}

// Carries out a single event at once. It expects a body that Parse would accept: reading a missing
// key from a const json is undefined, and get throws on a wrong type. A missing object or button
// is logged, and the script goes on.
void InputScript::ApplyEvent(Engine& engine, const std::string& kind, const json& b) {
    World& w = engine.world();
    // Traced before it is applied, so the input stands ahead of its effects. The body is converted
    // only while tracing is on.
    if (w.trace().On())
        w.trace().Emit("input", {{"kind", kind}, {"value", TraceValue::FromJson(b)}});
    // Logs the missing path itself, so the branches below only have to return on null.
    auto object = [&](const std::string& path) -> GameObject* {
        GameObject* o = w.Find(path);
        if (!o) w.log().Error("Input script: no object at '" + path + "'");
        return o;
    };
    // The object form has to be caught before the plain branches, where get<std::string>() would
    // throw on it. One call serves both directions: true presses, false releases.
    if ((kind == "press" || kind == "release") && b.is_object()) {
        const std::string name = b["virtual"].get<std::string>();
        if (!w.input().PressVirtual(name, kind == "press"))
            w.log().Error("Input script: no virtual button named '" + name +
                          "' is registered (an on-screen button registers its name while it is "
                          "enabled)");
    } else if (kind == "press") {
        w.input().Press(b.get<std::string>());
    } else if (kind == "release") {
        w.input().Release(b.get<std::string>());
    } else if (kind == "click") {
        GameObject* o = object(b.get<std::string>());
        if (!o) return;
        // Every Clickable on the object is clicked, not just the first; `any` tells afterwards
        // whether there was one.
        bool any = false;
        for (auto& c : o->components())
            if (auto* clickable = dynamic_cast<Clickable*>(c.get())) {
                any = true;
                clickable->Click();
            }
        if (!any)
            w.log().Error("Input script: '" + b.get<std::string>() + "' has no button to click");
    } else if (kind == "call") {
        GameObject* o = object(b["object"].get<std::string>());
        if (!o) return;
        // Stays a default Value if "arg" is absent, null, a list or an object. The integer test
        // must come before the general number test, which integers pass too: 3 is sent as an int,
        // 3.0 as a float.
        Value arg;
        if (b.contains("arg")) {
            const json& a = b["arg"];
            if (a.is_boolean())
                arg = Value(a.get<bool>());
            else if (a.is_number_integer())
                arg = Value(a.get<int>());
            else if (a.is_number())
                arg = Value(a.get<float>());
            else if (a.is_string())
                arg = Value(a.get<std::string>());
        }
        w.Call(*o, b["op"].get<std::string>(), arg);
    } else if (kind == "mouse") {
        // The pointer moves first, so that the button changes at the new position. With both
        // "down" and "up" the press is set before the release.
        w.input().SetMouse(Vec2(b["pos"][0].get<float>(), b["pos"][1].get<float>()));
        if (b.contains("down") && b["down"].is_number_integer())
            w.input().SetMouseButton(b["down"].get<int>(), true);
        if (b.contains("up") && b["up"].is_number_integer())
            w.input().SetMouseButton(b["up"].get<int>(), false);
    } else if (kind == "touch") {
        Touch t;
        t.fingerId = b["id"].get<int>();
        t.position = Vec2(b["pos"][0].get<float>(), b["pos"][1].get<float>());
        // A touch without a phase counts as one that has just begun.
        const std::string phase = b.value("phase", "began");
        t.phase = phase == "moved"        ? TouchPhase::Moved
                  : phase == "stationary" ? TouchPhase::Stationary
                  : phase == "ended"      ? TouchPhase::Ended
                  : phase == "canceled"   ? TouchPhase::Canceled
                                          : TouchPhase::Began;
        w.input().SetTouch(t);
    } else if (kind == "teleport") {
        GameObject* o = object(b["object"].get<std::string>());
        if (!o) return;
        // Position and rotation are both optional, and the one left out stays as it is.
        if (b.contains("position"))
            o->transform().SetPosition(Vec3(b["position"][0].get<float>(),
                                            b["position"][1].get<float>(),
                                            b["position"][2].get<float>()));
        if (b.contains("rotation"))
            o->transform().SetEulerAngles(Vec3(b["rotation"][0].get<float>(),
                                               b["rotation"][1].get<float>(),
                                               b["rotation"][2].get<float>()));
    } else if (kind == "timeScale") {
        // ApplyDue goes by real time, not game time, so a script that sets 0 here can still set 1
        // with a later event.
        w.time().timeScale = b.get<double>();
    } else if (kind == "screen") {
        // What the device reports, portrait sizes included; not a request to change it.
        w.screen().width = b["width"].get<int>();
        w.screen().height = b["height"].get<int>();
        // These two keep their current values when the event doesn't mention them.
        if (b.contains("fullScreen")) w.screen().fullScreen = b["fullScreen"].get<bool>();
        if (b.contains("refreshRate")) w.screen().refreshRate = b["refreshRate"].get<int>();
    } else if (kind == "select") {
        const std::string path = b["object"].get<std::string>();
        GameObject* o = object(path);
        if (!o) return;
        bool any = false;
        // Offers the value to every Selectable on the object; each one that refuses it logs its
        // own error.
        for (auto& c : o->components())
            if (auto* list = dynamic_cast<Selectable*>(c.get())) {
                any = true;
                if (!list->Select(b["value"].get<std::string>()))
                    w.log().Error("Input script: '" + path + "' can't select '" +
                                  b["value"].get<std::string>() +
                                  "': it has no such entry, or it is not usable now");
            }
        if (!any) w.log().Error("Input script: '" + path + "' has no list to select in");
    } else if (kind == "continue" || kind == "respond") {
        // With no conversation input in the world, `taken` is false, just as when the input
        // refuses. Either way it is a warning, not an error.
        auto* conversation = w.FindFirst<ConversationInput>();
        const bool taken =
            conversation && (kind == "continue" ? conversation->ContinueLine()
                                                : conversation->ChooseResponseAt(b.get<int>()));
        if (!taken)
            w.log().Warning(kind == "continue"
                                ? "Input script: 'continue' found no conversation line waiting"
                                : "Input script: 'respond' found no response " +
                                      std::to_string(b.get<int>()) + " on screen");
    } else if (kind == "dropdown") {
        GameObject* o = object(b["object"].get<std::string>());
        if (!o) return;
        // Parse has only limited the value to 0 through 99999, which fits an int; it knows nothing
        // of how many options this dropdown has.
        if (auto* dropdown = o->GetComponent<Dropdown>())
            dropdown->Select(b["value"].get<int>());
        else
            w.log().Error("Input script: '" + b["object"].get<std::string>() + "' has no Dropdown");
    } else if (kind == "load") {
        // Parse has only made sure that the name isn't empty; it isn't compared with the game's
        // scene list here.
        w.scenes().LoadSceneAsync(b.get<std::string>());
    }
}

} // namespace gloam
